#include "reception/codepage.h"

#include <iconv.h>

#include <cerrno>

#include "platform/jcode/utf8.h"

namespace orvx::reception {

namespace {

// One conversion; a sequence the target cannot hold is replaced per
// character by `bad`.
std::string convert(const char* to, const char* from, std::string_view in, bool fromUtf8) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(in);
    std::string out;
    out.reserve(in.size() * 2);
    char buf[4096];
    std::size_t pos = 0;
    while (pos < in.size()) {
        char* src = const_cast<char*>(in.data() + pos);
        std::size_t left = in.size() - pos;
        char* dst = buf;
        std::size_t room = sizeof buf;
        const std::size_t r = iconv(cd, &src, &left, &dst, &room);
        out.append(buf, static_cast<std::size_t>(dst - buf));
        pos = in.size() - left;
        if (r == static_cast<std::size_t>(-1) && errno != E2BIG) {
            // Skip one character of the input and put a mark in its place.
            if (fromUtf8) {
                std::size_t p = pos;
                jcode::nextCodePoint(in, p);
                pos = p;
                out += '?';
            } else {
                ++pos;
                out += "\xEF\xBF\xBD";
            }
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    iconv_close(cd);
    return out;
}

}  // namespace

std::string toCp932(std::string_view utf8) { return convert("CP932", "UTF-8", utf8, true); }

std::string fromCp932(std::string_view bytes) { return convert("UTF-8", "CP932", bytes, false); }

}  // namespace orvx::reception
