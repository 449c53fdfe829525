#pragma once
// A fingerprint of bytes, for telling one received mail from another: the
// same bytes always give the same text, different bytes practically never
// do (a 128-bit BLAKE2b hash, also against mail made to collide).
#include <string>
#include <string_view>

namespace orvx::core {

// 32 lower-case hexadecimal digits.
std::string contentDigest(std::string_view bytes);

}  // namespace orvx::core
