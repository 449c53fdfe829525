// The CSV and workbook writer of the sorting run.
#include "sorting/file_writer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "base/text.h"
#include "core/pending_outputs.h"
#include "platform/jcode/jcode.h"
#include "platform/jcode/mime_text.h"
#include "sorting/field_rows.h"

namespace orvx::sorting {

using namespace detail;

namespace {

// "YYYY-MM-DD ..." as "YYYY/MM/DD".
std::string slashDate(std::string_view stored) {
    // Takes at most the first ten bytes, so a time after the date is dropped, and turns each '-'
    // in them into '/'; a shorter stored value is taken whole.
    std::string d(stored.substr(0, 10));
    for (char& c : d)
        if (c == '-') c = '/';
    return d;
}

// A line break inside a cell is a single LF, as spreadsheets keep it.
std::string cellText(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    // A CR is dropped only when an LF follows it, so "a\r\nb" becomes "a\nb", while a lone CR and
    // a lone LF stay.
    for (std::size_t i = 0; i < value.size(); ++i)
        if (!(value[i] == '\r' && i + 1 < value.size() && value[i + 1] == '\n')) out += value[i];
    return out;
}

}  // namespace

// ---- CSV file ----------------------------------------------------------------

CsvFile::~CsvFile() {
    if (file_) std::fclose(file_);
}

void CsvFile::open(const std::string& path, const std::string& shownName, bool startAfresh) {
    // Reopening closes the earlier file first; if that close throws, the new file is not opened.
    if (file_) close();
    path_ = path;
    name_ = shownName.empty() ? path : shownName;
    afresh_ = startAfresh;
    // from_ of -1 marks that beginWriting has not run since this open, so the first append does
    // its one-time work.
    from_ = -1;
    title_ = 0;
    // Read too: the last byte tells whether the last line has its line end.
    file_ = std::fopen(path.c_str(), "a+b");
    if (!file_) throw Error(kErrCsvOpen, name_ + " を開けません。(" + std::strerror(errno) + ")");
    // Full buffering with 64 KiB: lines reach the file only on a flush, on close, or when the
    // buffer fills.
    std::setvbuf(file_, nullptr, _IOFBF, 1 << 16);
}

// Before the first line: the old content goes when the file starts afresh,
// a last line left without its line end gets one (so this run's first line
// never joins it), and the place where this run's lines begin is noted.
void CsvFile::beginWriting() {
    if (!file_) throw Error(kErrCsvNotOpen, "CSVファイルが開かれていません。");
    // Runs once per open: after the first line from_ is at least 0, and later appends return here.
    if (from_ >= 0) return;
    const int fd = ::fileno(file_);
    auto failed = [&] {
        return Error(kErrCsvWrite, name_ + " に書き込めません。(" + std::strerror(errno) + ")");
    };
    // The truncation happens at the first line, not in open(), so a run that writes nothing leaves
    // the old content.
    if (afresh_) {
        if (::ftruncate(fd, 0) != 0) throw failed();
        from_ = 0;
        return;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) throw failed();
    char last = 0;
    // pread reads the last byte without moving the stream position; an empty file skips the read.
    if (st.st_size > 0 && ::pread(fd, &last, 1, st.st_size - 1) != 1) throw failed();
    // The view is one byte long when the file has content and empty otherwise, so an empty file
    // passes no byte.
    const std::string_view lineEnd = core::lineEndToAdd(std::string_view(&last, st.st_size > 0));
    if (!lineEnd.empty() && std::fwrite(lineEnd.data(), 1, lineEnd.size(), file_) != lineEnd.size())
        throw failed();
    // This run's lines begin after the old content and any added line end; a 100-byte file given a
    // 2-byte line end gives 102.
    from_ = static_cast<std::int64_t>(st.st_size) + static_cast<std::int64_t>(lineEnd.size());
}

void CsvFile::replaceWith(std::string_view line) {
    if (!file_) throw Error(kErrCsvNotOpen, "CSVファイルが開かれていません。");
    // The flush comes before the truncation so that buffered bytes cannot land after it; append
    // mode then writes from offset 0.
    if (std::fflush(file_) != 0 || ::ftruncate(::fileno(file_), 0) != 0)
        throw Error(kErrCsvWrite, name_ + " に書き込めません。(" + std::strerror(errno) + ")");
    from_ = 0;
    // The title then counts as written by this run: from_ is 0 and title_ holds its byte count, CR
    // LF included.
    title_ = static_cast<std::int64_t>(write(line));
}

void CsvFile::append(std::string_view line) {
    // beginWriting must come before the write, so the truncation or the missing line end lands
    // ahead of this run's first line.
    beginWriting();
    write(line);
}

std::size_t CsvFile::write(std::string_view line) {
    if (!file_) throw Error(kErrCsvNotOpen, "CSVファイルが開かれていません。");
    // The text is converted to code page 932 before counting, so the returned size is the bytes in
    // the file.
    std::string bytes = jcode::utf8ToCp932(line);
    bytes += "\r\n";
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size())
        throw Error(kErrCsvWrite, name_ + " に書き込めません。(" + std::strerror(errno) + ")");
    return bytes.size();
}

