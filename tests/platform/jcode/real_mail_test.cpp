// Our decoder against an independent one (nkf) on the real mails in tests/data.
// fixtures/nkf_vectors.tsv holds nkf's results; fixtures/make_nkf_vectors.py
// says how they were made and which parts of each mail were decoded.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "platform/jcode/jcode.h"

using namespace orvx::jcode;

namespace {

// Reads the whole file as bytes. A path that cannot be opened gives "", which the caller asserts
// against.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Trims blanks, tabs, CR and LF from both ends; an all-blank string gives "".
std::string trimWs(std::string s) {
    const auto ws = " \t\r\n";
    const auto b = s.find_first_not_of(ws);
    if (b == std::string::npos) return "";
    return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

// The unfolded header fields and the body of a raw mail.
void splitMail(const std::string& raw, std::vector<std::string>& fields, std::string& body) {
    // The header ends at the first blank line, LF LF or CR LF CR LF, whichever comes first. The
    // body starts four bytes after the CR LF form and two after the LF form.
    std::size_t end = raw.find("\n\n");
    std::size_t crlf = raw.find("\r\n\r\n");
    std::size_t bodyStart;
    if (crlf != std::string::npos && (end == std::string::npos || crlf < end)) {
        end = crlf;
        bodyStart = crlf + 4;
    } else {
        bodyStart = end + 2;
    }
    body = raw.substr(bodyStart);
    std::istringstream head(raw.substr(0, end));
    std::string line;
    // CR is removed first so CR LF mails fold like LF ones. A line starting with a blank or tab is
    // appended to the previous field without its break, so each entry is one unfolded field.
    while (std::getline(head, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!fields.empty() && !line.empty() && (line[0] == ' ' || line[0] == '\t'))
            fields.back() += line;
        else
            fields.push_back(line);
    }
}

// Returns the trimmed value of the first field whose name matches case-insensitively, or "" when
// none does.
std::string headerValue(const std::vector<std::string>& fields, const std::string& name) {
    for (const auto& f : fields) {
        const auto colon = f.find(':');
        if (colon == std::string::npos) continue;
        std::string key = f.substr(0, colon);
        for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::string want = name;
        for (char& c : want) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (key == want) return trimWs(f.substr(colon + 1));
    }
    return "";
}

// Erases every U+FFFD (three bytes in UTF-8) so our output can be compared with an expectation
// that simply drops unmappable characters.
std::string withoutReplacements(std::string s) {
    for (auto p = s.find("\uFFFD"); p != std::string::npos; p = s.find("\uFFFD")) s.erase(p, 3);
    return s;
}

// Each TSV row holds a mail file name, the part ("body" or a header name), a flag and the expected
// UTF-8 text in base64.
TEST(JcodeRealMail, DecodesLikeAnIndependentDecoder) {
    std::ifstream tsv(std::string(ORVX_SOURCE_DIR) +
                      "/tests/platform/jcode/fixtures/nkf_vectors.tsv");
    ASSERT_TRUE(tsv.good());
    std::string line;
    bool any = false;
    while (std::getline(tsv, line)) {
        std::istringstream cols(line);
        std::string file, part, flag, expected64;
        std::getline(cols, file, '\t');
        std::getline(cols, part, '\t');
        std::getline(cols, flag, '\t');
        std::getline(cols, expected64, '\t');
        SCOPED_TRACE(file + " " + part);
        const std::string raw = readFile(std::string(ORVX_TESTDATA_DIR) + "/mails/" + file);
        ASSERT_FALSE(raw.empty());
        std::vector<std::string> fields;
        std::string body;
        splitMail(raw, fields, body);
        // Bodies go through code detection; header values go through the MIME header decoder.
        const std::string ours =
            part == "body" ? autoToUtf8(body) : mimeHeaderDecode(headerValue(fields, part));
        const std::string expected = base64Decode(expected64);
        // Here our output must hold at least one replacement character and otherwise match.
        if (flag == "drop-unmapped") {
            EXPECT_NE(ours.find("\uFFFD"), std::string::npos);
            EXPECT_EQ(withoutReplacements(ours), expected);
        } else {
            EXPECT_EQ(ours, expected);
        }
        any = true;
    }
    // Fails if the table had no rows, so an empty file cannot pass silently.
    EXPECT_TRUE(any);
}

}  // namespace
