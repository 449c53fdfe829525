#pragma once
// Helpers of the fuzz targets: a check that stops the run with a message
// (the fuzzer keeps the input that broke it), the errors a reader may raise
// on bad input, and a scratch file for readers that take a path.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>

#include "base/utf8.h"

namespace orvx::fuzz {

[[noreturn]] inline void fail(const char* what, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, what);
    std::abort();
}

#define ORVX_FUZZ_CHECK(cond) \
    ((cond) ? static_cast<void>(0) : ::orvx::fuzz::fail(#cond, __FILE__, __LINE__))

// Runs `f`; the errors the program reports to the operator (a number and a
// description, all derived from std::runtime_error) are an answer to bad
// input. Anything else (std::bad_alloc, std::out_of_range, ...) escapes and
// the fuzzer reports it.
template <class F>
void tolerateErrors(F&& f) {
    try {
        f();
    } catch (const std::runtime_error&) {
    }
}

inline bool utf8(std::string_view s) { return orvx::isValidUtf8(s); }

// The input as a string.
inline std::string_view bytesOf(const unsigned char* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// A file in a private folder of this process, rewritten for every input.
class ScratchFile {
  public:
    explicit ScratchFile(const std::string& name);
    ~ScratchFile();
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;
    const std::string& path() const { return path_; }
    const std::string& folder() const { return folder_; }
    void write(std::string_view bytes) const;

  private:
    std::string folder_, path_;
};

}  // namespace orvx::fuzz
