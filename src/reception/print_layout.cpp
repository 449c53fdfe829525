/*
 * Lays out one mail as per-page lists of text and rule items for the printer glue. S_PrintBody
 * moves y down one line height per printed line and reports each line to Layout. Layout opens a
 * new page with its footer once the count reaches the page's limit, and sets the caller's y back
 * to the first line.
 */
#include "reception/print_layout.h"

#include <cmath>

#include "base/text.h"
#include "platform/jcode/jcode.h"
#include "reception/mail_list.h"

namespace orvx::reception {

namespace {

constexpr std::int64_t kWrapBytes = 90;

// The kind of a byte depends on the kind before it: after a lead byte (2), bytes in 0x40-0x7E,
// 0x81-0x9F, 0xA1-0xDF or 0xE0-0xEF count as its second byte (3), and katakana (1) is reported
// only at the first position.
std::int16_t byteKind(unsigned char b, bool first, std::int16_t prev) {
    if (b >= 0x21 && b <= 0x3F) return 0;
    if (b >= 0x40 && b <= 0x7E) return !first && prev == 2 ? 3 : 0;
    if (b >= 0xA1 && b <= 0xDF) {
        if (first) return 1;
        return prev == 2 ? 3 : 0;
    }
    if ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xEF)) return !first && prev == 2 ? 3 : 2;
    if (b == 0x80 || b == 0xA0 || (b >= 0xF0 && b <= 0xFC)) return 3;
    return 4;
}

std::string upper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// The page being filled.
class Layout {
  public:
    Layout(const PageMetrics& m) : m_(m), lines_(linesPerPage(m)) {
        pages_.emplace_back();
        S_PrintFooter();
    }

    // The page check runs before the item is added and may move y to the first line of a new page
    // through the reference.
    void S_PrintText(std::int32_t x, std::int32_t& y, const std::string& text) {
        S_CheckNewPage(y);
        pages_.back().items.push_back({PrintItem::Kind::Text, x, y, 0, text});
    }
    void S_AddLineCount(std::int32_t n) { lineCount_ += n; }
    std::int32_t firstLineY() const {
        return static_cast<std::int32_t>(std::lround(m_.topOffset + m_.lineHeight));
    }
    std::vector<PrintedPage> take() { return std::move(pages_); }

  private:
    void S_CheckNewPage(std::int32_t& y) {
        // Example with lines_ = 10: page 1 holds the 5 header lines, the 2-line gap and body lines
        // printed at counts 8 and 9; each later page restarts at 1 and holds 9 lines.
        if (lineCount_ < lines_) return;
        pages_.emplace_back();
        ++number_;
        S_PrintFooter();
        lineCount_ = 1;
        y = firstLineY();
    }
    void S_PrintFooter() {
        // The rule lies at lines_ + 2 line heights and the page number one line lower, starting 20
        // blanks' width from the right edge.
        const std::int32_t ruleY = (lines_ + 2) * m_.lineHeight;
        const auto left = static_cast<std::int32_t>(std::lround(m_.leftOffset));
        pages_.back().items.push_back(
            {PrintItem::Kind::Rule, left, ruleY, m_.pageWidth - left, std::string()});
        pages_.back().items.push_back({PrintItem::Kind::Text, m_.pageWidth - m_.blanks20,
                                       (lines_ + 3) * m_.lineHeight, 0, pageNumberText(number_)});
    }

    const PageMetrics& m_;
    const std::int32_t lines_;
    std::int32_t lineCount_ = 1;
    std::int32_t number_ = 1;
    std::vector<PrintedPage> pages_;
};

}  // namespace

std::int16_t F_Check_MultiByteChar(std::string_view text, std::int32_t pos) {
    if (text.empty() || pos < 1) return 0;
    // Positions count bytes of the code page 932 form, not of the UTF-8 text, and every byte up to
    // pos is classed in turn: bytes 0x82 0xA0 give 2 at pos 1 and 3 at pos 2.
    const std::string bytes = jcode::utf8ToCp932(text);
    if (static_cast<std::size_t>(pos) > bytes.size()) return 0;
    std::int16_t kind = 0;
    for (std::int32_t i = 0; i < pos; ++i)
        kind =
            byteKind(static_cast<unsigned char>(bytes[static_cast<std::size_t>(i)]), i == 0, kind);
    return kind;
}

