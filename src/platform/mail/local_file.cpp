/*
 * Finishes a file its caller opened: owner-only mode, all bytes written, then closed; a failure at
 * any step unlinks it and raises kErrLocalFile.
 */
#include "platform/mail/local_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/files/replace_file.h"
#include "platform/mail/mail_error.h"

namespace orvx::platform::mail {

void writeOpenedFile(int fd, const std::string& path, std::string_view bytes) {
    bool ok = ::fchmod(fd, 0600) == 0 && files::writeAll(fd, bytes);
    // errno is saved before close() can overwrite it.
    const int err = errno;
    if (::close(fd) != 0) ok = false;
    if (!ok) {
        ::unlink(path.c_str());
        throw Error(kErrLocalFile, path + ": " + std::strerror(err));
    }
}

}  // namespace orvx::platform::mail