void CsvFile::close() {
    if (!file_) return;
    // errno is saved after the flush and before fclose, which could overwrite it, so the message
    // reports the flush's error.
    const bool ok = std::fflush(file_) == 0;
    const int err = errno;
    const bool closed = std::fclose(file_) == 0;
    // file_ is cleared before any throw, so the destructor never closes the same stream twice.
    file_ = nullptr;
    if (!ok || !closed)
        throw Error(kErrCsvWrite, name_ + " に書き込めません。(" + std::strerror(err) + ")");
}

// ---- helpers -----------------------------------------------------------------

std::string F_ReplaceCrlf(std::string_view value, std::string_view replacement) {
    std::string out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        // CR LF counts as one break, and ++i skips its LF. With " " as the replacement,
        // "a\r\nb\nc" becomes "a b c".
        if (value[i] == '\r' && i + 1 < value.size() && value[i + 1] == '\n') {
            out += replacement;
            ++i;
        } else if (value[i] == '\n') {
            out += replacement;
        } else {
            out += value[i];
        }
    }
    return out;
}

std::string numberText(std::string_view value) {
    // The value is narrowed first, then its percent escapes are decoded, then only the numeric
    // characters are kept.
    return orvx::F_NumericOnly(jcode::F_DecodeUrl(jcode::narrow(value)));
}

std::string undecidableMailText(const core::MailDataRow& mail) {
    return "区切り文字が判定できないメール\r\n日付： " + slashDate(mail.RECV_DATE) +
           "\r\n送信者： " + mail.FROM_NAME + "\r\n件名： " + mail.SUBJECT +
           "\r\nがあります。スキップして続行しますか？";
}

bool splitMailBody(SortingEngine& engine, const core::MailDataRow& mail, const std::string& body,
                   ItemList& items, std::vector<FreeField>& fields, const RunDialog& dialog) {
    engine.splitBody(body, items, fields);
    // A bytSiwakeErr of 1 right after splitBody means the separator could not be decided, which is
    // handled in the question branch below.
    if (engine.bytSiwakeErr != 1) {
        // A body that gave no item is not cut the way the format expects;
        // the reserved, defined and composite items would otherwise make an
        // empty record of it.
        if (engine.bytFreeLayout == 0 ? !items.empty() : !fields.empty()) return true;
        dialog.notify(kSeparatorMismatchText, "仕訳", Icon::Critical);
        // The flag makes the caller treat this mail like a failed write.
        engine.bytSiwakeErr = 1;
        return false;
    }
    // Only a kYes answer sets bytSkip. In both cases the result is false, and bytSiwakeErr stays
    // at the 1 that splitBody set.
    if (dialog.ask(undecidableMailText(mail), "仕訳", kYes, dialog.policy.undecidableMailAnswer) ==
        kYes)
        engine.bytSkip = 1;
    return false;
}

void S_CheckCsvEmpty(SortingEngine& engine, const std::string& path) {
    // Starts at "header needed", which stays when the file is missing or holds only empty lines.
    engine.bytNeedHeader = 1;
    std::ifstream in(path, std::ios::binary);
    if (!in) return;
    std::string line;
    while (std::getline(in, line)) {
        // The trailing CR is dropped, so a line that is only CR LF counts as empty.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) {
            engine.bytNeedHeader = 0;
            return;
        }
    }
}

void S_GetOutputColumns(SortingEngine& engine, ItemList& items, std::vector<FreeField>& fields) {
    if (engine.bytFreeLayout == 0) {
        // Only the entries present before this loop are searched, so two FIELD rows with the same
        // name each add an item.
        const std::size_t entry = items.size();
        for (const auto& row : engine.fieldRows) {
            // A row with a Null DB_ITEM_NAME has no output column and adds nothing.
            if (!row.DB_ITEM_NAME) continue;
            const std::string name = row.ITEM_NAME.value_or("");
            bool present = false;
            for (std::size_t i = 0; i < entry && !present; ++i) present = items.names[i] == name;
            if (!present) items.add(name, "");
        }
        return;
    }
    const std::size_t entry = fields.size();
    for (const auto& row : engine.fieldRows) {
        if (!row.DB_ITEM_NAME) continue;
        const std::string name = row.ITEM_NAME.value_or("");
        const std::string section = row.SECTION.value_or("");
        bool present = false;
        for (std::size_t i = 0; i < entry && !present; ++i)
            present = fields[i].ITEM_NAME == name && fields[i].SECTION == section;
        if (present) continue;
        FreeField f;
        f.ITEM_NAME = name;
        f.DB_ITEM_NAME = *row.DB_ITEM_NAME;
        // The column text gives its leading number (Null or empty reads as 0), which is then
        // narrowed to the field's size.
        f.ITEM_TYPE = toByte(numberOf(row.ITEM_TYPE));
        f.MULTILINE = toByte(numberOf(row.MULTILINE));
        f.ORD = toLong(numberOf(row.ORD));
        f.SECTION = section;
        fields.push_back(std::move(f));
    }
}