std::vector<std::string> S_SplitLine(std::string_view line) {
    std::vector<std::string> pieces;
    std::string_view rest = line;
    while (true) {
        if (orvx::F_LenB(rest) < kWrapBytes + 1) {
            pieces.emplace_back(rest);
            break;
        }
        // A cut never splits a character: where the 90th byte would begin a
        // double-byte character, the piece holds 89 bytes.
        std::string piece = orvx::F_LeftB(rest, kWrapBytes);
        if (piece.empty()) piece = orvx::F_LeftB(rest, 2);  // cannot happen for 90 bytes
        rest.remove_prefix(piece.size());
        pieces.push_back(std::move(piece));
        if (rest.empty()) break;
    }
    return pieces;
}

std::vector<std::string> bodyLines(std::string_view body) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // The <= test lets text after the last LF, even an empty one, become a line; empty trailing
    // lines are then popped, so an empty body gives no lines.
    while (start <= body.size()) {
        const std::size_t nl = body.find('\n', start);
        std::size_t end = nl == std::string_view::npos ? body.size() : nl;
        std::size_t len = end - start;
        // Only LF splits; a CR just before it is dropped, so CR LF and LF bodies give the same
        // lines.
        if (len > 0 && body[start + len - 1] == '\r') --len;
        lines.emplace_back(body.substr(start, len));
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
}

std::string attachedText(std::string_view attach) {
    std::string out;
    for (const std::string& name : attachmentDisplayNames(attach)) {
        if (!out.empty()) out += "; ";
        out += name;
    }
    return out;
}

std::int32_t linesPerPage(const PageMetrics& m) {
    // A zero or negative line height would divide by zero; with a result of 1 or less every text
    // opens a new page, as the count starts at 1.
    if (m.lineHeight <= 0) return 0;
    return m.pageHeight / m.lineHeight - 5;
}

std::string pageNumberText(std::int32_t number) {
    // Padding, then keeping the last 10 characters: 7 becomes nine blanks and "7".
    std::string s = std::string(10, ' ') + std::to_string(number);
    return s.substr(s.size() - 10);
}

std::vector<PrintedPage> S_PrintBody(const PrintRecord& r, const PageMetrics& m) {
    Layout page(m);
    std::int32_t y = page.firstLineY();
    const auto x = static_cast<std::int32_t>(std::lround(m.leftOffset + m.indent));
    const std::string header[] = {"To: " + r.To, "From: " + r.From, "Date: " + r.Date,
                                  "Subject: " + r.Subject, "Attached: " + r.Attached};
    for (int i = 0; i < 5; ++i) {
        page.S_PrintText(x, y, header[i]);
        page.S_AddLineCount(1);
        // y stops on the Attached line, so the two-line gap plus the line height added before each
        // body piece leaves two blank lines above the body.
        if (i < 4) y += m.lineHeight;
    }
    y += 2 * m.lineHeight;
    page.S_AddLineCount(2);
    for (const std::string& line : bodyLines(r.Body)) {
        const std::vector<std::string> pieces =
            orvx::F_LenB(line) > kWrapBytes ? S_SplitLine(line) : std::vector<std::string>{line};
        for (const std::string& piece : pieces) {
            y += m.lineHeight;
            page.S_PrintText(x, y, piece);
            page.S_AddLineCount(1);
        }
    }
    return page.take();
}

std::string F_FindPrinter(const std::vector<std::string>& installed, std::string_view name) {
    const std::string want = upper(name);
    for (const std::string& p : installed) {
        const std::string up = upper(p);
        // A suffix match on ASCII upper case; an empty name matches the first installed printer.
        if (up.size() >= want.size() && up.compare(up.size() - want.size(), want.size(), want) == 0)
            return p;
    }
    return "";
}

}  // namespace orvx::reception
