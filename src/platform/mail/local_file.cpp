#include "platform/mail/local_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/mail/mail_error.h"

namespace orvx::platform::mail {

void writeOpenedFile(int fd, const std::string& path, std::string_view bytes) {
    bool ok = ::fchmod(fd, 0600) == 0;
    std::size_t done = 0;
    while (ok && done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
            ok = false;
        else
            done += static_cast<std::size_t>(n);
    }
    const int err = errno;
    if (::close(fd) != 0) ok = false;
    if (!ok) {
        ::unlink(path.c_str());
        throw Error(kErrLocalFile, path + ": " + std::strerror(err));
    }
}

}  // namespace orvx::platform::mail
