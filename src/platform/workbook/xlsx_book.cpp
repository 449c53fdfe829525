// .xlsx books: a zip package of XML parts, read with libzip and pugixml.
//
// Only the parts that change are parsed for writing and written anew: the
// sheets that got cells, the shared-string table when it grew, the workbook
// part when a sheet was renamed. Every other entry of the package is copied
// into the new file as it stands (compressed bytes and all).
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
#include <unordered_map>
#include <vector>

#include "base/text.h"
#include "base/utf8.h"
#include "platform/workbook/book.h"

namespace orvx::platform::workbook {
namespace {

constexpr const char* kMainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr const char* kRelNs =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr unsigned kParseFlags =
    pugi::parse_default | pugi::parse_declaration | pugi::parse_ws_pcdata_single;
constexpr unsigned kSaveFlags = pugi::format_raw | pugi::format_no_declaration;

// ---------------------------------------------------------------- XML helpers

std::string_view localName(const pugi::char_t* name) {
    const char* colon = std::strchr(name, ':');
    return colon ? std::string_view(colon + 1) : std::string_view(name);
}

bool named(const pugi::xml_node& n, std::string_view local) {
    return n.type() == pugi::node_element && localName(n.name()) == local;
}

pugi::xml_node child(const pugi::xml_node& parent, std::string_view local) {
    for (pugi::xml_node n = parent.first_child(); n; n = n.next_sibling())
        if (named(n, local)) return n;
    return {};
}

// "x:" when the element carries a namespace prefix, so that new elements match.
std::string prefixOf(const pugi::xml_node& n) {
    const char* colon = std::strchr(n.name(), ':');
    return colon ? std::string(n.name(), colon + 1) : std::string();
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
    std::string out;
    out.reserve(w.out.size() + 64);
    for (char c : w.out) {
        if (c == '\r')
            out += "&#13;";
        else
            out += c;
    }
    return out;
}

// Cell text escapes: control characters XML cannot carry are written as
// _xHHHH_, the way Excel writes them.
bool escapeAt(std::string_view s, std::size_t i, unsigned& code) {
    if (i + 7 > s.size() || s[i] != '_' || s[i + 1] != 'x' || s[i + 6] != '_') return false;
    code = 0;
    for (std::size_t k = i + 2; k < i + 6; ++k) {
        const int d = orvx::hexDigitValue(s[k]);
        if (d < 0) return false;
        code = code * 16 + static_cast<unsigned>(d);
    }
    return true;
}

std::string decodeEscapes(std::string_view s) {
    if (s.find("_x") == std::string_view::npos) return std::string(s);
    std::string out;
    out.reserve(s.size());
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

bool needsEscapes(std::string_view s) {
    for (unsigned char c : s)
        if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == '_') return true;
    return false;
}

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
            out += "_x005F_";  // a literal "_xHHHH_" keeps its underscore
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Text of <si> or <is>: plain <t> and the <t> of rich-text runs; the phonetic
// reading runs (<rPh>) are not part of the value.
std::string richText(const pugi::xml_node& node) {
    std::string out;
    for (pugi::xml_node n = node.first_child(); n; n = n.next_sibling()) {
        if (named(n, "t")) {
            out += n.child_value();
        } else if (named(n, "r")) {
            if (pugi::xml_node t = child(n, "t")) out += t.child_value();
        }
    }
    return decodeEscapes(out);
}

// ---------------------------------------------------------- cell references

bool parseRef(const char* r, std::int32_t& col, std::int32_t& row) {
    std::int64_t c = 0;
    const char* p = r;
    for (; *p >= 'A' && *p <= 'Z'; ++p) {
        c = c * 26 + (*p - 'A' + 1);
        if (c > kMaxColumns) return false;
    }
    std::int64_t n = 0;
    const char* digits = p;
    for (; *p >= '0' && *p <= '9'; ++p) {
        n = n * 10 + (*p - '0');
        if (n > kMaxRows) return false;
    }
    if (c == 0 || p == digits || *p != '\0' || n == 0) return false;
    col = static_cast<std::int32_t>(c - 1);
    row = static_cast<std::int32_t>(n - 1);
    return true;
}

std::string columnLetters(std::int32_t col) {
    std::string out;
    for (std::int64_t n = col; n >= 0; n = n / 26 - 1) out.insert(out.begin(), char('A' + n % 26));
    return out;
}

std::string cellRef(std::int32_t col, std::int32_t row) {
    return columnLetters(col) + std::to_string(row + 1);
}

// The same into a buffer of at least 16 characters, ended by '\0'.
void cellRef(std::int32_t col, std::int32_t row, char* out) {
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
    if (!target.empty() && target[0] == '/') return target.substr(1);
    std::string base = sourcePart.substr(0, sourcePart.rfind('/') + 1);
    std::vector<std::string> parts;
    std::string joined = base + target, piece;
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
    return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) ||
           (id >= 50 && id <= 58);
}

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
            ++i;
        } else if (c == '[') {
            const auto close = code.find(']', i);
            if (close == std::string_view::npos) return false;
            const std::string_view inside = code.substr(i + 1, close - i - 1);
            if (!inside.empty() && (inside[0] == 'h' || inside[0] == 'H' || inside[0] == 'm' ||
                                    inside[0] == 'M' || inside[0] == 's' || inside[0] == 'S'))
                return true;  // elapsed time
            i = close;
        } else if (c == ';') {
            return false;
        } else if (std::strchr("yYmMdDhHsSgGe", c) && c != '\0') {
            if ((c == 'e' || c == 'E') && i > 0 && (code[i - 1] == '0' || code[i - 1] == '#'))
                continue;  // scientific notation "0.00E+00"
            return true;
        }
    }
    return false;
}

