/*
 * Hashes the bytes with libsodium's generic hash into 16 bytes, then writes each byte as two
 * lower-case hex digits, high nibble first. sodium_init runs only once, on the first call.
 */
#include "core/digest.h"

#include <sodium.h>

namespace orvx::core {

std::string contentDigest(std::string_view bytes) {
    static const bool ready = sodium_init() >= 0;
    (void)ready;
    unsigned char hash[16];
    crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(bytes.data()),
                       bytes.size(), nullptr, 0);
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(2 * sizeof hash);
    for (unsigned char b : hash) {
        out += kHex[b >> 4];
        out += kHex[b & 0x0F];
    }
    return out;
}

}  // namespace orvx::core
