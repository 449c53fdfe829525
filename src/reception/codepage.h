#pragma once
// Code page 932 text of the files the receive engine reads and writes (the
// receive log, the port file).
#include <string>
#include <string_view>

namespace orvx::reception {

// UTF-8 to code page 932 bytes; a character code page 932 cannot hold
// becomes "?".
std::string toCp932(std::string_view utf8);
// Code page 932 bytes to UTF-8.
std::string fromCp932(std::string_view bytes);

}  // namespace orvx::reception
