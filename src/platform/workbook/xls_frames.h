#pragma once
// What the .xls reading helper (orvx-xls-read) writes on its standard output
// for the book it was given (internal to the layer).
//
// The library that reads the binary format crashes or reads out of bounds on
// some damaged files, so it runs in that separate process; a crash there is a
// damaged book here. The helper sends the whole book as frames: one kind
// byte, the payload length (4 bytes, little-endian), the payload.
//
//   'S' name         a sheet; the cells that follow belong to it
//   'C' row col text a cell with a value: row (4 bytes), column (2 bytes),
//                    the text it shows (UTF-8)
//   'E'              the book was read completely
//   'F' reason       the book could not be read (one byte, XlsFailure)
#include <cstdint>
#include <cstring>
#include <string>

namespace orvx::platform::workbook::xls {

inline constexpr char kSheet = 'S';
inline constexpr char kCell = 'C';
inline constexpr char kDone = 'E';
inline constexpr char kFailed = 'F';

enum Failure : unsigned char {
    kCannotOpen = 1,  // the file cannot be read
    kNotWorkbook = 2,
    kPassword = 3,  // protected by a password
};

inline constexpr std::size_t kHeaderSize = 5;
// No frame is longer: a cell holds at most 32,767 characters.
inline constexpr std::uint32_t kMaxPayload = 1u << 20;
inline constexpr const char* kHelperName = "orvx-xls-read";

inline void putU32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

inline std::uint32_t getU32(const char* p) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(p[i]);
    return v;
}

}  // namespace orvx::platform::workbook::xls
