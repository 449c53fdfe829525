/*
 * Makes a private temporary folder with a fixed file path inside it; write replaces the file's
 * bytes, and destruction removes the folder and its contents.
 */
#include "fuzz_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

namespace orvx::fuzz {

ScratchFile::ScratchFile(const std::string& name) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "orvx-fuzz-XXXXXX").string();
    // mkdtemp fills in the XXXXXX in place, so tmpl then names the folder it created.
    if (!mkdtemp(tmpl.data())) fail("mkdtemp", __FILE__, __LINE__);
    folder_ = tmpl;
    path_ = folder_ + "/" + name;
}

ScratchFile::~ScratchFile() {
    std::error_code ec;
    // The error_code form keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(folder_, ec);
}

void ScratchFile::write(std::string_view bytes) const {
    // O_TRUNC keeps a shorter input from leaving bytes of the previous one.
    const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) fail("open scratch file", __FILE__, __LINE__);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        // A short write is retried from where it stopped; zero or an error aborts the run.
        if (n <= 0) fail("write scratch file", __FILE__, __LINE__);
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
}

}  // namespace orvx::fuzz
