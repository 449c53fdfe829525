#pragma once
// Writing a mail or an attachment into a local file.
#include <string>
#include <string_view>

namespace orvx::platform::mail {

// Writes `bytes` into the file just opened for writing as `fd` at `path`,
// makes it readable by its owner only and closes it. On any failure the file
// is removed and a local file error (orvx::Error) raised.
void writeOpenedFile(int fd, const std::string& path, std::string_view bytes);

}  // namespace orvx::platform::mail