void S_OrderColumns(const std::vector<std::int32_t>& ords, std::vector<std::int32_t>& positions,
                    std::int32_t& highest) {
    // highest stays -1 when there are no ORDs, so the writer's loops over 1..highest write
    // nothing.
    highest = -1;
    for (std::int32_t o : ords)
        if (o > highest) highest = o;
    // For ords {3,1,5}: highest is 5, size is max(4,6)=6, and positions is [-1,1,-1,0,-1,2]. A
    // duplicate ORD keeps the later index, and a negative ORD claims nothing.
    const std::size_t size =
        std::max<std::size_t>(ords.size() + 1, static_cast<std::size_t>(highest + 1));
    positions.assign(size, -1);
    for (std::size_t i = 0; i < ords.size(); ++i)
        if (ords[i] >= 0)
            positions[static_cast<std::size_t>(ords[i])] = static_cast<std::int32_t>(i);
}

void S_ExpandRepeatColumns(SortingEngine& engine, std::vector<OutputColumn>& columns) {
    const auto& repeat = engine.udtRepeat;
    const std::int32_t r = static_cast<std::int32_t>(repeat.size());
    const std::int32_t n = engine.intRepeatMax;
    // r is the number of repeat columns and n the highest number written.
    if (r == 0 || n <= 0) return;

    auto find = [&](const std::string& name) -> std::int32_t {
        for (std::size_t i = 0; i < columns.size(); ++i)
            if (columns[i].name == name) return static_cast<std::int32_t>(i);
        return -1;
    };

    // Goods lines beyond the number of numbered columns are not written.
    for (const auto& rc : repeat)
        for (std::int32_t k = n + 1; k <= rc.count; ++k) {
            std::int32_t i = find(rc.name + std::to_string(k));
            if (i >= 0) columns[static_cast<std::size_t>(i)].hasColumn = false;
        }

    // Every numbered column up to n gets its place, empty when the mail has
    // fewer goods lines; line k of column j stands R places after line k - 1.
    std::vector<OutputColumn> added;
    for (std::int32_t k = 1; k <= n; ++k)
        for (const auto& rc : repeat) {
            const std::string name = rc.name + std::to_string(k);
            // A numbered column the mail already filled keeps its own value and ORD.
            if (find(name) >= 0) continue;
            const std::int32_t first = find(rc.name + "1");
            // Without a column named name+"1" there is no base ORD, so none of that column's
            // numbers are added.
            if (first < 0) continue;
            OutputColumn c;
            c.name = name;
            c.type = rc.itemType;
            c.multiLine = rc.multiLine;
            // With R=2 and "price1" at ORD 10, "price2" gets ORD 12 and "price3" gets ORD 14.
            c.ord = columns[static_cast<std::size_t>(first)].ord + r * (k - 1);
            c.hasColumn = true;
            added.push_back(std::move(c));
        }
    // New columns are appended only after both loops, so find() during the loops sees only the
    // record's own columns.
    for (auto& c : added) columns.push_back(std::move(c));
}

// ---- the writer ----------------------------------------------------------------

FileRecord S_FileRecord(SortingEngine& engine, ItemList& items, std::vector<FreeField>& fields) {
    FileRecord record;
    std::vector<OutputColumn>& columns = record.columns;
    if (engine.bytFreeLayout == 0) {
        columns.resize(items.size());
        for (std::size_t i = 0; i < items.size(); ++i) {
            OutputColumn& c = columns[i];
            c.name = items.names[i];
            c.value = std::move(items.values[i]);
            // hasColumn is the negation of F_GetFieldDef's result; the same call fills type,
            // multiLine and ord for this name.
            c.hasColumn = !engine.F_GetFieldDef(c.name, c.type, c.multiLine, c.ord, kNoSection);
        }
    } else {
        // In the free layout a field with an empty DB_ITEM_NAME, such as a composite part, claims
        // its ORD position but is not written.
        for (auto& f : fields)
            columns.push_back({f.DB_ITEM_NAME, f.Value, f.ITEM_TYPE, f.MULTILINE, f.ORD,
                               !f.DB_ITEM_NAME.empty()});
    }

    if (engine.intRepeatMax > 0 && !engine.udtRepeat.empty())
        S_ExpandRepeatColumns(engine, columns);

    std::vector<std::int32_t> ords(columns.size());
    for (std::size_t i = 0; i < columns.size(); ++i) ords[i] = columns[i].ord;
    S_OrderColumns(ords, record.positions, record.highest);
    return record;
}

