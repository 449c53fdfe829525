#pragma once
// Text helpers for mail texts shared by every part of the program: form-post
// bodies, percent escapes, the parts of an address field, the Japanese code
// of header texts and the "(by way of" tail of relayed addresses.
// All of them keep no state; texts are UTF-8 (F_ConvertJapanese takes the
// raw bytes of a header text).
#include <string>
#include <string_view>

namespace orvx::jcode {

// Decodes the body of a mail that carries an HTML form post: soft line breaks
// ("=" CR LF) go, "=3D" becomes "=" and "=1B" ESC (each decoded once, left to
// right), "&" becomes CR LF and "+" a blank. A text with ESC sequences is
// then read as ISO-2022-JP; any other text goes through F_DecodeUrl.
std::string F_DecodeFormData(std::string_view text);

// Decodes percent escapes as Shift-JIS (code page 932) bytes. A "%" followed
// by at least two characters stands for one byte: the two characters read as
// hexadecimal up to the first one that is not a hex digit ("%4G" is byte 4,
// "%GG" byte 0). A "%" with fewer than two characters after it stays. "+" is
// not a blank here. Characters that code page 932 cannot hold are kept as
// they are.
std::string F_DecodeUrl(std::string_view text);

// The display name of an address text: the name before "<...>" (outer blanks
// and one pair of double or single quotes removed), the address itself when
// the text is "<...>" alone, the text inside a trailing "(...)", otherwise
// the text unchanged.
std::string F_GetDisplayName(std::string_view address);

// The bare address of an address text: the text inside the first "<" and the
// next ">", or the text before a "(" without outer blanks, otherwise the text
// unchanged (also when a "<" has no ">" after it).
std::string F_GetMailAddress(std::string_view address);

// Detects the Japanese code of a header text (ISO-2022-JP, Shift-JIS,
// half-width kana mode, EUC-JP, UTF-8, in this order) and returns it as
// UTF-8. Plain ASCII comes back unchanged; other text of none of these codes
// is read as code page 932 with undecodable bytes replaced, so no invalid
// text is returned. One trailing NUL character is dropped. Empty gives empty.
std::string F_ConvertJapanese(std::string_view text);

// Cuts a "(by way of" tail (exact case) from an address text and removes
// the outer blanks of what is left; a text without it is returned unchanged.
std::string F_StripByWayOf(std::string_view text);

}  // namespace orvx::jcode
