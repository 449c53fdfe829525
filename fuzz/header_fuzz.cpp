// The header and body decoders of received mail on any bytes: encoded words,
// Base64 and quoted-printable, address parts, form posts, dates, header
// fields, the fall-back header reader and uuencoded bodies. Texts they give
// for the program are UTF-8; Base64 reads back what it wrote.
#include <chrono>

#include "fuzz_support.h"
#include "platform/jcode/jcode.h"
#include "platform/jcode/mime_text.h"
#include "reception/body_decoding.h"
#include "reception/header_decoding.h"

namespace jcode = orvx::jcode;
namespace reception = orvx::reception;
using namespace orvx::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    const std::string_view bytes = bytesOf(data, size);

    ORVX_FUZZ_CHECK(utf8(jcode::mimeHeaderDecode(bytes)));
    ORVX_FUZZ_CHECK(utf8(jcode::F_ConvertJapanese(bytes)));
    ORVX_FUZZ_CHECK(jcode::base64Decode(jcode::base64Encode(bytes)) == bytes);
    jcode::base64Decode(bytes);
    jcode::quotedPrintableDecode(bytes, true);
    jcode::quotedPrintableDecode(bytes, false);

    // Encoding text for a header gives 7-bit words only.
    const std::string text = jcode::sanitizeUtf8(bytes);
    for (const char c : jcode::mimeHeaderEncode(text))
        ORVX_FUZZ_CHECK(static_cast<unsigned char>(c) < 0x80);

    jcode::F_DecodeFormData(bytes);
    jcode::F_DecodeUrl(bytes);
    jcode::F_GetDisplayName(text);
    jcode::F_GetMailAddress(text);
    jcode::F_StripByWayOf(text);

    bool failed = false;
    const std::string date = reception::F_ParseMailDate(bytes, failed);
    if (!failed && reception::isValidDateText(date)) reception::dateTextToIso(date);
    reception::F_DateFromReceived(bytes);
    std::string header(bytes);
    reception::F_GetHeaderField(header, "Subject: ");
    reception::F_GetHeaderField(header, "To: ");

    reception::RawHeader raw;
    reception::parseRawHeader(std::string(bytes), std::chrono::system_clock::time_point{}, raw);
    reception::uuBody(bytes);
    reception::F_NormalizeUuBlock(bytes);
    return 0;
}
