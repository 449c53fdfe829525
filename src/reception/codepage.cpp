/*
 * Converts text between UTF-8 and code page 932 by handing it to jcode.
 */
#include "reception/codepage.h"

#include "platform/jcode/jcode.h"

namespace orvx::reception {

std::string toCp932(std::string_view utf8) { return jcode::utf8ToCp932(utf8); }

std::string fromCp932(std::string_view bytes) { return jcode::cp932ToUtf8(bytes); }

}  // namespace orvx::reception
