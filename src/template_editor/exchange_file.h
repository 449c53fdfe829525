#pragma once
// The settings exchange file (".ov4"): sorting formats with their items, or
// merge templates, carried from one installation to another as lines of
// comma-separated values in code page 932 with CR LF line ends.
//
//   Orvelle4,4.0.0,2026/01/06 10:12:00         header: signature, version, time
//   TDEF,SIWAKE,D,FMT_NAME,10,ENABLED,2,...     columns and type codes of a table
//   FH,<every SIWAKE column>                    one sorting format
//   FD,<every FIELD column>                     its items, by ORD
//   TD,<every SENDTMPL column>                  one merge template
//
// Values stand by column position in the stored column order of their table
// (the row types' column maps). A value never holds a "," or a CR LF pair:
// "," is written "<!--OVL_COMMA-->" and then CR LF "<!--OVL_CRLF-->";
// nothing else is escaped, so a lone CR or LF is written as it is and the
// reader ends lines only at CR LF.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "base/error.h"
#include "base/text.h"
#include "core/rows.h"
#include "platform/db/database.h"

namespace orvx::template_editor {

// Error numbers of the exchange file.
enum ExchangeError : int {
    kErrExchangeWrite = 34001,      // the file cannot be written
    kErrExchangeRead = 34002,       // the file cannot be read
    kErrExchangeEmpty = 34003,      // the file holds nothing
    kErrExchangeCutShort = 34004,   // the last line lacks its CR LF
    kErrExchangeShortLine = 34005,  // a data line has fewer values than its table has columns
    kErrExchangeNoColumn = 34006,   // the data store lacks a column of the row type
    kErrExchangeNoName = 34007,     // an entry's name (key) is empty
};

inline constexpr char kExchangeSignature[] = "Orvelle4";
inline constexpr char kExchangeExtension[] = ".ov4";
inline constexpr char kExchangeDefaultName[] = "expdata";
inline constexpr char kCommaMark[] = "<!--OVL_COMMA-->";
inline constexpr char kCrLfMark[] = "<!--OVL_CRLF-->";
// The filter of the save and open dialogs.
inline constexpr char kExchangeFilter[] = "ｴｸｽﾎﾟｰﾄﾌｧｲﾙ (*.ov4) |*.ov4|全て (*.*) |*.*";

// The version the header names: major.minor.revision without leading zeros.
struct ProgramVersion {
    int major = 0;
    int minor = 0;
    int revision = 0;
};
// The version of this build (the project version).
ProgramVersion programVersion();

// The default file: "expdata.ov4" in the desktop folder (the home folder
// when there is no desktop folder).
std::string F_DefaultExchangePath();
// A name chosen in the save dialog: ".ov4" is appended unless the name
// already ends with it (compared without case), so "list.txt" becomes
// "list.txt.ov4" and "LIST.OV4" stays.
std::string F_WithExchangeExtension(const std::string& path);

// One value for a data line: "," and then CR LF replaced by their marks.
std::string F_EncodeValue(std::string_view value);
// Decodes every field in place: the CR LF mark first, then the comma mark.
void S_DecodeValues(std::vector<std::string>& fields);

// The header line (without its CR LF).
std::string S_WriteHeader(const ProgramVersion& version, Clock::time_point now);

// The "TDEF" line of a row type's table: every column in the row type's
// order with the name and type code the data store reports for it.
template <class Row>
std::string S_WriteTableDef(platform::db::Database& db) {
    const std::vector<platform::db::FieldInfo> fields = db.fields(std::string(Row::kTable));
    std::string line = "TDEF,";
    line += Row::kTable;
    line += ",D";
    for (const auto& column : Row::kColumns) {
        const platform::db::FieldInfo* found = nullptr;
        for (const auto& f : fields)
            if (equalsNoCase(f.name, column.name)) found = &f;
        if (!found)
            throw Error(kErrExchangeNoColumn, std::string(Row::kTable) + "." +
                                                  std::string(column.name) +
                                                  " がデータベースにありません。");
        line += ',' + found->name + ',' + std::to_string(found->type);
    }
    return line;
}

// A data line: the kind, then every column of the row, encoded.
template <class Row>
std::string dataLine(std::string_view kind, const Row& row) {
    std::string line(kind);
    for (const auto& column : Row::kColumns) {
        line += ',';
        line += F_EncodeValue(core::columnText(row, column));
    }
    return line;
}

// The lines of a file's text, each without its CR LF. Lines end only at
// CR LF. `complete` is false when the text does not end with CR LF (the file
// was cut short); the unfinished rest is then left out of `lines`.
struct ExchangeLines {
    std::vector<std::string> lines;
    bool complete = true;
};
ExchangeLines splitExchangeLines(std::string_view text);

// The fields of one line, split at every "," (there is no quoting). At most
// `maxFields` fields are kept: the rest of the line is left unread, so a
// line with more values than its table has columns costs no more.
std::vector<std::string> splitExchangeFields(std::string_view line,
                                             std::size_t maxFields = std::string_view::npos);

// Writes the lines (UTF-8) as code page 932 text, every line ending with
// CR LF, to a temporary file beside `path` that is renamed over it only when
// complete: a failed write leaves an existing file as it was. Throws
// orvx::Error (kErrExchangeWrite) with a message naming the file.
void writeExchangeFile(const std::string& path, const std::vector<std::string>& lines);

// The whole file as UTF-8 text (read as code page 932); std::nullopt when
// its bytes are not code page 932 text (UTF-8, EUC-JP or bytes code page 932
// does not have), so no entry is taken from a file in another encoding.
// Throws orvx::Error (kErrExchangeRead) when it cannot be read.
std::optional<std::string> readExchangeFile(const std::string& path);

}  // namespace orvx::template_editor