// ------------------------------------------------------------------ model

struct SheetCell {
    std::int32_t col;
    pugi::xml_node node;
};

struct SheetRow {
    pugi::xml_node node;
    std::vector<SheetCell> cells;  // by column
    bool touched = false;          // written to since the book was opened
};

struct Sheet {
    std::string name;
    std::string part;
    bool worksheet = true;
    pugi::xml_node entry;  // <sheet> of the workbook part
    bool loaded = false;
    bool dirty = false;
    pugi::xml_document doc;
    pugi::xml_node sheetData;
    std::string prefix;
    std::map<std::int32_t, SheetRow> rows;
    bool rangeKnown = false;
    UsedRange range;
    bool formulaRemoved = false;
    // The row used last: rows are mostly read and written one after another.
    std::map<std::int32_t, SheetRow>::iterator lastRow = rows.end();

    SheetRow* findRow(std::int32_t row) {
        if (lastRow != rows.end() && lastRow->first == row) return &lastRow->second;
        auto it = rows.find(row);
        if (it == rows.end()) return nullptr;
        lastRow = it;
        return &it->second;
    }
};

bool hasValue(const pugi::xml_node& c) {
    for (pugi::xml_node n = c.first_child(); n; n = n.next_sibling())
        if (named(n, "v") || named(n, "is") || named(n, "f")) return true;
    return false;
}

class XlsxBook : public Book {
  public:
    XlsxBook(std::string path, zip_t* zip) : srcPath_(std::move(path)), zip_(zip) {}
    ~XlsxBook() override {
        if (zip_) zip_discard(zip_);
    }

    // Package of a new book, held in memory until it is saved.
    void setMemoryPackage(std::vector<std::pair<std::string, std::string>> parts) {
        for (auto& [name, text] : parts) {
            entries_.push_back(name);
            memParts_[name] = std::move(text);
        }
    }

    void load();

    int sheetCount() const override { return static_cast<int>(sheets_.size()); }
    std::string sheetName(int index) const override { return sheets_.at(index)->name; }
    void renameSheet(int index, const std::string& name) override {
        Sheet& s = *sheets_.at(index);
        s.entry.attribute("name").set_value(name.c_str());
        s.name = name;
        workbookDirty_ = true;
    }
    UsedRange usedRange(int sheet) override;
    std::string cellText(int sheet, std::int32_t column, std::int32_t row) override;
    void setCellText(int sheet, std::int32_t column, std::int32_t row,
                     const std::string& text) override;
    void setCellNumber(int sheet, std::int32_t column, std::int32_t row, double value) override;
    void save(const std::string& path) override;

  private:
    template <class Alloc>
    std::size_t readPartInto(const std::string& name, Alloc alloc);
    bool hasPart(const std::string& name) const;
    std::string entryName(const std::string& part) const;
    void parsePart(const std::string& name, pugi::xml_document& doc);
    std::map<std::string, std::pair<std::string, std::string>> readRels(const std::string& part);
    Sheet& loadSheet(int index);
    Sheet& writableSheet(int index);
    pugi::xml_node findCell(Sheet& s, std::int32_t col, std::int32_t row);
    pugi::xml_node prepareCell(Sheet& s, std::int32_t col, std::int32_t row);
    void loadSharedStrings();
    void loadStyles();
    bool isDateStyle(const pugi::xml_node& c);
    void noteValue(Sheet& s, std::int32_t col, std::int32_t row);
    void updateDimension(Sheet& s);
    std::string generatedContent(const std::string& name, bool& changed);

    std::string srcPath_;
    zip_t* zip_;
    std::vector<std::string> entries_;  // names of the package, in order
    std::map<std::string, std::string> memParts_;

    std::string workbookPart_;
    pugi::xml_document workbookDoc_;
    bool workbookDirty_ = false;
    bool date1904_ = false;
    std::vector<std::unique_ptr<Sheet>> sheets_;