void S_SiwakeFile(SortingEngine& engine, const core::MailDataRow& mail, const std::string& body,
                  FileSink& sink, const RunDialog& dialog) {
    ItemList items;
    std::vector<FreeField> fields;
    try {
        // On false nothing is written; splitMailBody has already set the flags and told the
        // operator.
        if (!splitMailBody(engine, mail, body, items, fields, dialog)) return;
        // Reserved items go in before S_GetOutputColumns, so that pass sees them as present and
        // does not add empty copies.
        engine.S_AddReservedItems(mail, items, fields);
        S_GetOutputColumns(engine, items, fields);
        engine.S_AddCompositeItems(items, fields);

        const FileRecord record = S_FileRecord(engine, items, fields);
        const std::int32_t highest = record.highest;
        auto at = [&](std::int32_t pos) { return record.at(pos); };

        if (engine.fmt.bytCsv_tout == 1) {
            // The title row's cells, one per written column (an empty text
            // where no item claims the position).
            std::vector<std::string> title;
            // Positions count from 1; whatever claims position 0 is never written.
            for (std::int32_t pos = 1; pos <= highest; ++pos) {
                const OutputColumn* c = at(pos);
                // An unclaimed position gives an empty cell, and a switched-off column gives none,
                // so title cells line up with the data fields.
                if (!c || c->hasColumn) title.push_back(c ? c->name : std::string());
            }
            // The title is captured only while the given vector is empty, so it comes from the
            // first mail, needed or not.
            if (sink.titleRow && sink.titleRow->empty()) *sink.titleRow = title;
            if (engine.bytNeedHeader == 1) {
                if (sink.csv) {
                    // replaceWith truncates the file, so the content found there gives way to the
                    // title line alone.
                    sink.csv->replaceWith(core::csvTitleLine(title));
                } else if (sink.excel) {
                    for (std::size_t column = 0; column < title.size(); ++column)
                        if (!title[column].empty())
                            sink.excel->setCellText(static_cast<std::int32_t>(column), 0,
                                                    title[column]);
                    // The title goes to row 0, and the data row index moves down by one.
                    ++engine.lngXlsRow;
                }
                // Clearing the flag keeps later mails of the run from writing the title again.
                engine.fmt.bytCsv_tout = 0;
            }
        }

        if (sink.csv) {
            std::string line;
            for (std::int32_t pos = 1; pos <= highest; ++pos) {
                const OutputColumn* c = at(pos);
                if (!c) {
                    line += ",";
                    continue;
                }
                if (!c->hasColumn) continue;
                std::string v = c->value;
                // Single-line columns keep only their first line; the line-break replacement runs
                // after that cut.
                if (c->multiLine == 0) S_FirstLine(v);
                v = F_ReplaceCrlf(v, engine.strCrlfReplace);
                // Each field starts with ","; type 1 is quoted with doubled quotes, type 2 is the
                // number text, and any other type is empty.
                if (c->type == 1)
                    line += "," + orvx::quoteDoubled(v);
                else if (c->type == 2)
                    line += "," + numberText(v);
                else
                    line += ",";
            }
            // The leading comma is dropped, so ",a,b" is written as "a,b"; a record with no fields
            // gives an empty line.
            sink.csv->append(line.empty() ? line : line.substr(1));
        } else if (sink.excel) {
            // The column index counts unclaimed positions but skips switched-off ones, matching
            // the title's cells.
            std::int32_t column = 0;
            for (std::int32_t pos = 1; pos <= highest; ++pos) {
                const OutputColumn* c = at(pos);
                if (c && !c->hasColumn) continue;
                if (c) {
                    std::string v = c->value;
                    if (c->multiLine == 0) S_FirstLine(v);
                    if (c->type == 1)
                        sink.excel->setCellText(column, engine.lngXlsRow, cellText(v));
                    else if (c->type == 2)
                        sink.excel->setCellNumber(column, engine.lngXlsRow,
                                                  std::strtod(numberText(v).c_str(), nullptr));
                }
                ++column;
            }
        }
    } catch (const std::exception& e) {
        // Any exception from these steps, including write or conversion failures, marks the mail
        // failed and shows its what() text.
        engine.bytSiwakeErr = 1;
        dialog.notify(e.what(), "仕訳", Icon::Critical);
    }
}

}  // namespace orvx::sorting
