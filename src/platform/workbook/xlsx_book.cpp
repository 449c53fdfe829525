// .xlsx books: a zip package of XML parts.
//
// The small parts that describe the book (workbook, relationships, styles,
// content types) are read as trees with pugixml. Sheets and the shared-string
// table are read with a pull reader: a sheet's cells go into a compact store
// (cell_store.h), the strings into one flat table.
//
// Cells written are held as changes beside the sheet's XML; on save each
// changed sheet is copied through once with its changes put in place. Rows
// written in order past the last row of a sheet (as new books and sorting
// runs fill them) are not held: they are compressed as they come, after a
// copy of the sheet's rows, and that becomes the sheet's entry on save.
// Every entry that did not change is copied into the new file as it is
// stored (compressed bytes and all); the new file replaces the old one only
// when it is complete and on disk.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <pugixml.hpp>
#include <set>
#include <string_view>
#include <vector>

#include "base/fault_point.h"
#include "base/text.h"
#include "base/utf8.h"
#include "platform/files/replace_file.h"
#include "platform/workbook/book.h"
#include "platform/workbook/cell_store.h"
#include "platform/workbook/xml_pull.h"
#include "platform/workbook/zip_io.h"

namespace orvx::platform::workbook {
namespace {

using namespace std::string_view_literals;

// Namespaces written into the parts of a created book.
constexpr const char* kMainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr const char* kRelNs =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
// parse_declaration keeps the part's own XML declaration as a node, and parse_ws_pcdata_single
// keeps a text that is only blanks when it is an element's sole content, such as a <t> holding one
// space.
constexpr unsigned kParseFlags =
    pugi::parse_default | pugi::parse_declaration | pugi::parse_ws_pcdata_single;
// No indentation is added and pugixml adds no declaration of its own, so a parsed part is written
// back with just the declaration it had.
constexpr unsigned kSaveFlags = pugi::format_raw | pugi::format_no_declaration;

// ---------------------------------------------------------------- XML helpers

std::string_view localName(const pugi::char_t* name) {
    // Drops a namespace prefix: "x:sheet" gives "sheet", "sheet" stays.
    const char* colon = std::strchr(name, ':');
    return colon ? std::string_view(colon + 1) : std::string_view(name);
}

// True only for element nodes, whatever prefix the file uses.
bool named(const pugi::xml_node& n, std::string_view local) {
    return n.type() == pugi::node_element && localName(n.name()) == local;
}

// First direct child element with that local name; an empty node when none, whose first_child() is
// empty too, so loops over it do not run.
pugi::xml_node child(const pugi::xml_node& parent, std::string_view local) {
    for (pugi::xml_node n = parent.first_child(); n; n = n.next_sibling())
        if (named(n, local)) return n;
    return {};
}

std::string serialize(const pugi::xml_document& doc) {
    struct Writer : pugi::xml_writer {
        std::string out;
        void write(const void* data, size_t size) override {
            out.append(static_cast<const char*>(data), size);
        }
    } w;
    doc.save(w, "", kSaveFlags, pugi::encoding_utf8);
    // A carriage return in a value is written as a character reference, which
    // every XML reader keeps (a raw one becomes a line feed when read).
    if (w.out.find('\r') == std::string::npos) return std::move(w.out);
    // Reached only when a carriage return is present; each one becomes "&#13;" and every other
    // byte is copied.
    std::string out;
    out.reserve(w.out.size() + 64);
    for (char c : w.out) {
        if (c == '\r')
            out += "&#13;"sv;
        else
            out += c;
    }
    return out;
}

// Cell text escapes: control characters XML cannot carry are written as
// _xHHHH_, the way Excel writes them.
bool escapeAt(std::string_view s, std::size_t i, unsigned& code) {
    // Needs seven characters, "_x", four hex digits and "_": "_x000D_" gives code 13, while
    // "_x00G1_" is no escape.
    if (i + 7 > s.size() || s[i] != '_' || s[i + 1] != 'x' || s[i + 6] != '_') return false;
    code = 0;
    for (std::size_t k = i + 2; k < i + 6; ++k) {
        const int d = orvx::hexDigitValue(s[k]);
        if (d < 0) return false;
        code = code * 16 + static_cast<unsigned>(d);
    }
    return true;
}

// `s` with its escapes resolved; `s` itself when it has none.
std::string_view decodeEscapes(std::string_view s, std::string& out) {
    // Fast path without copying; when escapes are decoded the result points into `out`, which must
    // then outlive it.
    if (s.find("_x") == std::string_view::npos) return s;
    out.clear();
    for (std::size_t i = 0; i < s.size();) {
        unsigned code;
        if (escapeAt(s, i, code)) {
            orvx::appendUtf8(out, code);
            i += 7;
        } else {
            out += s[i++];
        }
    }
    return out;
}

// An underscore counts too, since a literal "_xHHHH_" in the text must be protected before it is
// written.
bool needsEscapes(std::string_view s) {
    for (unsigned char c : s)
        if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == '_') return true;
    return false;
}

// Control characters other than tab, line feed and carriage return become "_xHHHH_", byte 0x01
// giving "_x0001_". An underscore that would read as an escape becomes "_x005F_", so "_x0041_" is
// written as "_x005F_x0041_" and decodeEscapes() gives back "_x0041_".
std::string encodeEscapes(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    char buf[8];
    for (std::size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        unsigned code;
        if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r')) {
            std::snprintf(buf, sizeof buf, "_x%04X_", c);
            out += buf;
        } else if (escapeAt(s, i, code)) {
            out += "_x005F_"sv;  // a literal "_xHHHH_" keeps its underscore
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// ---------------------------------------------------------- cell references

// "B7" -> column 1, row 6.
bool parseRef(std::string_view r, std::int32_t& col, std::int32_t& row) {
    const char* p = r.data();
    const char* end = p + r.size();
    std::int32_t c = 0;
    // Letters are A to Z only; c stops growing once it passes kMaxColumns, so a long run of
    // letters cannot overflow and is rejected below. "XFD" gives 16384, the last column.
    for (; p < end && *p >= 'A' && *p <= 'Z' && c <= kMaxColumns; ++p) c = c * 26 + (*p - 'A' + 1);
    std::int32_t n = 0;
    const char* digits = p;
    // Digits likewise stop adding up once the value passes kMaxRows.
    for (; p < end && *p >= '0' && *p <= '9' && n <= kMaxRows; ++p) n = n * 10 + (*p - '0');
    // Rejects a missing letter part, missing digits, anything after the digits (so "$B$7" and "b7"
    // fail), row 0 and anything beyond the sheet.
    if (c == 0 || c > kMaxColumns || p == digits || p != end || n == 0 || n > kMaxRows)
        return false;
    col = c - 1;
    row = n - 1;
    return true;
}

// The number at the start of `s` (after blanks), as strtoul reads it; the
// largest index when it does not fit.
std::uint32_t leadingNumber(std::string_view s) {
    // Used for shared-string and style indexes: " 12x" gives 12, a text without digits gives 0.
    std::size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    std::uint64_t n = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        n = n * 10 + static_cast<unsigned>(s[i] - '0');
        // Clamped at 0xFFFFFFFF before the 64-bit value can grow further.
        if (n >= 0xFFFFFFFFu) return 0xFFFFFFFFu;
    }
    return static_cast<std::uint32_t>(n);
}

// "7" -> row 6.
bool parseRowNumber(std::string_view r, std::int32_t& row) {
    // Unlike parseRef, any character other than a digit rejects; "0" and numbers beyond kMaxRows
    // are rejected too, the loop stopping as soon as the value passes the limit.
    std::int64_t n = 0;
    if (r.empty()) return false;
    for (char ch : r) {
        if (ch < '0' || ch > '9') return false;
        n = n * 10 + (ch - '0');
        if (n > kMaxRows) return false;
    }
    if (n == 0) return false;
    row = static_cast<std::int32_t>(n - 1);
    return true;
}

std::string columnLetters(std::int32_t col) {
    std::string out;
    // Bijective base 26: column 27 gives 27 % 26 = 1, 'B', then 27 / 26 - 1 = 0, 'A', so "AB";
    // column 25 gives "Z".
    for (std::int64_t n = col; n >= 0; n = n / 26 - 1) out.insert(out.begin(), char('A' + n % 26));
    return out;
}

std::string cellRef(std::int32_t col, std::int32_t row) {
    return columnLetters(col) + std::to_string(row + 1);
}

// The same into a buffer of at least 16 characters, ended by '\0'.
void cellRef(std::int32_t col, std::int32_t row, char* out) {
    // A column below kMaxColumns needs at most three letters and the row at most seven digits, so
    // letters, digits and '\0' fit the 16 characters the caller provides.
    char letters[4];
    int n = 0;
    for (std::int32_t c = col; c >= 0; c = c / 26 - 1)
        letters[n++] = static_cast<char>('A' + c % 26);
    while (n > 0) *out++ = letters[--n];
    *std::to_chars(out, out + 11, row + 1).ptr = '\0';
}

// --------------------------------------------------------------- packaging

// Resolves a relationship target against the part that holds it.
std::string resolveTarget(const std::string& sourcePart, std::string target) {
    // Package entry names have no leading slash, so an absolute target "/xl/styles.xml" becomes
    // "xl/styles.xml".
    if (!target.empty() && target[0] == '/') return target.substr(1);
    // For the package's own relationships the source is "", rfind gives npos and npos + 1 is 0, so
    // the base is empty.
    std::string base = sourcePart.substr(0, sourcePart.rfind('/') + 1);
    std::vector<std::string> parts;
    std::string joined = base + target, piece;
    // Splits base + target at '/' and folds "." and ".." away: from "xl/drawings/d.xml",
    // "../media/a.png" gives "xl/media/a.png". A ".." at the top is dropped.
    for (std::size_t i = 0; i <= joined.size(); ++i) {
        if (i == joined.size() || joined[i] == '/') {
            if (piece == "..") {
                if (!parts.empty()) parts.pop_back();
            } else if (!piece.empty() && piece != ".") {
                parts.push_back(piece);
            }
            piece.clear();
        } else {
            piece += joined[i];
        }
    }
    std::string out;
    for (const auto& p : parts) out += (out.empty() ? "" : "/") + p;
    return out;
}

// "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels"; "" gives "_rels/.rels", the package's own
// relationships.
std::string relsPartFor(const std::string& part) {
    const auto slash = part.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : part.substr(0, slash + 1);
    const std::string file = slash == std::string::npos ? part : part.substr(slash + 1);
    return dir + "_rels/" + file + ".rels";
}

bool endsWith(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// Built-in number formats that show dates or times.
bool builtinDateFormat(int id) {
    // Ids of the built-in formats that show dates or times; a custom format declared with the same
    // id takes precedence in loadStyles().
    return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) ||
           (id >= 50 && id <= 58);
}

// Decides from the first section of a format code whether it shows a date or time: "yyyy/mm/dd"
// and "[h]:mm" do, "0.00E+00" and "[Red]0" do not.
bool customDateFormat(std::string_view code) {
    // Only the first section counts; quoted text, escapes and [..] are not codes.
    bool quote = false;
    for (std::size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        if (quote) {
            if (c == '"') quote = false;
            continue;
        }
        if (c == '"') {
            quote = true;
        } else if (c == '\\' || c == '_' || c == '*') {
            // A backslash escapes the next character, and "_" and "*" take a padding or fill
            // character: that character is skipped whatever it is.
            ++i;
        } else if (c == '[') {
            // A bracket without its end makes the code not a date; a bracket such as "[Red]" is
            // skipped whole.
            const auto close = code.find(']', i);
            if (close == std::string_view::npos) return false;
            const std::string_view inside = code.substr(i + 1, close - i - 1);
            if (!inside.empty() && (inside[0] == 'h' || inside[0] == 'H' || inside[0] == 'm' ||
                                    inside[0] == 'M' || inside[0] == 's' || inside[0] == 'S'))
                return true;  // elapsed time
            i = close;
        } else if (c == ';') {
            // The first section ended without any date or time code.
            return false;
        } else if (std::strchr("yYmMdDhHsSgGe", c) && c != '\0') {
            // An 'e' or 'E' after '0' or '#' is an exponent; elsewhere it counts as a date code.
            // The '\0' test is needed because strchr also finds the terminator.
            if ((c == 'e' || c == 'E') && i > 0 && (code[i - 1] == '0' || code[i - 1] == '#'))
                continue;  // scientific notation "0.00E+00"
            return true;
        }
    }
    return false;
}

// ------------------------------------------------------------------ model

// A value written into a cell that is not yet in the sheet's XML.
struct Change {
    // Clear is also the default, so a Change whose kind is never set removes the cell's value.
    enum Kind : std::uint8_t { SharedString, Number, InlineText, Clear };
    std::int32_t col = 0;
    Kind kind = Clear;
    // The string-table index, meaningful only for SharedString.
    std::uint32_t index = 0;  // SharedString
    std::string text;         // Number (as written) and InlineText
};
using ChangeRow = std::vector<Change>;  // by column

// Keeps a row's changes sorted by column with one entry per column; a second write to a column
// replaces the first. Writes in rising column order take the append path.
void putChange(ChangeRow& row, Change&& c) {
    if (row.empty() || row.back().col < c.col) {
        row.push_back(std::move(c));
        return;
    }
    auto it = std::lower_bound(row.begin(), row.end(), c.col,
                               [](const Change& a, std::int32_t v) { return a.col < v; });
    if (it != row.end() && it->col == c.col)
        *it = std::move(c);
    else
        row.insert(it, std::move(c));
}

// Binary search over the sorted row; null when the column has no change.
const Change* findChange(const ChangeRow& row, std::int32_t col) {
    auto it = std::lower_bound(row.begin(), row.end(), col,
                               [](const Change& a, std::int32_t v) { return a.col < v; });
    return it != row.end() && it->col == col ? &*it : nullptr;
}

void widen(UsedRange& r, std::int32_t col, std::int32_t row) {
    r.lastColumn = std::max(r.lastColumn, col);
    r.lastRow = std::max(r.lastRow, row);
}

// An empty range leaves `r` as it is, so its -1 values never take part in the max.
void widen(UsedRange& r, const UsedRange& other) {
    if (other.empty()) return;
    widen(r, other.lastColumn, other.lastRow);
}

// ` t="s"` and the like for a changed cell.
std::string_view typeAttribute(const Change& c) {
    // Numbers and cleared cells carry no t attribute, a number being the default type.
    switch (c.kind) {
        case Change::SharedString:
            return " t=\"s\"";
        case Change::InlineText:
            return " t=\"inlineStr\"";
        default:
            return {};
    }
}

// Text as the content of a <t> element.
void appendCellText(std::string& out, std::string_view text) {
    // The escape codes are put in first, then the text is escaped for XML.
    if (needsEscapes(text))
        appendEscaped(out, encodeEscapes(text));
    else
        appendEscaped(out, text);
}

// <v>text</v> with the sheet's prefix.
void appendV(std::string& out, std::string_view prefix, std::string_view text) {
    out += '<';
    out += prefix;
    out += "v>"sv;
    out += text;
    out += "</"sv;
    out += prefix;
    out += "v>"sv;
}

// The value elements of a changed cell.
void appendValue(std::string& out, std::string_view prefix, const Change& c) {
    // A cleared cell gets no value element, so a merged cell keeps only its attributes and format.
    switch (c.kind) {
        case Change::SharedString: {
            char buf[16];
            // The index in decimal: index 42 gives "<v>42</v>", with the sheet's prefix such as
            // "x:" on both tags.
            appendV(out, prefix,
                    std::string_view(buf, std::to_chars(buf, buf + sizeof buf, c.index).ptr - buf));
            break;
        }
        case Change::Number:
            appendV(out, prefix, c.text);
            break;
        case Change::InlineText:
            out += '<';
            out += prefix;
            out += "is><"sv;
            out += prefix;
            // xml:space="preserve" keeps the leading and trailing blanks of the text.
            out += "t xml:space=\"preserve\">"sv;
            appendCellText(out, c.text);
            out += "</"sv;
            out += prefix;
            out += "t></"sv;
            out += prefix;
            out += "is>"sv;
            break;
        case Change::Clear:
            break;
    }
}

// A cell the sheet did not have; nothing for a cleared one.
void appendNewCell(std::string& out, std::string_view prefix, std::int32_t row, const Change& c) {
    // A cleared cell the sheet never had needs no element at all.
    if (c.kind == Change::Clear) return;
    char ref[16];
    cellRef(c.col, row, ref);
    out += '<';
    out += prefix;
    out += "c r=\""sv;
    out += ref;
    out += '"';
    out += typeAttribute(c);
    out += '>';
    appendValue(out, prefix, c);
    out += "</"sv;
    out += prefix;
    out += "c>"sv;
}

// A row the sheet did not have; nothing when every cell of it is cleared.
void appendNewRow(std::string& out, std::string_view prefix, std::int32_t row,
                  const ChangeRow& cells) {
    // A row whose changes are all Clear would be empty, so none is written.
    if (std::none_of(cells.begin(), cells.end(),
                     [](const Change& c) { return c.kind != Change::Clear; }))
        return;
    char buf[16];
    out += '<';
    out += prefix;
    out += "row r=\""sv;
    out.append(buf, std::to_chars(buf, buf + sizeof buf, row + 1).ptr);
    out += "\">"sv;
    for (const Change& c : cells) appendNewCell(out, prefix, row, c);
    out += "</"sv;
    out += prefix;
    out += "row>"sv;
}

// The start tag the reader stands on, without the attributes `drop` names;
// `extra` is written before its end.
template <class Drop>
void appendStartTag(std::string& out, const XmlReader& in, Drop drop, std::string_view extra = {}) {
    // Each kept attribute is copied as its raw span from the file, and `extra` adds attributes in
    // place of dropped ones. The tag is always ended with '>', even for a self-closing element, so
    // the caller must write the end tag.
    out += '<';
    out += in.name();
    in.forEachAttribute([&](const XmlReader::Attribute& a) {
        if (!drop(a.name)) out += a.span;
    });
    out += extra;
    out += '>';
}

// Text of <si> or <is>: plain <t> and the <t> of rich-text runs; the phonetic
// reading runs (<rPh>) are not part of the value.
struct RichText {
    // Depths count the root element as 1: the shared-string table uses 2 for <si>, a sheet 5 for
    // <is>.
    std::size_t base = 0;  // depth of the <si> or <is> element
    bool inRun = false;
    bool collecting = false;

    void start(const XmlReader& in) {
        const std::size_t d = in.depth();
        // Text is collected from a <t> directly under the item or from a <t> inside an <r> run; a
        // <t> in <rPh> stands at the same depth as a run's, but inRun stays false there.
        if (d == base + 1 && in.is("t"))
            collecting = !in.selfClosing();
        else if (d == base + 1 && in.is("r"))
            inRun = !in.selfClosing();
        else if (d == base + 2 && inRun && in.is("t"))
            collecting = !in.selfClosing();
    }
    void end(const XmlReader& in) {
        const std::size_t d = in.depth();
        // The end of a collected <t> stops collecting; the end of the run leaves the run.
        if (collecting && in.is("t") && (d == base + 1 || d == base + 2)) collecting = false;
        if (d == base + 1 && in.is("r")) inRun = false;
    }
};

// What a pass over a sheet's XML found.
struct Shape {
    // False until readSheet() has made its pass; settle() resets the whole shape because the XML
    // changed.
    bool known = false;
    UsedRange values;           // cells holding a value
    // Rows count even when they hold no cell; write() compares against this to tell whether a row
    // lies past the end.
    std::int32_t lastRow = -1;  // the last <row> element
    // Every cell element, with or without value (for <dimension>).
    std::int32_t minRow = kMaxRows, maxRow = -1, minCol = kMaxColumns, maxCol = -1;
};

// Declared for SheetStream, which owns one before the class is defined.
class SheetRewriter;

// What the shared-string table may take before new texts stay in their cells.
constexpr std::size_t kMaxStringTable = std::size_t(64) << 20;

// Rows written past the end of a sheet, compressed as they come after a copy
// of the sheet's XML up to its last row.
struct SheetStream {
    // The rewriter reads from `source` and writes into `out`, so the fields are declared in that
    // order: members are destroyed in reverse, the rewriter first.
    std::unique_ptr<ByteSource> source;
    std::unique_ptr<Deflater> out;
    std::unique_ptr<SheetRewriter> rewriter;
    // The first row written past the end; reading a row from here below pendingRow settles the
    // stream first.
    std::int32_t firstRow = 0;  // rows from here on are in `out` or `pending`
    // The row `pending` belongs to; a write to a higher row sends it to `out`.
    std::int32_t pendingRow = -1;
    ChangeRow pending;  // the row being written
    UsedRange written;  // values in `out`
    // Defined after SheetRewriter, which is still incomplete here.
    ~SheetStream();
};

// One sheet of the book with all the state of its writes; its XML comes from `rewritten` once that
// is set, else from the package part.
struct Sheet {
    std::string name;
    std::string part;
    bool worksheet = true;
    // A node inside the book's workbook document; renameSheet() sets its name attribute there.
    pugi::xml_node entry;  // <sheet> of the workbook part
    // The sheet's XML when it was rewritten; else it is the package's part.
    std::unique_ptr<Compressed> rewritten;
    Shape shape;                       // of the XML
    // Filled by ensureCells(); reset by settle() so it is read again from the new XML.
    std::unique_ptr<CellStore> cells;  // of the XML, when read
    // Cells written and not yet in the XML, by row.
    std::map<std::int32_t, ChangeRow> changes;
    // Only grows: a clear cannot narrow it, hence the separate `clears`.
    UsedRange changed;    // values among the changes
    // Set by any held Clear; usedRange() then settles the sheet, since the last value may be gone.
    bool clears = false;  // a change removes a value
    // Set by every write and kept through settle(); cleared only after a successful save.
    bool dirty = false;   // to be written on save
    // A merged cell lost its formula; save() then leaves out the calculation chain.
    bool formulaRemoved = false;
    // While rows are written in order past the end, they are streamed;
    // once a write goes back, changes are held until the book is saved.
    bool inOrder = true;
    // Present only while rows are streamed; a write or read behind it ends it through settle().
    std::unique_ptr<SheetStream> stream;
};

// Copies a sheet's XML with the sheet's changes put in place: a changed cell
// gets its new value (and keeps its format), new cells and rows go where
// their positions put them. A streaming copy stops after the last row, so
// that rows can follow, and leaves out <dimension> (the range is not known
// yet); a full copy gives <dimension> the range `dimension`.
class SheetRewriter {
  public:
    // buf_ is the Deflater's buffer: the rewriter appends there and calls flushIfFull() to
    // compress as it goes. next_ walks the held changes in row order, each row consumed once.
    SheetRewriter(ByteSource& source, const std::string& path, Sheet& sheet, Deflater& out,
                  bool streaming, std::string dimension)
        : in_(source, path),
          path_(path),
          sheet_(sheet),
          out_(out),
          buf_(out.buffer()),
          streaming_(streaming),
          dimension_(std::move(dimension)),
          next_(sheet.changes.begin()) {}

    // Copies everything up to the end of the last row, changes included.
    void copyRows();
    // Copies the rest.
    void finish();
    const std::string& prefix() const { return prefix_; }

  private:
    void copyElement();
    void skipElement();
    void writeRowsBefore(std::int32_t row);
    void insertSheetData(std::string_view held);
    void rewriteRow(std::int32_t row, const ChangeRow& cells);
    void mergeCell(std::int32_t row, const Change& c);
    [[noreturn]] void malformed() const { raiseNotWorkbook(path()); }
    const std::string& path() const { return path_; }

    XmlReader in_;
    const std::string& path_;
    Sheet& sheet_;
    Deflater& out_;
    std::string& buf_;
    bool streaming_;
    std::string dimension_;
    std::string prefix_;
    // Written by finish(): copyRows() stops before it so that streamed rows can go in front of it.
    std::string held_;  // the end of <sheetData> and what copyRows read past it
    std::map<std::int32_t, ChangeRow>::iterator next_;
};

SheetStream::~SheetStream() = default;

// Copies the current element with everything in it, token by token, up to its end tag at the same
// depth.
void SheetRewriter::copyElement() {
    const std::size_t depth = in_.depth();
    buf_ += in_.raw();
    if (in_.selfClosing()) return;
    for (;;) {
        const auto t = in_.next();
        buf_ += in_.raw();
        if (t == XmlReader::Token::End && in_.depth() == depth) return;
    }
}

// Reads past the current element without writing anything.
void SheetRewriter::skipElement() {
    const std::size_t depth = in_.depth();
    if (in_.selfClosing()) return;
    while (!(in_.next() == XmlReader::Token::End && in_.depth() == depth)) {
    }
}

void SheetRewriter::writeRowsBefore(std::int32_t row) {
    // Writes the held rows below `row` that the sheet has no <row> for, in row order.
    for (; next_ != sheet_.changes.end() && next_->first < row; ++next_) {
        appendNewRow(buf_, prefix_, next_->first, next_->second);
        out_.flushIfFull();
    }
}

// A sheet without <sheetData> gets one where it belongs; `held` is the token
// read past that place.
void SheetRewriter::insertSheetData(std::string_view held) {
    // The new <sheetData> takes every remaining held row, kMaxRows being above any row; its end
    // tag and the token read past it are held for finish().
    buf_ += '<';
    buf_ += prefix_;
    buf_ += "sheetData>"sv;
    writeRowsBefore(kMaxRows);
    held_ = "</" + prefix_ + "sheetData>";
    held_ += held;
}

// Copies the sheet up to the end of <sheetData>: first the elements before it, then each row, with
// the held changes merged in.
void SheetRewriter::copyRows() {
    using T = XmlReader::Token;
    for (;;) {
        const T t = in_.next();
        if (t == T::Eof) malformed();
        const std::size_t depth = in_.depth();
        if (t == T::Start && depth == 1) {
            // The root's prefix, such as "x:" from "x:worksheet", goes on every element the
            // rewriter writes.
            const auto colon = in_.name().find(':');
            if (colon != std::string_view::npos) prefix_ = in_.name().substr(0, colon + 1);
            // A root without content becomes a start tag with a new <sheetData>, and the root's
            // end tag is held for finish().
            if (in_.selfClosing()) {  // <worksheet/>
                appendStartTag(buf_, in_, [](std::string_view) { return false; });
                insertSheetData("</" + std::string(in_.name()) + ">");
                return;
            }
            buf_ += in_.raw();
            continue;
        }
        // The root ended before any <sheetData>: one is inserted just before its end tag.
        if (t == T::End && depth == 1) {
            insertSheetData(in_.raw());
            return;
        }
        if (t == T::Start && depth == 2) {
            const std::string_view local = in_.local();
            // The old range is dropped; a full copy writes the range it was given, a streaming
            // copy none, since more rows follow.
            if (local == "dimension") {
                skipElement();
                if (!streaming_) {
                    buf_ += '<';
                    buf_ += prefix_;
                    buf_ += "dimension ref=\""sv;
                    buf_ += dimension_;
                    buf_ += "\"/>"sv;
                }
                continue;
            }
            if (local == "sheetData") {
                // "<sheetData/>" is opened as a start tag, filled with the held rows and closed by
                // finish().
                if (in_.selfClosing()) {
                    appendStartTag(buf_, in_, [](std::string_view) { return false; });
                    writeRowsBefore(kMaxRows);
                    held_ = "</" + std::string(in_.name()) + ">";
                    return;
                }
                buf_ += in_.raw();
                break;
            }
            // Only these may stand before <sheetData> in a worksheet; any other element at this
            // depth means the sheet has none, and one goes right before that element.
            if (local != "sheetPr" && local != "sheetViews" && local != "sheetFormatPr" &&
                local != "cols") {
                insertSheetData(in_.raw());
                return;
            }
        }
        buf_ += in_.raw();
    }
    // The rows.
    std::int32_t lastRow = -1;
    // Inside <sheetData>, rows are copied or rewritten until its end tag.
    for (;;) {
        const T t = in_.next();
        const std::size_t depth = in_.depth();
        if (t == T::End && depth == 2) {
            writeRowsBefore(kMaxRows);
            // The end tag is held, not written, so that a streaming copy can add rows in front of
            // it.
            held_ = in_.raw();
            return;
        }
        if (t == T::Start && depth == 3 && in_.is("row")) {
            // A row without r follows the previous one; the first such row is row 0.
            std::int32_t row = lastRow + 1;
            std::string_view r;
            if (in_.attribute("r", r) && !parseRowNumber(r, row)) malformed();
            if (row >= kMaxRows) malformed();
            lastRow = row;
            // Held rows that come before this one go in first, keeping the rows in order.
            writeRowsBefore(row);
            // A held row the sheet already has is merged cell by cell; every other row is copied
            // unchanged.
            if (next_ != sheet_.changes.end() && next_->first == row) {
                rewriteRow(row, next_->second);
                ++next_;
            } else {
                copyElement();
            }
            out_.flushIfFull();
            continue;
        }
        // Text and other tokens between rows are copied as they are.
        buf_ += in_.raw();
    }
}

// Writes the current <row> with its held cells: new cells go before the first existing cell of a
// higher column, a changed one is merged, the rest follow the last cell.
void SheetRewriter::rewriteRow(std::int32_t row, const ChangeRow& cells) {
    using T = XmlReader::Token;
    const std::string name(in_.name());
    // A self-closing row such as <row r="3"/> is written open, gets its new cells and an end tag.
    const bool empty = in_.selfClosing();
    const std::size_t depth = in_.depth();
    // The column span is a hint that new cells could make wrong.
    appendStartTag(buf_, in_, [](std::string_view a) { return a == "spans"; });
    std::size_t i = 0;
    std::int32_t lastCol = -1;
    while (!empty) {
        const T t = in_.next();
        if (t == T::End && in_.depth() == depth) break;
        if (t == T::Start && in_.depth() == depth + 1 && in_.is("c")) {
            // A cell without r takes the column after the previous cell.
            std::int32_t col = lastCol + 1, refRow;
            std::string_view r;
            if (in_.attribute("r", r) && !parseRef(r, col, refRow)) malformed();
            if (col >= kMaxColumns) malformed();
            lastCol = col;
            // New cells of lower columns go in front, each with its own reference.
            while (i < cells.size() && cells[i].col < col)
                appendNewCell(buf_, prefix_, row, cells[i++]);
            if (i < cells.size() && cells[i].col == col)
                mergeCell(row, cells[i++]);
            else
                copyElement();
            continue;
        }
        buf_ += in_.raw();
    }
    while (i < cells.size()) appendNewCell(buf_, prefix_, row, cells[i++]);
    buf_ += "</"sv;
    buf_ += name;
    buf_ += '>';
}

// Writes a changed existing cell: its attributes stay except t, cm and vm, its old value and
// formula go, other children such as extLst are copied. <c r="B2" s="3"/> given shared string 5
// keeps r and s, gains t="s" and holds <v>5</v>.
void SheetRewriter::mergeCell(std::int32_t row, const Change& c) {
    using T = XmlReader::Token;
    const std::string name(in_.name());
    const bool empty = in_.selfClosing();
    const std::size_t depth = in_.depth();
    std::string_view r;
    std::string extra;
    // A cell without r gets one naming its column and row.
    if (!in_.attribute("r", r)) {
        char ref[16];
        cellRef(c.col, row, ref);
        extra = std::string(" r=\"") + ref + "\"";
    }
    // The new type replaces the dropped t; a cleared or numeric cell gets none.
    extra += typeAttribute(c);
    // The old value goes, with its type and metadata; the format stays.
    appendStartTag(
        buf_, in_, [](std::string_view a) { return a == "t" || a == "cm" || a == "vm"; }, extra);
    appendValue(buf_, prefix_, c);
    while (!empty) {
        const T t = in_.next();
        if (t == T::End && in_.depth() == depth) break;
        if (t == T::Start && in_.depth() == depth + 1) {
            // The formula is dropped with the old value; the flag makes save() remove the
            // calculation chain.
            if (in_.is("f")) sheet_.formulaRemoved = true;
            if (in_.is("f") || in_.is("v") || in_.is("is"))
                skipElement();
            else
                copyElement();
            continue;
        }
        buf_ += in_.raw();
    }
    buf_ += "</"sv;
    buf_ += name;
    buf_ += '>';
}

// Writes the held end of <sheetData> and copies everything after it up to the end of the part.
void SheetRewriter::finish() {
    buf_ += held_;
    while (in_.next() != XmlReader::Token::Eof) {
        buf_ += in_.raw();
        out_.flushIfFull();
    }
}

// An .xlsx book: the package stays open for reading, writes are held per sheet, and save() puts
// them into a new package.
class XlsxBook : public Book {
  public:
    // zip is null for a book created in memory; every part lookup then goes to memParts_.
    XlsxBook(std::string path, zip_t* zip) : srcPath_(std::move(path)), zip_(zip) {}
    ~XlsxBook() override {
        sheets_.clear();  // streams read from the package
        // Closes the package without writing into it.
        if (zip_) zip_discard(zip_);
    }

    // Package of a new book, held in memory until it is saved.
    void setMemoryPackage(std::vector<std::pair<std::string, std::string>> parts) {
        // Entry order is the order in which save() writes the parts.
        for (auto& [name, text] : parts) {
            entries_.push_back(name);
            memParts_[name] = std::move(text);
        }
    }

    void load();

    int sheetCount() const override { return static_cast<int>(sheets_.size()); }
    std::string sheetName(int index) const override { return sheets_.at(index)->name; }
    // Only the workbook document changes; the book's other references to the old name stay as they
    // are.
    void renameSheet(int index, const std::string& name) override {
        Sheet& s = *sheets_.at(index);
        s.entry.attribute("name").set_value(name.c_str());
        s.name = name;
        workbookDirty_ = true;
    }
    UsedRange usedRange(int sheet) override;
    std::string cellText(int sheet, std::int32_t column, std::int32_t row) override;
    bool cellIsNumber(int sheet, std::int32_t column, std::int32_t row) override;
    bool cellIsFormula(int sheet, std::int32_t column, std::int32_t row) override;
    void setCellText(int sheet, std::int32_t column, std::int32_t row,
                     const std::string& text) override;
    void setCellNumber(int sheet, std::int32_t column, std::int32_t row, double value) override;
    void save(const std::string& path) override;

  private:
    bool hasPart(const std::string& name) const;
    std::string entryName(const std::string& part) const;
    std::unique_ptr<ByteSource> openPart(const std::string& name);
    std::unique_ptr<ByteSource> sheetSource(const Sheet& s);
    void parsePart(const std::string& name, pugi::xml_document& doc);
    std::map<std::string, std::pair<std::string, std::string>> readRels(const std::string& part);
    Sheet& writableSheet(int index);
    void readSheet(Sheet& s, CellStore* store);
    // A shape-only pass that stores no cells.
    void ensureShape(Sheet& s) {
        if (!s.shape.known) readSheet(s, nullptr);
    }
    void ensureCells(Sheet& s);
    std::string dimensionRef(Sheet& s);
    void write(Sheet& s, std::int32_t row, Change&& c);
    void startStream(Sheet& s, std::int32_t row);
    void flushPending(Sheet& s);
    void settle(Sheet& s);
    std::string changeText(const Change& c);
    void loadSharedStrings();
    Compressed writeSharedStrings();
    void loadStyles();
    bool isDateStyle(std::uint32_t style);
    // Compresses a whole part at once; save() uses it for parts rebuilt as text.
    Compressed compress(const std::string& content) {
        Deflater d(srcPath_, false);
        d.write(content);
        return d.finish();
    }

    std::string srcPath_;
    zip_t* zip_;
    std::vector<std::string> entries_;  // names of the package, in order
    // Parts of a created book, by name.
    std::map<std::string, std::string> memParts_;
    std::uint64_t expanded_ = 0;  // bytes of parts read so far

    std::string workbookPart_;
    // Kept for the book's life: each Sheet::entry points into it, and save() writes it when a
    // sheet was renamed.
    pugi::xml_document workbookDoc_;
    bool workbookDirty_ = false;
    // From workbookPr date1904; date serials are shown with that epoch.
    bool date1904_ = false;
    std::vector<std::unique_ptr<Sheet>> sheets_;

    std::string sstPart_;
    bool sstLoaded_ = false;
    bool sstDirty_ = false;
    StringTable strings_;
    std::uint32_t sstInPart_ = 0;  // strings the part itself holds
    // References added by writes; save() adds them to the table's count attribute.
    std::uint64_t refsAdded_ = 0;
    std::uint64_t interned_ = 0, reused_ = 0;  // texts written, and found in the table
    // Turned off for good when written texts hardly repeat; new texts then stay in their cells.
    bool tableGrows_ = true;

    std::string stylesPart_;
    bool stylesLoaded_ = false;
    // One flag per cellXfs entry, indexed by a cell's s attribute.
    std::vector<bool> dateXf_;

    // Empty when the book has no calculation chain.
    std::string calcChainPart_;
};

// Part names compare without case; the package's own spelling is the one
// that later matches the entries when the book is written.
std::string XlsxBook::entryName(const std::string& part) const {
    if (!zip_) return part;
    // Index idx names entry idx of the package, and entries_ was filled in that order, so a part
    // spelled in another case comes back in the package's own spelling, which save() compares
    // exactly. Without a match the given name is returned.
    const zip_int64_t idx = zip_name_locate(zip_, part.c_str(), ZIP_FL_NOCASE | ZIP_FL_ENC_GUESS);
    return idx >= 0 && static_cast<std::size_t>(idx) < entries_.size() ? entries_[idx] : part;
}

bool XlsxBook::hasPart(const std::string& name) const {
    // In memory, names match exactly.
    if (!zip_) return memParts_.count(name) != 0;
    return zip_name_locate(zip_, name.c_str(), ZIP_FL_NOCASE | ZIP_FL_ENC_GUESS) >= 0;
}

std::unique_ptr<ByteSource> XlsxBook::openPart(const std::string& name) {
    if (!zip_) {
        auto it = memParts_.find(name);
        if (it == memParts_.end()) raiseNotWorkbook(srcPath_);
        return std::make_unique<MemorySource>(it->second);
    }
    // A part the relationships name but the package lacks makes the book damaged.
    const zip_int64_t idx = zip_name_locate(zip_, name.c_str(), ZIP_FL_NOCASE | ZIP_FL_ENC_GUESS);
    if (idx < 0) raiseNotWorkbook(srcPath_);
    return std::make_unique<EntrySource>(zip_, static_cast<zip_uint64_t>(idx), srcPath_, expanded_);
}

// A settled sheet is read from its compressed copy, never again from the package.
std::unique_ptr<ByteSource> XlsxBook::sheetSource(const Sheet& s) {
    if (s.rewritten) return std::make_unique<InflateSource>(*s.rewritten, srcPath_);
    return openPart(s.part);
}

// Reads the whole part into memory and parses it as a tree.
void XlsxBook::parsePart(const std::string& name, pugi::xml_document& doc) {
    auto source = openPart(name);
    std::string data;
    char buf[1 << 16];
    while (const std::size_t n = source->read(buf, sizeof buf)) data.append(buf, n);
    if (!doc.load_buffer(data.data(), data.size(), kParseFlags, pugi::encoding_auto))
        raiseNotWorkbook(srcPath_);
}

// Relationship id -> (type, resolved target part).
std::map<std::string, std::pair<std::string, std::string>> XlsxBook::readRels(
    const std::string& part) {
    std::map<std::string, std::pair<std::string, std::string>> out;
    const std::string relsPart = relsPartFor(part);
    // A part without a relationships part has none.
    if (!hasPart(relsPart)) return out;
    pugi::xml_document doc;
    parsePart(relsPart, doc);
    for (pugi::xml_node r = doc.document_element().first_child(); r; r = r.next_sibling()) {
        if (!named(r, "Relationship")) continue;
        // External targets, such as links to other files, name no part of the package.
        if (std::string_view(r.attribute("TargetMode").value()) == "External") continue;
        out[r.attribute("Id").value()] = {r.attribute("Type").value(),
                                          resolveTarget(part, r.attribute("Target").value())};
    }
    return out;
}

void XlsxBook::load() {
    // entries_ holds the names in package index order, which entryName() and save() rely on.
    if (zip_) {
        const zip_int64_t n = zip_get_num_entries(zip_, 0);
        for (zip_int64_t i = 0; i < n; ++i) {
            const char* name = zip_get_name(zip_, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
            entries_.push_back(name ? name : "");
        }
    }
    // The package's own relationships name the main workbook part.
    for (const auto& [id, rel] : readRels("")) {
        if (endsWith(rel.first, "/officeDocument")) workbookPart_ = entryName(rel.second);
    }
    if (workbookPart_.empty()) raiseNotWorkbook(srcPath_);
    parsePart(workbookPart_, workbookDoc_);
    const pugi::xml_node wb = workbookDoc_.document_element();
    if (!named(wb, "workbook")) raiseNotWorkbook(srcPath_);
    if (pugi::xml_node pr = child(wb, "workbookPr")) {
        const std::string_view v = pr.attribute("date1904").value();
        // Only "1" and "true" turn on the 1904 epoch.
        date1904_ = v == "1" || v == "true";
    }
    // The workbook's relationships give the shared strings, styles, calculation chain and every
    // sheet's part.
    const auto rels = readRels(workbookPart_);
    for (const auto& [id, rel] : rels) {
        if (endsWith(rel.first, "/sharedStrings")) sstPart_ = entryName(rel.second);
        if (endsWith(rel.first, "/styles")) stylesPart_ = entryName(rel.second);
        if (endsWith(rel.first, "/calcChain")) calcChainPart_ = entryName(rel.second);
    }
    // Sheets are kept in the order of <sheets>, which is the order indexes refer to.
    for (pugi::xml_node s = child(wb, "sheets").first_child(); s; s = s.next_sibling()) {
        if (!named(s, "sheet")) continue;
        std::string rid;
        // The relationship id is the attribute with local name "id" and any prefix, so "r:id" is
        // found whatever prefix the file uses.
        for (pugi::xml_attribute a = s.first_attribute(); a; a = a.next_attribute())
            if (localName(a.name()) == "id" && std::strchr(a.name(), ':')) rid = a.value();
        auto it = rels.find(rid);
        auto sheet = std::make_unique<Sheet>();
        sheet->name = s.attribute("name").value();
        sheet->entry = s;
        if (it != rels.end()) {
            sheet->part = entryName(it->second.second);
            // A part of another type than worksheet is kept but read as empty and not written.
            sheet->worksheet = endsWith(it->second.first, "/worksheet");
        } else {
            // A sheet without a matching relationship reads as empty and cannot be written.
            sheet->worksheet = false;
        }
        sheets_.push_back(std::move(sheet));
    }
    if (sheets_.empty()) raiseNotWorkbook(srcPath_);
}

// One pass over the sheet's XML: its shape, and its cells into `store`.
void XlsxBook::readSheet(Sheet& s, CellStore* store) {
    using T = XmlReader::Token;
    // Reads the sheet once: the shape always, the cell values only when a store is given.
    Shape shape;
    shape.known = true;
    // Any sheet other than a worksheet has a known, empty shape and an empty store.
    if (!s.worksheet) {
        s.shape = shape;
        if (store) store->finish();
        return;
    }
    auto source = sheetSource(s);
    XmlReader in(*source, srcPath_);
    // Depths: worksheet 1, sheetData 2, row 3, c 4, v, is and f 5; the flags tell which of these
    // the reader is inside.
    bool inData = false, inRow = false, inCell = false, inV = false, inIs = false;
    std::int32_t row = -1, col = -1;
    // The cell being read.
    enum class Type { Number, Shared, Inline, Text, Bool, IsoDate } type = Type::Number;
    std::string v, inline_, decoded;
    std::uint32_t style = 0;
    // What the current cell had: s, v, is and f.
    bool hasStyle = false, hasV = false, hasIs = false, hasF = false;
    RichText rich;
    // The <is> of a cell stands at depth 5.
    rich.base = 5;

    // The cell's value into the store.
    auto addCell = [&] {
        // A shared-string cell stores the index from its <v>; without <v> it has no value.
        if (type == Type::Shared) {
            if (!hasV) return store->addNoValue(col);
            return store->addSharedString(col, leadingNumber(v));
        }
        if (type == Type::Inline) {
            if (!hasIs && !hasV) return store->addNoValue(col);
            // An inline string prefers its <is> text; a <v> is taken only when there is no <is>.
            return store->addText(col, decodeEscapes(hasIs ? inline_ : v, decoded));
        }
        if (type == Type::Text) return store->addText(col, decodeEscapes(v, decoded));
        // A boolean is TRUE only for "1".
        if (type == Type::Bool) return store->addBool(col, v == "1");
        if (type == Type::IsoDate) {
            std::string out = v;
            // An ISO value "YYYY-MM-DDTHH:MM:SS" becomes "YYYY/MM/DD HH:MM:SS", and a time of
            // exactly 00:00:00 is dropped.
            if (out.size() >= 10 && out[4] == '-' && out[7] == '-') {
                out[4] = out[7] = '/';
                if (out.size() >= 19 && out[10] == 'T')
                    out = out.substr(0, 10) + " " + out.substr(11, 8);
                if (out.size() > 10 && out.substr(10) == " 00:00:00") out.resize(10);
            }
            return store->addText(col, out);
        }
        // A number cell without value, such as a formula without a stored result, stores no value.
        if (!hasV || v.empty()) return store->addNoValue(col);
        const bool date = hasStyle && isDateStyle(style);
        // The number is kept as written when it is already in number form and the style shows no
        // date.
        if (!date && isNumberText(v)) return store->addNumber(col, v);  // the common case
        const char* text = v.c_str();
        while (*text == ' ') ++text;
        double value = 0;
        // A value that does not parse as a number stays as text.
        if (std::from_chars(text, v.c_str() + v.size(), value).ec != std::errc())
            return store->addText(col, decodeEscapes(v, decoded));
        // A date-formatted number is stored as its serial; cellText() shows it as a date.
        if (date) return store->addDate(col, value);
        char buf[kNumberTextSize];
        // Any other number is stored as formatNumber() writes it.
        store->addNumber(col, std::string_view(buf, formatNumber(value, buf) - buf));
    };
    // Every cell element widens the element range used for <dimension>, even without a value; only
    // cells with v, is or f widen the value range.
    auto endCell = [&] {
        shape.minRow = std::min(shape.minRow, row);
        shape.maxRow = std::max(shape.maxRow, row);
        shape.minCol = std::min(shape.minCol, col);
        shape.maxCol = std::max(shape.maxCol, col);
        if (!hasV && !hasIs && !hasF) return;
        widen(shape.values, col, row);
        if (!store) return;
        addCell();
        // The formula mark follows the value, or the lack of one, just added.
        if (hasF) store->markFormula(col);
    };

    for (T t; (t = in.next()) != T::Eof;) {
        const std::size_t depth = in.depth();
        if (t == T::Start) {
            // Any element at depth 2 ends the row data; only a non-empty <sheetData> starts it.
            if (depth == 2) {
                inData = in.is("sheetData") && !in.selfClosing();
            } else if (inData && depth == 3 && in.is("row")) {
                std::string_view r;
                if (in.attribute("r", r)) {
                    if (!parseRowNumber(r, row)) raiseNotWorkbook(srcPath_);
                } else {
                    // A row without r follows the previous one; row starts at -1, so the first is
                    // 0.
                    ++row;
                }
                if (row >= kMaxRows) raiseNotWorkbook(srcPath_);
                // The highest row seen, not the last one read.
                shape.lastRow = std::max(shape.lastRow, row);
                inRow = !in.selfClosing();
                // Cells without r in this row are numbered from column 0.
                col = -1;
                if (store) {
                    store->endRow();
                    store->beginRow(row);
                }
            } else if (inRow && depth == 4 && in.is("c")) {
                // Positional column; an r attribute below overrides it.
                ++col;
                hasStyle = hasV = hasIs = hasF = false;
                type = Type::Number;
                v.clear();
                inline_.clear();
                in.forEachAttribute([&](const XmlReader::Attribute& a) {
                    std::int32_t refRow;
                    if (a.name == "r") {
                        // The row part of r is not used; the cell belongs to the row of its <row>.
                        if (!parseRef(a.value, col, refRow)) raiseNotWorkbook(srcPath_);
                    } else if (a.name == "s") {
                        hasStyle = true;
                        style = leadingNumber(a.value);
                    } else if (a.name == "t") {
                        const std::string_view t = a.value;
                        // "str", a formula's text result, and "e", an error code, are stored as
                        // text; an unknown type is read as a number.
                        type = t == "s"                 ? Type::Shared
                               : t == "inlineStr"       ? Type::Inline
                               : t == "str" || t == "e" ? Type::Text
                               : t == "b"               ? Type::Bool
                               : t == "d"               ? Type::IsoDate
                                                        : Type::Number;
                    }
                });
                if (col >= kMaxColumns) raiseNotWorkbook(srcPath_);
                if (in.selfClosing())
                    endCell();
                else
                    inCell = true;
            } else if (inCell && depth == 5) {
                if (in.is("v")) {
                    hasV = true;
                    // inV stays set only while text tokens still have to be appended to v;
                    // textOnly() decides whether they do.
                    inV = !in.selfClosing() && !in.textOnly(v);
                } else if (in.is("is")) {
                    hasIs = true;
                    inIs = !in.selfClosing();
                    // Each <is> starts with no run and nothing collected.
                    rich.inRun = rich.collecting = false;
                } else if (in.is("f")) {
                    hasF = true;
                }
            } else if (inIs) {
                rich.start(in);
            }
        } else if (t == T::Text) {
            if (inV)
                in.appendText(v);
            else if (inIs && rich.collecting)
                in.appendText(inline_);
        } else if (t == T::End) {
            // Any end tag at depth 5 ends the tracking of <v> and <is>.
            if (inCell && depth == 5) {
                inV = inIs = false;
            } else if (inIs) {
                rich.end(in);
            } else if (inCell && depth == 4) {
                // The cell is stored at its end tag, once all its children are known.
                endCell();
                inCell = false;
            } else if (inRow && depth == 3) {
                inRow = false;
            } else if (depth == 2) {
                inData = false;
            }
        }
    }
    // Closes the last row and the store.
    if (store) {
        store->endRow();
        store->finish();
    }
    s.shape = shape;
}

void XlsxBook::ensureCells(Sheet& s) {
    if (s.cells) return;
    auto store = std::make_unique<CellStore>();
    // The store is attached only after readSheet() returned, so a failing read leaves no
    // half-filled store.
    readSheet(s, store.get());
    s.cells = std::move(store);
}

Sheet& XlsxBook::writableSheet(int index) {
    Sheet& s = *sheets_.at(index);
    // A sheet that is not a worksheet has no cells to write into.
    if (!s.worksheet)
        raise(kErrSheetIndex, "シート " + inQuotes(s.name) + " にはセルを書き込めません。");
    return s;
}

// Read once, on first need; a book without a table gets sstPart_ cleared, after which written
// texts stay in their cells.
void XlsxBook::loadSharedStrings() {
    if (sstLoaded_) return;
    sstLoaded_ = true;
    if (sstPart_.empty() || !hasPart(sstPart_)) {
        sstPart_.clear();
        return;
    }
    using T = XmlReader::Token;
    auto source = openPart(sstPart_);
    XmlReader in(*source, srcPath_);
    RichText rich;
    rich.base = 2;
    bool inSi = false;
    std::string text, decoded;
    for (T t; (t = in.next()) != T::Eof;) {
        if (t == T::Start && in.depth() == 2 && in.is("si")) {
            text.clear();
            rich.inRun = rich.collecting = false;
            inSi = !in.selfClosing();
            // An empty <si/> still takes an index, so the indexes of the later items stay right.
            if (!inSi) strings_.add({});
        } else if (t == T::End && in.depth() == 2 && in.is("si")) {
            // The item's text is added at its end tag, with escapes decoded.
            strings_.add(decodeEscapes(text, decoded));
            inSi = false;
        } else if (inSi && t == T::Start) {
            rich.start(in);
            // When textOnly() has given the whole text, collecting stops so it is not added again.
            if (rich.collecting && in.textOnly(text)) rich.collecting = false;
        } else if (inSi && t == T::End) {
            rich.end(in);
        } else if (inSi && t == T::Text && rich.collecting) {
            in.appendText(text);
        }
    }
    // Strings from this index on were added by writes; save() appends them to the part.
    sstInPart_ = strings_.size();
}

// The table with the strings added since it was read: the part is copied
// with its counts updated and the new entries at its end.
Compressed XlsxBook::writeSharedStrings() {
    using T = XmlReader::Token;
    // Copies the table part token by token, rewriting its root's counts and adding the new items
    // before its end.
    Deflater out(srcPath_, true);
    std::string& buf = out.buffer();
    auto source = openPart(sstPart_);
    XmlReader in(*source, srcPath_);
    std::string prefix;
    auto writeAdded = [&] {
        for (std::uint32_t i = sstInPart_; i < strings_.size(); ++i) {
            buf += '<';
            buf += prefix;
            buf += "si><"sv;
            buf += prefix;
            buf += "t xml:space=\"preserve\">"sv;
            appendCellText(buf, strings_.at(i));
            buf += "</"sv;
            buf += prefix;
            buf += "t></"sv;
            buf += prefix;
            buf += "si>"sv;
            out.flushIfFull();
        }
    };
    for (T t; (t = in.next()) != T::Eof;) {
        if (t == T::Start && in.depth() == 1) {
            const auto colon = in.name().find(':');
            if (colon != std::string_view::npos) prefix = in.name().substr(0, colon + 1);
            std::string counts;
            in.forEachAttribute([&](const XmlReader::Attribute& a) {
                if (a.name == "count") {
                    const unsigned long long before =
                        std::strtoull(std::string(a.value).c_str(), nullptr, 10);
                    // count is the number of references: the old count plus each reference written
                    // since. A root without count gets none.
                    counts += " count=\"" + std::to_string(before + refsAdded_) + "\"";
                }
            });
            counts += " uniqueCount=\"" + std::to_string(strings_.size()) + "\"";
            // The old counts are dropped and the new ones take their place; uniqueCount is the new
            // table size.
            appendStartTag(
                buf, in, [](std::string_view a) { return a == "count" || a == "uniqueCount"; },
                counts);
            // A self-closing root, as in a created book, is opened, filled and closed here.
            if (in.selfClosing()) {
                writeAdded();
                buf += "</"sv;
                buf += in.name();
                buf += '>';
            }
            continue;
        }
        // The new items go just before the root's end tag.
        if (t == T::End && in.depth() == 1) writeAdded();
        buf += in.raw();
        out.flushIfFull();
    }
    return out.finish();
}

void XlsxBook::loadStyles() {
    if (stylesLoaded_) return;
    stylesLoaded_ = true;
    if (stylesPart_.empty() || !hasPart(stylesPart_)) return;
    pugi::xml_document doc;
    parsePart(stylesPart_, doc);
    const pugi::xml_node root = doc.document_element();
    // Custom formats by id, true when the code shows a date.
    std::map<int, bool> custom;
    for (pugi::xml_node f = child(root, "numFmts").first_child(); f; f = f.next_sibling())
        if (named(f, "numFmt"))
            custom[f.attribute("numFmtId").as_int()] =
                customDateFormat(f.attribute("formatCode").value());
    // xf n of cellXfs is style n; it is a date style when its number format is a date format.
    for (pugi::xml_node xf = child(root, "cellXfs").first_child(); xf; xf = xf.next_sibling()) {
        if (!named(xf, "xf")) continue;
        const int id = xf.attribute("numFmtId").as_int();
        auto it = custom.find(id);
        // A custom format with the id overrides the built-in meaning of that id.
        dateXf_.push_back(it != custom.end() ? it->second : builtinDateFormat(id));
    }
}

bool XlsxBook::isDateStyle(std::uint32_t style) {
    loadStyles();
    // A style beyond the table, or a book without styles, shows no date.
    return style < dateXf_.size() && dateXf_[style];
}

std::string XlsxBook::changeText(const Change& c) {
    switch (c.kind) {
        case Change::SharedString:
            return std::string(strings_.at(c.index));
        case Change::Number:
        case Change::InlineText:
            return c.text;
        default:
            return {};
    }
}

// Looks up the newest value first: the pending streamed row, then held changes, then the sheet's
// XML.
std::string XlsxBook::cellText(int sheet, std::int32_t column, std::int32_t row) {
    Sheet& s = *sheets_.at(sheet);
    if (!s.worksheet) return {};
    if (s.stream) {
        const SheetStream& st = *s.stream;
        if (row == st.pendingRow) {
            const Change* c = findChange(st.pending, column);
            return c ? changeText(*c) : std::string();
        }
        // Rows above the pending one have not been written.
        if (row > st.pendingRow) return {};
        if (row >= st.firstRow) settle(s);  // rows already compressed are read back
    }
    if (auto it = s.changes.find(row); it != s.changes.end())
        if (const Change* c = findChange(it->second, column)) return changeText(*c);
    ensureCells(s);
    CellValue v;
    if (!s.cells->find(column, row, v)) return {};
    switch (v.kind) {
        case CellKind::SharedString:
            loadSharedStrings();
            return std::string(strings_.at(v.index));
        case CellKind::Number:
        case CellKind::Text:
            return std::string(v.text);
        case CellKind::Date:
            return serialDateText(v.serial, date1904_);
        case CellKind::True:
            return "TRUE";
        case CellKind::False:
            return "FALSE";
        default:
            return {};
    }
}

// Same lookup order as cellText(); only a written number or a number cell of the XML counts, never
// a date.
bool XlsxBook::cellIsNumber(int sheet, std::int32_t column, std::int32_t row) {
    Sheet& s = *sheets_.at(sheet);
    if (!s.worksheet) return false;
    if (s.stream) {
        const SheetStream& st = *s.stream;
        if (row == st.pendingRow) {
            const Change* c = findChange(st.pending, column);
            return c && c->kind == Change::Number;
        }
        if (row > st.pendingRow) return false;
        if (row >= st.firstRow) settle(s);
    }
    if (auto it = s.changes.find(row); it != s.changes.end())
        if (const Change* c = findChange(it->second, column)) return c->kind == Change::Number;
    ensureCells(s);
    CellValue v;
    return s.cells->find(column, row, v) && v.kind == CellKind::Number;
}

bool XlsxBook::cellIsFormula(int sheet, std::int32_t column, std::int32_t row) {
    Sheet& s = *sheets_.at(sheet);
    if (!s.worksheet) return false;
    if (s.stream) {
        const SheetStream& st = *s.stream;
        // Cells written by the stream hold no formula.
        if (row >= st.pendingRow) return false;
        if (row >= st.firstRow) settle(s);
    }
    // A written cell never holds a formula, even where the XML had one.
    if (auto it = s.changes.find(row); it != s.changes.end())
        if (findChange(it->second, column)) return false;
    ensureCells(s);
    return s.cells->isFormula(column, row);
}

// The value range of the XML, widened by held changes, by streamed rows and by the pending row.
UsedRange XlsxBook::usedRange(int sheet) {
    Sheet& s = *sheets_.at(sheet);
    if (!s.worksheet) return {};
    if (s.clears) settle(s);  // a removed value may have been the last one
    UsedRange r;
    if (s.cells || !writable) {
        // A book opened to be read is read whole at once.
        ensureCells(s);
        r = s.cells->range();
    } else {
        // Otherwise only the shape pass runs, and its value range is taken.
        ensureShape(s);
        r = s.shape.values;
    }
    widen(r, s.changed);
    if (s.stream) {
        widen(r, s.stream->written);
        for (const Change& c : s.stream->pending)
            if (c.kind != Change::Clear) widen(r, c.col, s.stream->pendingRow);
    }
    return r.empty() ? UsedRange{} : r;
}

void XlsxBook::setCellText(int sheet, std::int32_t column, std::int32_t row,
                           const std::string& text) {
    Sheet& s = writableSheet(sheet);
    Change c;
    c.col = column;
    bool added = false;
    // An empty text keeps kind Clear and removes the value.
    if (!text.empty()) {
        loadSharedStrings();
        // Texts go through the book's shared-string table, held in memory.
        // It stops taking new texts when they hardly ever repeat (order
        // numbers, addresses) or when it grows far beyond ordinary books:
        // those texts are kept in their cells, which every reader reads
        // alike, and the table stays small.
        const bool grow = tableGrows_ && strings_.memory() < kMaxStringTable;
        // Without a table in the book, every text stays in its cell.
        c.index = sstPart_.empty() ? StringTable::kNone : strings_.intern(text, added, grow);
        if (!sstPart_.empty()) {
            ++interned_;
            if (c.index != StringTable::kNone && !added) ++reused_;
            // Every 4096th new string checks the share of reuse: when fewer than a quarter of the
            // texts written were found in the table, it stops growing. With 10000 texts written
            // and 2000 reused, 8000 < 10000 stops it.
            if (added && strings_.size() % 4096 == 0 && 4 * reused_ < interned_)
                tableGrows_ = false;
        }
        if (c.index != StringTable::kNone) {
            // Only a new entry makes the table part change; a reused one only adds a reference.
            sstDirty_ |= added;
            ++refsAdded_;
            c.kind = Change::SharedString;
        } else {
            c.kind = Change::InlineText;
            c.text = text;
        }
    }
    write(s, row, std::move(c));
}

void XlsxBook::setCellNumber(int sheet, std::int32_t column, std::int32_t row, double value) {
    Sheet& s = writableSheet(sheet);
    Change c;
    c.col = column;
    c.kind = Change::Number;
    char buf[kNumberTextSize];
    // The number as formatNumber() writes it; that text goes into <v> unchanged.
    c.text.assign(buf, formatNumber(value, buf));
    write(s, row, std::move(c));
}

// Files one write: into the pending streamed row, as a new streamed row, or as a held change. A
// write behind the stream settles it and is then held.
void XlsxBook::write(Sheet& s, std::int32_t row, Change&& c) {
    const bool clear = c.kind == Change::Clear;
    if (s.stream) {
        SheetStream& st = *s.stream;
        if (row == st.pendingRow) {
            // A clear in the pending row removes that column's entry; the row is not yet in any
            // XML.
            if (clear) {
                auto it = std::find_if(st.pending.begin(), st.pending.end(),
                                       [&](const Change& p) { return p.col == c.col; });
                if (it != st.pending.end()) st.pending.erase(it);
            } else {
                putChange(st.pending, std::move(c));
            }
            return;
        }
        // A higher row closes the pending row; rows in between may be skipped.
        if (row > st.pendingRow) {
            if (clear) return;  // nothing there to remove
            flushPending(s);
            st.pendingRow = row;
            st.pending.push_back(std::move(c));
            return;
        }
        settle(s);  // the write goes back into rows already compressed
    }
    // While writes have only gone forward, a write past both the XML's last row and the last held
    // row starts a stream. With rows 0 to 99 in the sheet, a write to row 100 copies rows 0 to 99
    // and makes row 100 pending.
    if (s.inOrder) {
        ensureShape(s);
        const std::int32_t last =
            std::max(s.shape.lastRow, s.changes.empty() ? -1 : s.changes.rbegin()->first);
        if (row > last) {
            if (clear) return;
            s.dirty = true;
            startStream(s, row);
            s.stream->pending.push_back(std::move(c));
            return;
        }
    }
    s.dirty = true;
    if (clear)
        s.clears = true;
    else
        widen(s.changed, c.col, row);
    putChange(s.changes[row], std::move(c));
}

// Copies the sheet's rows with all held changes into a new compressed stream, which then waits
// after the last row for the streamed rows.
void XlsxBook::startStream(Sheet& s, std::int32_t row) {
    auto st = std::make_unique<SheetStream>();
    // The rewriter keeps reading from this source for the rest of the sheet when settle() finishes
    // it.
    st->source = sheetSource(s);
    st->out = std::make_unique<Deflater>(srcPath_, true);
    st->rewriter =
        std::make_unique<SheetRewriter>(*st->source, srcPath_, s, *st->out, true, std::string());
    st->rewriter->copyRows();
    st->firstRow = st->pendingRow = row;
    // The changes are in the copy now; they stay only for reading.
    s.stream = std::move(st);
}

void XlsxBook::flushPending(Sheet& s) {
    SheetStream& st = *s.stream;
    if (st.pending.empty()) return;
    appendNewRow(st.out->buffer(), st.rewriter->prefix(), st.pendingRow, st.pending);
    // Pending holds no Clear change, so every entry widens the streamed range.
    for (const Change& c : st.pending) widen(st.written, c.col, st.pendingRow);
    st.pending.clear();
    st.out->flushIfFull();
}

// Puts the changes and streamed rows of a sheet into a new version of its
// XML, which the sheet reads from then on.
void XlsxBook::settle(Sheet& s) {
    // Builds the sheet's new XML: the stream is finished, or the held changes are merged in one
    // full copy.
    std::unique_ptr<Compressed> result;
    if (s.stream) {
        flushPending(s);
        // Writes the held end of <sheetData> and the rest of the sheet after the streamed rows.
        s.stream->rewriter->finish();
        result = std::make_unique<Compressed>(s.stream->out->finish());
        s.stream.reset();
    } else if (!s.changes.empty()) {
        // Computed before the copy, from the current XML's shape and the held changes.
        const std::string dimension = dimensionRef(s);
        auto source = sheetSource(s);
        Deflater out(srcPath_, true);
        SheetRewriter rewriter(*source, srcPath_, s, out, false, dimension);
        rewriter.copyRows();
        rewriter.finish();
        result = std::make_unique<Compressed>(out.finish());
    } else {
        return;
    }
    // From here on the sheet reads from this copy, its shape and cells are read again from it, and
    // later writes are held rather than streamed.
    s.rewritten = std::move(result);
    s.changes.clear();
    s.changed = {};
    s.clears = false;
    s.cells.reset();
    s.shape = {};
    s.inOrder = false;
}

// The range <dimension> gives after the changes: every cell element.
std::string XlsxBook::dimensionRef(Sheet& s) {
    // Every cell element counts, with or without value, and every change but a clear: no cell
    // gives "A1", a single cell "B2", otherwise a span such as "A1:D10".
    ensureShape(s);
    std::int32_t minRow = s.shape.minRow, maxRow = s.shape.maxRow;
    std::int32_t minCol = s.shape.minCol, maxCol = s.shape.maxCol;
    for (const auto& [row, cells] : s.changes)
        for (const Change& c : cells) {
            if (c.kind == Change::Clear) continue;
            minRow = std::min(minRow, row);
            maxRow = std::max(maxRow, row);
            minCol = std::min(minCol, c.col);
            maxCol = std::max(maxCol, c.col);
        }
    if (maxRow < 0) return "A1";
    std::string ref = cellRef(minCol, minRow);
    if (minCol != maxCol || minRow != maxRow) ref += ":" + cellRef(maxCol, maxRow);
    return ref;
}

// Settles every changed sheet, writes the new package through files::replaceFile() into a
// temporary file beside `path`, and clears the change flags only after the replacement.
void XlsxBook::save(const std::string& path) {
    namespace fs = std::filesystem;
    auto fail = [&](const std::string& why) {
        raise(kErrSaveFailed, "ファイル " + inQuotes(path) + " を保存できません。" + why);
    };
    // Every changed sheet becomes its final XML first.
    for (auto& sp : sheets_)
        if (sp->dirty) settle(*sp);
    Compressed sst;
    // The table part is rewritten only when a write added a string to it.
    if (sstDirty_) sst = writeSharedStrings();
    // A formula replaced by a value leaves the calculation chain naming a cell
    // without formula, which Excel reports as damage; without the chain Excel
    // simply rebuilds it.
    bool dropCalcChain = false;
    for (auto& sp : sheets_) dropCalcChain |= sp->formulaRemoved;
    dropCalcChain = dropCalcChain && !calcChainPart_.empty();

    // The book is the operator's file: it keeps its mode.
    const auto write = [&](int fd) {
        ZipWriter zip(fd, path);
        std::set<std::string> written;
        // Entries are written in the package's order; each one is replaced, rebuilt or copied.
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            const std::string& name = entries_[i];
            // The calculation chain is left out when a formula was replaced by a value.
            if (dropCalcChain && name == calcChainPart_) continue;
            const Sheet* sheet = nullptr;
            for (auto& sp : sheets_)
                if (sp->dirty && sp->part == name) sheet = sp.get();
            // For a sheet part the last changed sheet naming it is used; its compressed new XML
            // replaces the entry.
            if (sheet && sheet->rewritten) {
                zip.addCompressed(name, *sheet->rewritten);
            } else if (workbookDirty_ && name == workbookPart_) {
                zip.addCompressed(name, compress(serialize(workbookDoc_)));
            } else if (sstDirty_ && name == sstPart_) {
                zip.addCompressed(name, sst);
            } else if (dropCalcChain &&
                       (name == "[Content_Types].xml" || name == relsPartFor(workbookPart_))) {
                // The content types and the workbook's relationships lose their entries for the
                // calculation chain.
                pugi::xml_document doc;
                parsePart(name, doc);
                pugi::xml_node root = doc.document_element();
                for (pugi::xml_node n = root.first_child(); n;) {
                    pugi::xml_node next = n.next_sibling();
                    const bool ct =
                        named(n, "Override") &&
                        std::string_view(n.attribute("PartName").value()) == "/" + calcChainPart_;
                    const bool rel = named(n, "Relationship") &&
                                     endsWith(n.attribute("Type").value(), "/calcChain");
                    if (ct || rel) root.remove_child(n);
                    n = next;
                }
                zip.addCompressed(name, compress(serialize(doc)));
            } else if (!zip_) {
                // Parts of a created book are compressed from their text.
                zip.addCompressed(name, compress(memParts_[name]));
            } else if (!name.empty() && name.back() == '/') {
                // Directory entries stay directory entries.
                zip.addDirectory(name);
            } else {
                zip.addStored(name, zip_, i);  // as stored, without decompressing
                continue;
            }
            written.insert(name);
        }
        // Every changed part must have found its entry, or changes would be lost.
        for (auto& sp : sheets_)
            if (sp->dirty && sp->rewritten && !written.count(sp->part)) fail("(" + sp->part + ")");
        // A changed workbook or table without its entry fails too, named by the workbook part.
        if ((workbookDirty_ && !written.count(workbookPart_)) ||
            (sstDirty_ && !written.count(sstPart_)))
            fail("(" + workbookPart_ + ")");
        zip.finish();
        faultPoint("workbook-save");  // the new content beside the book, not yet in place
        return true;
    };
    // A book another program changed meanwhile is not replaced: the check is
    // made with the new file complete and synced, right before the rename.
    const auto beforeRename = [&] {
        faultPoint("workbook-replace");  // the new file complete and synced, not yet in place
        if (mayReplace && !mayReplace())
            raise(kErrChangedMeanwhile, "ファイル " + inQuotes(path) +
                                            " は書き込みの間に他のプログラムによって更新されました。");
    };
    // `write` fills the temporary file named from saveTemporaryTemplate(); beforeRename runs once
    // that file is complete.
    const files::Replaced replaced = files::replaceFile(path, files::Owner::Operator, write,
                                                        saveTemporaryTemplate(path), beforeRename);
    if (!replaced) fail(std::strerror(replaced.error));
    // The flags are cleared only after the book has been replaced.
    for (auto& sp : sheets_) sp->dirty = sp->formulaRemoved = false;
    workbookDirty_ = sstDirty_ = false;
}

std::string xmlHead() { return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"; }

}  // namespace

// The package stays open for the book's life, since parts are read when first needed.
std::unique_ptr<Book> openXlsx(const std::string& path, bool forUpdate) {
    (void)forUpdate;
    int zerr = 0;
    zip_t* zip = zip_open(path.c_str(), ZIP_RDONLY, &zerr);
    if (!zip) {
        // Errors opening or reading the file, or of memory, are reported as unreadable; any other
        // zip error means the file is no workbook.
        if (zerr == ZIP_ER_OPEN || zerr == ZIP_ER_READ || zerr == ZIP_ER_MEMORY)
            raise(kErrCannotOpen, "ファイル " + inQuotes(path) + " を開けません。");
        raiseNotWorkbook(path);
    }
    auto book = std::make_unique<XlsxBook>(path, zip);
    book->load();
    return book;
}

// Builds the parts of a new book as text, held in memory until save(). With 2 sheets, the sheets
// take rId1 and rId2, the styles rId3 and the shared strings rId4.
std::unique_ptr<Book> createXlsx(const std::string& path, int sheets) {
    const std::string main = kMainNs, rel = kRelNs;
    const std::string ct = "application/vnd.openxmlformats-officedocument.spreadsheetml.";
    const std::string rt = rel + "/";
    // Sheet n (from 1) is "Sheet" n in worksheets/sheet n.xml under rId n;
    // styles and shared strings take the two ids after the last sheet.
    std::string sheetTypes, sheetEntries, sheetRels;
    for (int n = 1; n <= sheets; ++n) {
        const std::string no = std::to_string(n);
        sheetTypes += "<Override PartName=\"/xl/worksheets/sheet" + no + ".xml\" ContentType=\"" +
                      ct + "worksheet+xml\"/>";
        sheetEntries +=
            "<sheet name=\"Sheet" + no + "\" sheetId=\"" + no + "\" r:id=\"rId" + no + "\"/>";
        sheetRels += "<Relationship Id=\"rId" + no + "\" Type=\"" + rt +
                     "worksheet\" Target=\"worksheets/sheet" + no + ".xml\"/>";
    }
    const std::string stylesId = "rId" + std::to_string(sheets + 1);
    const std::string stringsId = "rId" + std::to_string(sheets + 2);
    std::vector<std::pair<std::string, std::string>> parts = {
        {"[Content_Types].xml",
         xmlHead() +
             "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
             "<Default Extension=\"rels\" "
             "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
             "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
             "<Override PartName=\"/xl/workbook.xml\" ContentType=\"" +
             ct + "sheet.main+xml\"/>" + sheetTypes +
             "<Override PartName=\"/xl/styles.xml\" ContentType=\"" + ct +
             "styles+xml\"/>"
             "<Override PartName=\"/xl/sharedStrings.xml\" ContentType=\"" +
             ct + "sharedStrings+xml\"/></Types>"},
        {"_rels/.rels",
         xmlHead() +
             "<Relationships "
             "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
             "<Relationship Id=\"rId1\" Type=\"" +
             rt +
             "officeDocument\" Target=\"xl/workbook.xml\"/>"
             "</Relationships>"},
        {"xl/workbook.xml", xmlHead() + "<workbook xmlns=\"" + main + "\" xmlns:r=\"" + rel +
                                "\">"
                                "<bookViews><workbookView/></bookViews>"
                                "<sheets>" +
                                sheetEntries + "</sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels",
         xmlHead() +
             "<Relationships "
             "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
             sheetRels + "<Relationship Id=\"" + stylesId + "\" Type=\"" + rt +
             "styles\" Target=\"styles.xml\"/>"
             "<Relationship Id=\"" +
             stringsId + "\" Type=\"" + rt +
             "sharedStrings\" Target=\"sharedStrings.xml\"/>"
             "</Relationships>"},
        {"xl/styles.xml",
         xmlHead() + "<styleSheet xmlns=\"" + main +
             "\">"
             "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"游ゴシック\"/>"
             "<family val=\"3\"/><charset val=\"128\"/></font></fonts>"
             "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
             "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
             "<borders "
             "count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
             "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" "
             "borderId=\"0\"/>"
             "</cellStyleXfs>"
             "<cellXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" "
             "xfId=\"0\"/>"
             "</cellXfs>"
             "<cellStyles count=\"1\"><cellStyle name=\"標準\" xfId=\"0\" "
             "builtinId=\"0\"/></cellStyles>"
             "</styleSheet>"},
        {"xl/sharedStrings.xml",
         xmlHead() + "<sst xmlns=\"" + main + "\" count=\"0\" uniqueCount=\"0\"/>"},
    };
    // The sheets' parts stand between the styles and the shared strings.
    for (int n = 1; n <= sheets; ++n)
        parts.insert(parts.end() - 1, {"xl/worksheets/sheet" + std::to_string(n) + ".xml",
                                       xmlHead() + "<worksheet xmlns=\"" + main + "\" xmlns:r=\"" +
                                           rel + "\"><sheetData/></worksheet>"});
    // No package: every part comes from memory.
    auto book = std::make_unique<XlsxBook>(path, nullptr);
    book->setMemoryPackage(std::move(parts));
    // The same loader as for files reads the generated parts.
    book->load();
    return book;
}

}  // namespace orvx::platform::workbook