    std::string sstPart_;
    bool sstLoaded_ = false;
    bool sstDirty_ = false;
    pugi::xml_document sstDoc_;
    pugi::xml_node sstRoot_;
    std::vector<std::string> strings_;
    std::unordered_map<std::string, std::uint32_t> stringIndex_;
    bool stringIndexBuilt_ = false;
    std::uint64_t refsAdded_ = 0;

    std::string stylesPart_;
    bool stylesLoaded_ = false;
    std::vector<bool> dateXf_;

    std::string calcChainPart_;
    std::uint64_t expanded_ = 0;  // bytes of parts read so far
};

// Part names compare without case; the package's own spelling is the one
// that later matches the entries when the book is written.
std::string XlsxBook::entryName(const std::string& part) const {
    if (!zip_) return part;
    const zip_int64_t idx = zip_name_locate(zip_, part.c_str(), ZIP_FL_NOCASE | ZIP_FL_ENC_GUESS);
    return idx >= 0 && static_cast<std::size_t>(idx) < entries_.size() ? entries_[idx] : part;
}

bool XlsxBook::hasPart(const std::string& name) const {
    if (!zip_) return memParts_.count(name) != 0;
    return zip_name_locate(zip_, name.c_str(), ZIP_FL_NOCASE | ZIP_FL_ENC_GUESS) >= 0;
}

template <class Alloc>
std::size_t XlsxBook::readPartInto(const std::string& name, Alloc alloc) {
    if (!zip_) {
        auto it = memParts_.find(name);
        if (it == memParts_.end()) raiseNotWorkbook(srcPath_);
        char* out = alloc(it->second.size());
        std::memcpy(out, it->second.data(), it->second.size());
        return it->second.size();
    }
    const zip_int64_t idx = zip_name_locate(zip_, name.c_str(), ZIP_FL_NOCASE | ZIP_FL_ENC_GUESS);
    if (idx < 0) raiseNotWorkbook(srcPath_);
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(zip_, static_cast<zip_uint64_t>(idx), 0, &st) != 0 ||
        !(st.valid & ZIP_STAT_SIZE))
        raiseNotWorkbook(srcPath_);
    // The size the package declares is only a claim: the part is read in
    // pieces, and neither it nor the whole book may expand beyond limits far
    // above real books.
    zip_file_t* f = zip_fopen_index(zip_, static_cast<zip_uint64_t>(idx), 0);
    if (!f) raiseNotWorkbook(srcPath_);
    std::string data;
    data.reserve(std::min<zip_uint64_t>(st.size, 1 << 20));
    char buf[1 << 16];
    for (;;) {
        const zip_int64_t n = zip_fread(f, buf, sizeof buf);
        if (n < 0) {
            zip_fclose(f);
            raiseNotWorkbook(srcPath_);
        }
        if (n == 0) break;
        const auto got = static_cast<std::uint64_t>(n);
        if (data.size() + got > kMaxPartBytes || expanded_ + got > kMaxBookBytes) {
            zip_fclose(f);
            raiseTooLarge(srcPath_);
        }
        expanded_ += got;
        data.append(buf, static_cast<std::size_t>(n));
    }
    zip_fclose(f);
    if (data.size() != st.size) raiseNotWorkbook(srcPath_);
    char* out = alloc(data.size());
    if (!data.empty()) std::memcpy(out, data.data(), data.size());
    return data.size();
}

void XlsxBook::parsePart(const std::string& name, pugi::xml_document& doc) {
    // Read straight into a buffer that the document takes over.
    void* buffer = nullptr;
    std::size_t size = 0;
    try {
        size = readPartInto(name, [&](std::size_t n) {
            buffer = pugi::get_memory_allocation_function()(n ? n : 1);
            if (!buffer) throw std::bad_alloc();
            return static_cast<char*>(buffer);
        });
    } catch (...) {
        if (buffer) pugi::get_memory_deallocation_function()(buffer);
        throw;
    }
    if (!doc.load_buffer_inplace_own(buffer, size, kParseFlags, pugi::encoding_auto))
        raiseNotWorkbook(srcPath_);
}

// Relationship id -> (type, resolved target part).
std::map<std::string, std::pair<std::string, std::string>> XlsxBook::readRels(
    const std::string& part) {
    std::map<std::string, std::pair<std::string, std::string>> out;
    const std::string relsPart = relsPartFor(part);
    if (!hasPart(relsPart)) return out;
    pugi::xml_document doc;
    parsePart(relsPart, doc);
    for (pugi::xml_node r = doc.document_element().first_child(); r; r = r.next_sibling()) {
        if (!named(r, "Relationship")) continue;
        if (std::string_view(r.attribute("TargetMode").value()) == "External") continue;
        out[r.attribute("Id").value()] = {r.attribute("Type").value(),
                                          resolveTarget(part, r.attribute("Target").value())};
    }
    return out;
}

void XlsxBook::load() {
    if (zip_) {
        const zip_int64_t n = zip_get_num_entries(zip_, 0);
        for (zip_int64_t i = 0; i < n; ++i) {
            const char* name = zip_get_name(zip_, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
            entries_.push_back(name ? name : "");
        }
    }
    for (const auto& [id, rel] : readRels("")) {
        if (endsWith(rel.first, "/officeDocument")) workbookPart_ = entryName(rel.second);
    }
    if (workbookPart_.empty()) raiseNotWorkbook(srcPath_);
    parsePart(workbookPart_, workbookDoc_);
    const pugi::xml_node wb = workbookDoc_.document_element();
    if (!named(wb, "workbook")) raiseNotWorkbook(srcPath_);
    if (pugi::xml_node pr = child(wb, "workbookPr")) {
        const std::string_view v = pr.attribute("date1904").value();
        date1904_ = v == "1" || v == "true";
    }
    const auto rels = readRels(workbookPart_);
    for (const auto& [id, rel] : rels) {
        if (endsWith(rel.first, "/sharedStrings")) sstPart_ = entryName(rel.second);
        if (endsWith(rel.first, "/styles")) stylesPart_ = entryName(rel.second);
        if (endsWith(rel.first, "/calcChain")) calcChainPart_ = entryName(rel.second);
    }
    for (pugi::xml_node s = child(wb, "sheets").first_child(); s; s = s.next_sibling()) {
        if (!named(s, "sheet")) continue;
        std::string rid;
        for (pugi::xml_attribute a = s.first_attribute(); a; a = a.next_attribute())
            if (localName(a.name()) == "id" && std::strchr(a.name(), ':')) rid = a.value();
        auto it = rels.find(rid);
        auto sheet = std::make_unique<Sheet>();
        sheet->name = s.attribute("name").value();
        sheet->entry = s;
        if (it != rels.end()) {
            sheet->part = entryName(it->second.second);
            sheet->worksheet = endsWith(it->second.first, "/worksheet");
        } else {
            sheet->worksheet = false;
        }
        sheets_.push_back(std::move(sheet));
    }
    if (sheets_.empty()) raiseNotWorkbook(srcPath_);
}

Sheet& XlsxBook::loadSheet(int index) {
    Sheet& s = *sheets_.at(index);
    if (s.loaded) return s;
    if (s.worksheet && !s.part.empty()) {
        parsePart(s.part, s.doc);
        s.sheetData = child(s.doc.document_element(), "sheetData");
        s.prefix = prefixOf(s.doc.document_element());
        std::int32_t lastRow = -1;
        for (pugi::xml_node r = s.sheetData.first_child(); r; r = r.next_sibling()) {
            if (!named(r, "row")) continue;
            std::int32_t rowIdx = lastRow + 1;
            if (pugi::xml_attribute a = r.attribute("r")) rowIdx = a.as_int() - 1;
            if (rowIdx < 0 || rowIdx >= kMaxRows) raiseNotWorkbook(srcPath_);
            lastRow = rowIdx;
            SheetRow& row = s.rows[rowIdx];
            row.node = r;
            std::int32_t lastCol = -1;
            bool sorted = true;
            for (pugi::xml_node c = r.first_child(); c; c = c.next_sibling()) {
                if (!named(c, "c")) continue;
                std::int32_t col = lastCol + 1, rr;
                if (pugi::xml_attribute a = c.attribute("r")) {
                    if (!parseRef(a.value(), col, rr)) raiseNotWorkbook(srcPath_);
                }
                if (col < 0 || col >= kMaxColumns) raiseNotWorkbook(srcPath_);
                if (col <= lastCol) sorted = false;
                row.cells.push_back({col, c});
                lastCol = col;
            }
            if (!sorted)
                std::stable_sort(
                    row.cells.begin(), row.cells.end(),
                    [](const SheetCell& a, const SheetCell& b) { return a.col < b.col; });
        }
    }
    s.loaded = true;
    return s;
}

Sheet& XlsxBook::writableSheet(int index) {
    Sheet& s = loadSheet(index);
    if (!s.worksheet || s.part.empty())
        raise(kErrSheetIndex, "シート " + inQuotes(s.name) + " にはセルを書き込めません。");
    if (!s.sheetData) {
        pugi::xml_node root = s.doc.document_element();
        // <sheetData> follows the sheet's view and format settings.
        pugi::xml_node after;
        for (const char* before : {"sheetFormatPr", "sheetViews", "dimension", "sheetPr"}) {
            if ((after = child(root, before))) break;
        }
        const std::string name = s.prefix + "sheetData";
        s.sheetData =
            after ? root.insert_child_after(name.c_str(), after) : root.prepend_child(name.c_str());
    }
    return s;
}

pugi::xml_node XlsxBook::findCell(Sheet& s, std::int32_t col, std::int32_t row) {
    SheetRow* r = s.findRow(row);
    if (!r) return {};
    auto& cells = r->cells;
    auto c = std::lower_bound(cells.begin(), cells.end(), col,
                              [](const SheetCell& a, std::int32_t v) { return a.col < v; });
    return c != cells.end() && c->col == col ? c->node : pugi::xml_node();
}

pugi::xml_node XlsxBook::prepareCell(Sheet& s, std::int32_t col, std::int32_t row) {
    s.dirty = true;
    SheetRow* r = s.findRow(row);
    if (!r) {
        auto it = s.rows.lower_bound(row);
        const std::string name = s.prefix + "row";
        pugi::xml_node node = it == s.rows.end()
                                  ? s.sheetData.append_child(name.c_str())
                                  : s.sheetData.insert_child_before(name.c_str(), it->second.node);
        node.append_attribute("r").set_value(row + 1);
        s.lastRow = s.rows.emplace_hint(it, row, SheetRow{node, {}, true});
        r = &s.lastRow->second;
    } else if (!r->touched) {
        r->touched = true;
        r->node.remove_attribute("spans");  // a hint that new cells could make wrong
    }
    char ref[16];
    cellRef(col, row, ref);
    const std::string name = s.prefix + "c";
    if (r->cells.empty() || r->cells.back().col < col) {
        pugi::xml_node c = r->node.append_child(name.c_str());
        c.append_attribute("r").set_value(ref);
        r->cells.push_back({col, c});
        return c;
    }
    auto pos = std::lower_bound(r->cells.begin(), r->cells.end(), col,
                                [](const SheetCell& a, std::int32_t v) { return a.col < v; });
    if (pos->col != col) {
        pugi::xml_node c = r->node.insert_child_before(name.c_str(), pos->node);
        c.append_attribute("r").set_value(ref);
        r->cells.insert(pos, {col, c});
        return c;
    }
    pugi::xml_node c = pos->node;
    if (!c.attribute("r")) c.prepend_attribute("r").set_value(ref);
    // Drop the old value (and formula); the cell keeps its format.
    for (pugi::xml_node n = c.first_child(); n;) {
        pugi::xml_node next = n.next_sibling();
        if (named(n, "f")) s.formulaRemoved = true;
        if (named(n, "v") || named(n, "is") || named(n, "f")) c.remove_child(n);
        n = next;
    }
    c.remove_attribute("t");
    c.remove_attribute("cm");
    c.remove_attribute("vm");
    return c;
}

void XlsxBook::loadSharedStrings() {
    if (sstLoaded_) return;
    sstLoaded_ = true;
    if (sstPart_.empty() || !hasPart(sstPart_)) {
        sstPart_.clear();
        return;
    }
    parsePart(sstPart_, sstDoc_);
    sstRoot_ = sstDoc_.document_element();
    for (pugi::xml_node si = sstRoot_.first_child(); si; si = si.next_sibling())
        if (named(si, "si")) strings_.push_back(richText(si));
}

void XlsxBook::loadStyles() {
    if (stylesLoaded_) return;
    stylesLoaded_ = true;
    if (stylesPart_.empty() || !hasPart(stylesPart_)) return;
    pugi::xml_document doc;
    parsePart(stylesPart_, doc);
    const pugi::xml_node root = doc.document_element();
    std::map<int, bool> custom;
    for (pugi::xml_node f = child(root, "numFmts").first_child(); f; f = f.next_sibling())
        if (named(f, "numFmt"))
            custom[f.attribute("numFmtId").as_int()] =
                customDateFormat(f.attribute("formatCode").value());
    for (pugi::xml_node xf = child(root, "cellXfs").first_child(); xf; xf = xf.next_sibling()) {
        if (!named(xf, "xf")) continue;
        const int id = xf.attribute("numFmtId").as_int();
        auto it = custom.find(id);
        dateXf_.push_back(it != custom.end() ? it->second : builtinDateFormat(id));
    }
}

bool XlsxBook::isDateStyle(const pugi::xml_node& c) {
    const pugi::xml_attribute s = c.attribute("s");
    if (!s) return false;
    loadStyles();
    const unsigned idx = s.as_uint();
    return idx < dateXf_.size() && dateXf_[idx];
}

std::string XlsxBook::cellText(int sheet, std::int32_t column, std::int32_t row) {
    Sheet& s = loadSheet(sheet);
    const pugi::xml_node c = findCell(s, column, row);
    if (!c) return {};
    const std::string_view t = c.attribute("t").value();
    const pugi::xml_node v = child(c, "v");
    if (t == "s") {
        if (!v) return {};
        loadSharedStrings();
        const unsigned long idx = std::strtoul(v.child_value(), nullptr, 10);
        return idx < strings_.size() ? strings_[idx] : std::string();
    }
    if (t == "inlineStr") {
        const pugi::xml_node is = child(c, "is");
        return is ? richText(is) : decodeEscapes(v.child_value());
    }
    if (t == "str" || t == "e") return decodeEscapes(v.child_value());
    if (t == "b") return std::string_view(v.child_value()) == "1" ? "TRUE" : "FALSE";
    const char* text = v.child_value();
    if (t == "d") {  // ISO 8601 date
        std::string out(text);
        if (out.size() >= 10 && out[4] == '-' && out[7] == '-') {
            out[4] = out[7] = '/';
            if (out.size() >= 19 && out[10] == 'T')
                out = out.substr(0, 10) + " " + out.substr(11, 8);
            if (out.size() > 10 && out.substr(10) == " 00:00:00") out.resize(10);
        }
        return out;
    }
    if (!v || !*text) return {};
    const bool date = isDateStyle(c);
    if (!date && isNumberText(text)) return text;  // the common case, as stored
    double value = 0;
    const char* end = text + std::strlen(text);
    while (*text == ' ') ++text;
    auto res = std::from_chars(text, end, value);
    if (res.ec != std::errc()) return decodeEscapes(v.child_value());
    return date ? serialDateText(value, date1904_) : numberText(value);
}

void XlsxBook::noteValue(Sheet& s, std::int32_t col, std::int32_t row) {
    if (!s.rangeKnown) return;
    s.range.lastColumn = std::max(s.range.lastColumn, col);
    s.range.lastRow = std::max(s.range.lastRow, row);
}

void XlsxBook::setCellText(int sheet, std::int32_t column, std::int32_t row,
                           const std::string& text) {
    Sheet& s = writableSheet(sheet);
    pugi::xml_node c = prepareCell(s, column, row);
    if (text.empty()) {
        s.rangeKnown = false;  // the cell may have been the last one used
        return;
    }
    std::string escaped;
    const bool escape = needsEscapes(text);
    if (escape) escaped = encodeEscapes(text);
    const char* encoded = escape ? escaped.c_str() : text.c_str();
    loadSharedStrings();
    if (!sstPart_.empty()) {
        if (!stringIndexBuilt_) {
            stringIndexBuilt_ = true;
            stringIndex_.reserve(strings_.size());
            for (std::uint32_t i = 0; i < strings_.size(); ++i)
                stringIndex_.emplace(strings_[i], i);
        }
        auto it = stringIndex_.find(text);
        if (it == stringIndex_.end()) {
            it = stringIndex_.emplace(text, static_cast<std::uint32_t>(strings_.size())).first;
            strings_.push_back(text);
            pugi::xml_node t = sstRoot_.append_child((prefixOf(sstRoot_) + "si").c_str())
                                   .append_child((prefixOf(sstRoot_) + "t").c_str());
            t.append_attribute("xml:space").set_value("preserve");
            t.append_child(pugi::node_pcdata).set_value(encoded);
            sstDirty_ = true;
        }
        ++refsAdded_;
        c.append_attribute("t").set_value("s");
        char buf[16];
        auto res = std::to_chars(buf, buf + sizeof buf, it->second);
        *res.ptr = '\0';
        c.append_child((s.prefix + "v").c_str()).append_child(pugi::node_pcdata).set_value(buf);
    } else {
        c.append_attribute("t").set_value("inlineStr");
        pugi::xml_node t =
            c.append_child((s.prefix + "is").c_str()).append_child((s.prefix + "t").c_str());
        t.append_attribute("xml:space").set_value("preserve");
        t.append_child(pugi::node_pcdata).set_value(encoded);
    }
    noteValue(s, column, row);
}

void XlsxBook::setCellNumber(int sheet, std::int32_t column, std::int32_t row, double value) {
    Sheet& s = writableSheet(sheet);
    pugi::xml_node c = prepareCell(s, column, row);
    char buf[kNumberTextSize];
    formatNumber(value, buf);
    c.append_child((s.prefix + "v").c_str()).append_child(pugi::node_pcdata).set_value(buf);
    noteValue(s, column, row);
}

UsedRange XlsxBook::usedRange(int sheet) {
    Sheet& s = loadSheet(sheet);
    if (s.rangeKnown) return s.range;
    UsedRange r;
    for (auto it = s.rows.rbegin(); it != s.rows.rend(); ++it) {
        const auto& cells = it->second.cells;
        for (auto c = cells.rbegin(); c != cells.rend(); ++c) {
            if (c->col <= r.lastColumn) break;
            if (hasValue(c->node)) {
                r.lastColumn = c->col;
                if (r.lastRow < 0) r.lastRow = it->first;
                break;
            }
        }
    }
    if (r.lastRow < 0) r = UsedRange{};
    s.range = r;
    s.rangeKnown = true;
    return r;
}

void XlsxBook::updateDimension(Sheet& s) {
    pugi::xml_node dim = child(s.doc.document_element(), "dimension");
    if (!dim) return;
    std::int32_t minCol = kMaxColumns, maxCol = -1;
    for (const auto& [r, row] : s.rows) {
        if (row.cells.empty()) continue;
        minCol = std::min(minCol, row.cells.front().col);
        maxCol = std::max(maxCol, row.cells.back().col);
    }
    std::int32_t minRow = -1, maxRow = -1;
    for (const auto& [r, row] : s.rows)
        if (!row.cells.empty()) {
            if (minRow < 0) minRow = r;
            maxRow = r;
        }
    std::string ref = "A1";
    if (maxCol >= 0) {
        ref = cellRef(minCol, minRow);
        if (minCol != maxCol || minRow != maxRow) ref += ":" + cellRef(maxCol, maxRow);
    }
    pugi::xml_attribute a = dim.attribute("ref");
    if (!a) a = dim.append_attribute("ref");
    a.set_value(ref.c_str());
}

// The new content of a part that this book changed; `changed` false keeps the
// original entry.
std::string XlsxBook::generatedContent(const std::string& name, bool& changed) {
    changed = true;
    for (auto& sp : sheets_)
        if (sp->dirty && sp->part == name) {
            updateDimension(*sp);
            return serialize(sp->doc);
        }
    if (workbookDirty_ && name == workbookPart_) return serialize(workbookDoc_);
    if (sstDirty_ && name == sstPart_) {
        sstRoot_.remove_attribute("uniqueCount");
        sstRoot_.append_attribute("uniqueCount")
            .set_value(static_cast<unsigned long long>(strings_.size()));
        if (pugi::xml_attribute count = sstRoot_.attribute("count"))
            count.set_value(count.as_ullong() + refsAdded_);
        return serialize(sstDoc_);
    }
    changed = false;
    return {};
}

void XlsxBook::save(const std::string& path) {
    namespace fs = std::filesystem;
    auto fail = [&](const std::string& why) {
        raise(kErrSaveFailed, "ファイル " + inQuotes(path) + " を保存できません。" + why);
    };
    // A formula replaced by a value leaves the calculation chain naming a cell
    // without formula, which Excel reports as damage; without the chain Excel
    // simply rebuilds it.
    bool dropCalcChain = false;
    for (auto& sp : sheets_) dropCalcChain |= sp->formulaRemoved;
    dropCalcChain = dropCalcChain && !calcChainPart_.empty();

    const fs::path target(path);
    const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::string tmpl = (dir / ("." + target.filename().string() + ".XXXXXX")).string();
    const int fd = mkstemp(tmpl.data());
    if (fd < 0) fail(std::strerror(errno));
    ::close(fd);
    const std::string tmp = tmpl;
    auto cleanFail = [&](const std::string& why) {
        ::unlink(tmp.c_str());
        fail(why);
    };

    int zerr = 0;
    zip_t* out = zip_open(tmp.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &zerr);
    if (!out) {
        zip_error_t e;
        zip_error_init_with_code(&e, zerr);
        const std::string why = zip_error_strerror(&e);
        zip_error_fini(&e);
        cleanFail(why);
    }
    std::vector<std::string> keep;  // buffers that must live until zip_close
    keep.reserve(entries_.size() + 2);
    std::string error;
    auto addBuffer = [&](const std::string& name, std::string data) {
        keep.push_back(std::move(data));
        zip_source_t* src = zip_source_buffer(out, keep.back().data(), keep.back().size(), 0);
        const zip_int64_t idx = src ? zip_file_add(out, name.c_str(), src, ZIP_FL_ENC_UTF_8) : -1;
        if (idx < 0) {
            if (src) zip_source_free(src);
            error = zip_strerror(out);
            return;
        }
        zip_set_file_compression(out, static_cast<zip_uint64_t>(idx), ZIP_CM_DEFLATE, 1);
    };

    std::set<std::string> written;
    for (std::size_t i = 0; i < entries_.size() && error.empty(); ++i) {
        const std::string& name = entries_[i];
        if (dropCalcChain && name == calcChainPart_) continue;
        bool changed = false;
        std::string content = generatedContent(name, changed);
        if (dropCalcChain &&
            (name == "[Content_Types].xml" || name == relsPartFor(workbookPart_))) {
            pugi::xml_document doc;
            parsePart(name, doc);
            pugi::xml_node root = doc.document_element();
            for (pugi::xml_node n = root.first_child(); n;) {
                pugi::xml_node next = n.next_sibling();
                const bool ct =
                    named(n, "Override") &&
                    std::string_view(n.attribute("PartName").value()) == "/" + calcChainPart_;
                const bool rel =
                    named(n, "Relationship") && endsWith(n.attribute("Type").value(), "/calcChain");
                if (ct || rel) root.remove_child(n);
                n = next;
            }
            content = serialize(doc);
            changed = true;
        }
        if (changed) {
            written.insert(name);
            addBuffer(name, std::move(content));
        } else if (!zip_) {
            addBuffer(name, memParts_[name]);
        } else if (!name.empty() && name.back() == '/') {
            if (zip_dir_add(out, name.c_str(), ZIP_FL_ENC_UTF_8) < 0) error = zip_strerror(out);
        } else {
            // Copied as stored, without decompressing.
            zip_source_t* src = zip_source_zip(out, zip_, i, 0, 0, -1);
            if (!src || zip_file_add(out, name.c_str(), src, ZIP_FL_ENC_RAW) < 0) {
                if (src) zip_source_free(src);
                error = zip_strerror(out);
            }
        }
    }
    // Every changed part must have found its entry, or changes would be lost.
    for (auto& sp : sheets_)
        if (sp->dirty && !written.count(sp->part)) error = sp->part;
    if ((workbookDirty_ && !written.count(workbookPart_)) ||
        (sstDirty_ && !written.count(sstPart_)))
        error = "workbook";
    if (!error.empty()) {
        zip_discard(out);
        cleanFail(error);
    }
    if (zip_close(out) != 0) {
        error = zip_strerror(out);
        zip_discard(out);
        cleanFail(error);
    }

    // The new file gets the rights of the file it replaces (or the usual ones).
    struct stat st;
    mode_t mode;
    if (::stat(path.c_str(), &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    ::chmod(tmp.c_str(), mode);
    const int sync = ::open(tmp.c_str(), O_RDONLY);
    if (sync < 0 || ::fsync(sync) != 0) {
        const std::string why = std::strerror(errno);
        if (sync >= 0) ::close(sync);
        cleanFail(why);
    }
    ::close(sync);
    if (::rename(tmp.c_str(), path.c_str()) != 0) cleanFail(std::strerror(errno));
    for (auto& sp : sheets_) sp->dirty = sp->formulaRemoved = false;
    workbookDirty_ = sstDirty_ = false;
}

std::string xmlHead() { return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"; }

}  // namespace

std::unique_ptr<Book> openXlsx(const std::string& path, bool forUpdate) {
    (void)forUpdate;
    int zerr = 0;
    zip_t* zip = zip_open(path.c_str(), ZIP_RDONLY, &zerr);
    if (!zip) {
        if (zerr == ZIP_ER_OPEN || zerr == ZIP_ER_READ || zerr == ZIP_ER_MEMORY)
            raise(kErrCannotOpen, "ファイル " + inQuotes(path) + " を開けません。");
        raiseNotWorkbook(path);
    }
    auto book = std::make_unique<XlsxBook>(path, zip);
    book->load();
    return book;
}

std::unique_ptr<Book> createXlsx(const std::string& path) {
    const std::string main = kMainNs, rel = kRelNs;
    const std::string ct = "application/vnd.openxmlformats-officedocument.spreadsheetml.";
    const std::string rt = rel + "/";
    std::vector<std::pair<std::string, std::string>> parts = {
        {"[Content_Types].xml",
         xmlHead() +
             "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
             "<Default Extension=\"rels\" "
             "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
             "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
             "<Override PartName=\"/xl/workbook.xml\" ContentType=\"" +
             ct +
             "sheet.main+xml\"/>"
             "<Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"" +
             ct +
             "worksheet+xml\"/>"
             "<Override PartName=\"/xl/styles.xml\" ContentType=\"" +
             ct +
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
        {"xl/workbook.xml",
         xmlHead() + "<workbook xmlns=\"" + main + "\" xmlns:r=\"" + rel +
             "\">"
             "<bookViews><workbookView/></bookViews>"
             "<sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels",
         xmlHead() +
             "<Relationships "
             "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
             "<Relationship Id=\"rId1\" Type=\"" +
             rt +
             "worksheet\" Target=\"worksheets/sheet1.xml\"/>"
             "<Relationship Id=\"rId2\" Type=\"" +
             rt +
             "styles\" Target=\"styles.xml\"/>"
             "<Relationship Id=\"rId3\" Type=\"" +
             rt +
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
        {"xl/worksheets/sheet1.xml", xmlHead() + "<worksheet xmlns=\"" + main + "\" xmlns:r=\"" +
                                         rel +
                                         "\">"
                                         "<dimension ref=\"A1\"/><sheetData/></worksheet>"},
        {"xl/sharedStrings.xml",
         xmlHead() + "<sst xmlns=\"" + main + "\" count=\"0\" uniqueCount=\"0\"/>"},
    };
    auto book = std::make_unique<XlsxBook>(path, nullptr);
    book->setMemoryPackage(std::move(parts));
    book->load();
    return book;
}

}  // namespace orvx::platform::workbook
