/*
 * Writes a template's sent mark into its source once the server has accepted a mail.
 * SentDefinitions indexes "srdef.ovd" by recording only where each line starts and how long it is,
 * then reads lines on demand with pread and caches the shared "titles", "rows" and "numbers" lines
 * per file. TableSentMarker writes one row mark per line of the mail through writeRowMark. When
 * the table refuses, it moves the rest of that mail's marks into a journal file. SheetSentMarker
 * turns each line into a CellMark and hands the mail's cells to the MarkJournal. SentMarkSource
 * builds the marker for a session: it first applies the journal an earlier session left, then
 * checks that the table or book can take marks, and close() applies the session's journal and
 * drops marks that were already held.
 */
#include "sending/sent_flag.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <utility>

#include "base/paths.h"
#include "base/text.h"
#include "base/utf8.h"
#include "core/condition.h"
#include "platform/jcode/jcode.h"
#include "platform/workbook/workbook.h"
#include "sending/data_source.h"
#include "sending/mark_placement.h"
#include "sending/send_errors.h"
#include "sending/send_folder.h"

namespace orvx::sending {

namespace db = platform::db;

// Compares after lower-casing, so "TRUE" gives 1 and "" gives 0, while "2" gives std::nullopt;
// callers then fall back to the text itself or to val().
std::optional<int> yesNoValue(const std::string& text) {
    const std::string v = asciiLower(text);
    if (v == "yes" || v == "true" || v == "on") return 1;
    if (v == "no" || v == "false" || v == "off" || v.empty()) return 0;
    return std::nullopt;
}

// A value keywordDate does not recognise comes back unchanged; a keyword becomes a zero-padded
// date, so month 3 and day 5 print as "03" and "05".
std::string sentDate(const std::string& value, Clock& clock) {
    const auto day = core::keywordDate(value, clock);
    if (!day) return value;
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04d/%02u/%02u", static_cast<int>(day->year()),
                  static_cast<unsigned>(day->month()), static_cast<unsigned>(day->day()));
    return buf;
}

SentDefinitions::~SentDefinitions() {
    if (fd_ >= 0) ::close(fd_);
}

// The same path returns at once with the existing index. A new path drops every cached line and
// shared pointer, so nothing from the earlier file is handed out.
void SentDefinitions::load(const std::string& defPath) {
    if (loadedPath_ == defPath) return;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    mails_.clear();
    named_.clear();
    titles_.clear();
    rows_.clear();
    numbered_.reset();
    // A source without keys (a view, a table without a primary key)
    // leaves no file: no mail has a line.
    fd_ = ::open(defPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) {
        // A file that exists but cannot be opened is an error. A missing file is remembered as
        // loaded and empty, so it is not retried.
        if (F_FileExists(defPath)) throw Error(kErrSentMark, defPath + " を読めません。");
        loadedPath_ = defPath;
        return;
    }
    // Where each line lies, by the name it begins with (the name, and of a
    // "rows" line its address's digest, read as the file goes by).
    std::string head;  // the start of the line in hand, up to its second TAB
    // tabs counts the TABs in head; lineAt is the byte offset where the line in hand starts, and
    // offset is the running byte offset in the file.
    int tabs = 0;
    std::uint64_t lineAt = 0, offset = 0;
    // Called with the offset of the '\n' (or the file's end). The span runs from lineAt to that
    // offset and can include a trailing '\r', which lineAt() strips when the line is read. Blank
    // lines get no entry.
    const auto endLine = [&](std::uint64_t end) {
        if (!head.empty() && head.back() == '\r') head.pop_back();
        if (end > lineAt && !head.empty()) {
            const std::size_t tab = head.find('\t');
            const std::string name = unescapeField(head.substr(0, tab));
            const Span span{lineAt, static_cast<std::uint32_t>(end - lineAt)};
            // A positive mail number marks a mail's line; several lines with the same number are
            // all kept.
            if (const std::int64_t n = mailNumber(name); n > 0) {
                mails_.emplace_back(n, span);
            } else if (name == kSrDefRows && tab != std::string::npos) {
                const std::size_t next = head.find('\t', tab + 1);
                const std::string address = head.substr(
                    tab + 1, next == std::string::npos ? std::string::npos : next - tab - 1);
                named_[std::string(kSrDefRows) + "\t" + unescapeField(address)] = span;
            } else {
                // try_emplace keeps the first line of any other repeated name.
                named_.try_emplace(name, span);
            }
        }
        head.clear();
        tabs = 0;
    };
    // Reads in 64 KiB blocks, and head keeps only the bytes up to the second TAB, so a line of
    // megabytes costs no more memory than its first two fields.
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd_, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            throw Error(kErrSentMark, defPath + " を読めません。");
        }
        if (got == 0) break;
        for (ssize_t i = 0; i < got; ++i, ++offset) {
            const char ch = buffer[i];
            if (ch == '\n') {
                endLine(offset);
                lineAt = offset + 1;
                continue;
            }
            // After the second TAB the rest of the line is skipped; head then ends with that TAB,
            // which endLine's second find locates.
            if (tabs == 2) continue;
            head += ch;
            if (ch == '\t') ++tabs;
        }
    }
    // Closes a last line that has no '\n'. After a final '\n', lineAt equals offset and head is
    // empty, so nothing is added.
    endLine(offset);
    // A stable sort keeps the lines of one mail in file order, and sorting lets linesOf find a
    // mail's run by binary search.
    std::stable_sort(mails_.begin(), mails_.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    loadedPath_ = defPath;
}

// pread takes an explicit offset and does not use the descriptor's position. The loop handles
// short reads and retries EINTR, and a zero read (a file shorter than its index) raises
// kErrSentMark. Bytes that are not valid UTF-8 go through sanitizeUtf8.
std::string SentDefinitions::lineAt(const Span& span) const {
    std::string bytes(span.size, '\0');
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::pread(fd_, bytes.data() + done, bytes.size() - done,
                                    static_cast<off_t>(span.at + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) throw Error(kErrSentMark, loadedPath_ + " を読めません。");
        done += static_cast<std::size_t>(got);
    }
    if (!bytes.empty() && bytes.back() == '\r') bytes.pop_back();
    if (isValidUtf8(bytes)) return bytes;
    return jcode::sanitizeUtf8(bytes);
}

std::vector<std::string> SentDefinitions::fieldsAt(const Span& span) const {
    std::vector<std::string> fields = splitFields(lineAt(span));
    // Drops the first field, the line's name.
    fields.erase(fields.begin());
    return fields;
}

// A numbered mail name returns every line of that number in file order; any other name returns at
// most the one line indexed under it.
std::vector<std::vector<std::string>> SentDefinitions::linesOf(const std::string& defPath,
                                                               const std::string& mailName) {
    load(defPath);
    std::vector<std::vector<std::string>> out;
    if (const std::int64_t n = mailNumber(mailName); n > 0) {
        auto it = std::lower_bound(mails_.begin(), mails_.end(), n,
                                   [](const auto& m, std::int64_t k) { return m.first < k; });
        for (; it != mails_.end() && it->first == n; ++it) out.push_back(fieldsAt(it->second));
    } else if (const auto it = named_.find(mailName); it != named_.end()) {
        out.push_back(fieldsAt(it->second));
    }
    return out;
}

std::optional<std::vector<std::string>> SentDefinitions::anyLine(const std::string& defPath) {
    load(defPath);
    // mails_ is sorted, so this is the line of the lowest mail number.
    if (mails_.empty()) return std::nullopt;
    return fieldsAt(mails_.front().second);
}

// The cache entry is inserted before the lookup, so a miss is cached as nullptr too. For example,
// a "titles" line of 5 headers asked for width 8 returns nullptr from then on, while width 3 gives
// the first three headers.
std::shared_ptr<const std::vector<std::string>> SentDefinitions::titles(const std::string& defPath,
                                                                        std::size_t width) {
    load(defPath);
    auto [cut, added] = titles_.try_emplace(width);
    if (!added) return cut->second;
    const auto it = named_.find(std::string(kSrDefTitles));
    if (it == named_.end()) return nullptr;
    std::vector<std::string> headers = fieldsAt(it->second);
    if (headers.size() < width) return nullptr;
    headers.resize(width);
    cut->second = std::make_shared<const std::vector<std::string>>(std::move(headers));
    return cut->second;
}

std::shared_ptr<const RowsThen> SentDefinitions::rowsOf(const std::string& defPath,
                                                        const std::string& address) {
    load(defPath);
    // Lines are looked up by the digest of the address, the same key load() built from the line's
    // second field; misses are cached like titles().
    const std::string key = std::string(kSrDefRows) + "\t" + digestText(addressDigest(address));
    auto [known, added] = rows_.try_emplace(key);
    if (!added) return known->second;
    const auto it = named_.find(key);
    if (it == named_.end()) return nullptr;
    // The line read straight into its rows (the rows of an address of a
    // large send make a line of megabytes), after its name and the
    // address's digest.
    const std::string line = lineAt(it->second);
    const std::size_t name = line.find('\t');
    // A line without a second TAB leaves rows empty, and the id is still derived from those empty
    // rows.
    const std::size_t digest = name == std::string::npos ? name : line.find('\t', name + 1);
    auto r = std::make_shared<RowsThen>();
    // The build's rows count from 1, a mark's from 0.
    if (digest != std::string::npos)
        r->rows = readAddressRows(std::string_view(line).substr(digest + 1), 1);
    r->id = rowsThenId(r->rows);
    known->second = std::move(r);
    return known->second;
}

std::shared_ptr<const NumberedColumns> SentDefinitions::numbered(const std::string& defPath,
                                                                 bool flagged) {
    load(defPath);
    // The optional tells "not read yet" apart from "read, none". After the first call for a file,
    // the cached result is returned whatever flagged is.
    if (numbered_) return *numbered_;
    const auto it = named_.find(std::string(kSrDefNumbers));
    numbered_ = it == named_.end() ? nullptr : readNumberedColumns(fieldsAt(it->second), flagged);
    return *numbered_;
}

// ---- table sources ------------------------------------------------------------------

std::optional<db::Value> tableMarkValue(const TemplateRecord& t, Clock& clock) {
    // Type 1 writes the text as stored, type 2 writes null for empty text, type 3 writes 0 or 1
    // for yes/no words and the text otherwise, and type 4 writes the date text. Any other type
    // writes nothing.
    switch (t.SENT_TYPE) {
        case 1:
            return db::Value(t.SENT_VALUE);
        case 2:
            return t.SENT_VALUE.empty() ? db::Value() : db::Value(t.SENT_VALUE);
        case 3:
            if (const auto yn = yesNoValue(t.SENT_VALUE)) return db::Value(*yn);
            return db::Value(t.SENT_VALUE);
        case 4:
            return db::Value(sentDate(t.SENT_VALUE, clock));
        default:
            return std::nullopt;
    }
}

// Writes every line of the mail. A row that is not found does not stop the others, and the first
// such error is raised after the loop.
void TableSentMarker::S_SetSentFlag(const std::string& defPath, const std::string& mailName) {
    const std::optional<db::Value> value = tableMarkValue(t_, clock_);
    if (!value) return;
    const std::vector<std::vector<std::string>> lines = definitions_.linesOf(defPath, mailName);
    // A mail with no line in "srdef.ovd" cannot be marked at all.
    if (lines.empty())
        throw Error(kErrSentMarkRow,
                    "送信したメールの行が " + std::string(kSrDef) + " にありません。");
    std::optional<Error> rowMissed;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const RowMark mark{t_.SENT_FLD, *value, lines[i]};
        try {
            writeRowMark(source_, t_.SEND_TABLE, mark);
        } catch (const Error& e) {
            if (e.number() == kErrSentMarkRow) {
                if (!rowMissed) rowMissed = e;
                continue;
            }
            // A source that can never take the mark is reported as a lost mark.
            if (e.number() == kErrSentMarkNever)
                throw Error(kErrSentMarkLost, "データベース(" + t_.SEND_DATA +
                                                  ")に送信済みの印を書き込めません。" +
                                                  e.description());
            // The table cannot take marks now (another program's write
            // lock, a write error): the marks of this mail wait in the
            // journal, and the send stops.
            std::string kept;
            int number = kErrSentMark;
            try {
                // Journals from the failing line onward, so that line is included; the lines
                // before it are already in the table.
                for (std::size_t k = i; k < lines.size(); ++k)
                    keepRowMark(journalPath_, t_.SEND_DATA, t_.SEND_TABLE,
                                RowMark{t_.SENT_FLD, *value, lines[k]});
                kept =
                    "\r\n印は " + journalPath_ + " に残し、次の作成または送信の前に書き込みます。";
            } catch (const std::exception& k) {
                kept = "\r\n" + errorInfo(k).description;
                // If even the journal fails, the marks are reported as lost.
                number = kErrSentMarkLost;
            }
            throw Error(number, "データベース(" + t_.SEND_DATA +
                                    ")に送信済みの印を書き込めません。" + e.description() + kept);
        } catch (const std::exception& e) {
            throw Error(kErrSentMarkLost, "データベース(" + t_.SEND_DATA +
                                              ")に送信済みの印を書き込めません。" +
                                              errorInfo(e).description);
        }
    }
    if (rowMissed) throw Error(kErrSentMarkRow, rowMissed->description());
}

// ---- spreadsheet sources --------------------------------------------------------------

CellMark SheetSentMarker::mark(std::int32_t column, std::int32_t row, const std::string& address) {
    CellMark c;
    c.column = column;
    c.row = row;
    c.toColumn = toColumn_;
    c.setAddress(address);
    // Type 2 stores val() of the text as a number. Type 3 stores 0 or 1 for yes/no words and val()
    // otherwise, so "ON" gives 1 and "5" gives 5. Every other type is written as date text.
    switch (t_.SENT_TYPE) {
        case 1:
            c.text = t_.SENT_VALUE;
            break;
        case 2:
            c.number = true;
            c.value = val(t_.SENT_VALUE);
            break;
        case 3:
            c.number = true;
            c.value = yesNoValue(t_.SENT_VALUE).value_or(val(t_.SENT_VALUE));
            break;
        default:
            c.text = sentDate(t_.SENT_VALUE, clock_);
            c.date = true;
            break;
    }
    return c;
}

void SheetSentMarker::S_SetSentFlag(const std::string& defPath, const std::string& mailName) {
    // Types outside 1 to 4 write no cell, which also keeps mark()'s default branch limited to type
    // 4.
    if (t_.SENT_TYPE < 1 || t_.SENT_TYPE > 4) return;
    const auto lines = definitions_.linesOf(defPath, mailName);
    if (lines.empty() || lines.front().empty())
        throw Error(kErrSentMarkRow,
                    "送信したメールの行が " + std::string(kSrDef) + " にありません。");
    const std::int32_t column = sheetMarkColumn(t_);
    // The first field is the row counting from 1, so it must be at least 1 on the first line.
    if (column < 0 || val(lines.front()[0]) < 1)
        throw Error(kErrSentMarkRow,
                    "送信済みの列(" + t_.SENT_FLD + ")または行が正しくありません。");
    // One line per row the mail stands for (with TO_DISTINCT the rows of
    // its address): its row, the address the mail went to and what the
    // build recorded of the row and the sheet (send_folder.h). A line of an
    // earlier build holds the cells and whether the address was on that row
    // only, a digest of the cells in their place, or only the row and the
    // address.
    std::vector<CellMark> cells;
    for (const std::vector<std::string>& l : lines) {
        // "3" becomes row 2 of the CellMark; a line whose row is below 1 is skipped.
        const std::int64_t r = static_cast<std::int64_t>(val(l[0])) - 1;
        if (r < 0) continue;
        CellMark c = mark(column, static_cast<std::int32_t>(r), l.size() >= 2 ? l[1] : "");
        // Layout: l[2] is the version tag, l[3] the one-row flag, l[4] the earlier mark, l[5] the
        // identifying columns, l[6] the keys, l[7] the cell count n, then exactly n cells; for
        // example n = 4 needs 12 fields, and any other count drops the line.
        if (l.size() >= 8 && (l[2] == kDefinitionVersion || l[2] == kDefinitionNumbered ||
                              l[2] == kDefinitionIdentifying)) {
            const std::size_t n = static_cast<std::size_t>(std::max(val(l[7]), 0.0));
            if (l.size() != 8 + n) continue;
            c.version = l[2] == kDefinitionVersion    ? kMarksThisVersion
                        : l[2] == kDefinitionNumbered ? kMarksNumberedVersion
                                                      : kMarksIdentifyingVersion;
            // One build wrote every line, and its "numbers" line in its
            // version's form.
            if (c.version >= kMarksNumberedVersion)
                c.numbered = definitions_.numbered(defPath, c.version == kMarksThisVersion);
            c.oneRow = l[3] == "1" ? 1 : 0;
            c.markWas = l[4];
            c.identifying = readKeyColumns(l[5]);
            c.keys = readKeyColumns(l[6]);
            c.cells.assign(l.begin() + 8, l.end());
            c.titles = definitions_.titles(defPath, n);
            // rowsThen is looked up only when the address was on more than one row.
            if (c.oneRow != 1) c.rowsThen = definitions_.rowsOf(defPath, c.address());
        } else if (l.size() >= 7 && l[2] == "v2") {
            // A line of the key cells' version's build.
            const std::size_t n = static_cast<std::size_t>(std::max(val(l[6]), 0.0));
            // n cells, and whatever follows them goes to setOthers; a line shorter than 7 + n is
            // dropped.
            if (l.size() < 7 + n) continue;
            c.version = kMarksKeyCellsVersion;
            c.oneRow = l[3] == "1" ? 1 : 0;
            c.markWas = l[4];
            c.keys = readKeyColumns(l[5]);
            c.cells.assign(l.begin() + 7, l.begin() + 7 + static_cast<std::ptrdiff_t>(n));
            c.setOthers({l.begin() + 7 + static_cast<std::ptrdiff_t>(n), l.end()});
            c.titles = definitions_.titles(defPath, n);
        } else if (l.size() >= 4) {
            c.oneRow = l[2] == "1" ? 1 : 0;
            c.cells.assign(l.begin() + 3, l.end());
        } else if (l.size() == 3) {
            c.setDigest(l[2]);
        }
        cells.push_back(std::move(c));
    }
    // Only a line holding just the row and the address needs "xlsaddr" for the skipped rows; the
    // first line always has a CellMark here because its row passed the check above.
    if (lines.front().size() < 3 && t_.TO_DISTINCT != 0) {
        const std::vector<CellMark> skipped = skippedRowMarks(defPath, cells.front());
        cells.insert(cells.end(), skipped.begin(), skipped.end());
    }
    journalCells(cells);
}

// "xlsaddr" is read from the folder of "srdef.ovd". Only the first entry whose address matches
// (case ignored) is used, and its rows count from 1.
std::vector<CellMark> SheetSentMarker::skippedRowMarks(const std::string& defPath,
                                                       const CellMark& sent) {
    std::vector<CellMark> out;
    if (sent.address().empty()) return out;
    const std::string xlsaddr = F_GetFolderName(defPath) + "/" + std::string(kXlsAddr);
    for (const auto& [skipped, rows] : readXlsAddr(xlsaddr)) {
        if (!equalsNoCase(skipped, sent.address())) continue;
        for (const std::int64_t r : rows)
            if (r >= 1)
                out.push_back(mark(sent.column, static_cast<std::int32_t>(r - 1), sent.address()));
        break;
    }
    return out;
}

// unjournaled_ is the SentMarkSource's vector, so cells kept there on failure are applied at
// close().
void SheetSentMarker::journalCells(const std::vector<CellMark>& cells) {
    try {
        journal_.add(cells);
    } catch (const std::exception& e) {
        // The journal cannot take them (a full disk): they go into the book
        // with the others at the end of the session, and the send stops.
        unjournaled_.insert(unjournaled_.end(), cells.begin(), cells.end());
        throw Error(kErrSentMark,
                    errorInfo(e).description +
                        "\r\nこのメールの印はセッションの終わりにブックへ直接書き込みます。");
    }
}

// ---- the source of a send ---------------------------------------------------------------

bool bookMayBeUsed(const TemplateRecord& t, Interaction& dialog, const SendPolicy& policy) {
    // With no lock file beside the book, it may be used.
    const std::optional<std::string> lock = officeLockFile(t.SEND_DATA);
    if (!lock) return true;
    // The other program's later save of its copy would undo every mark.
    const std::string text = "ブック(" + t.SEND_DATA + ")は他のプログラムで開かれています。(" +
                             *lock + ")\r\nブックを閉じてから、もう一度行ってください。";
    // The runner only tells and refuses.
    if (!policy.offerToGoOn) {
        dialog.notify(text, policy.windowTitle, Icon::Critical);
        return false;
    }
    // The default answer is No, which is also what a SendDialog that shows nothing answers.
    return dialog.ask(text + "\r\nこのまま続けますか？", policy.windowTitle, Buttons::YesNo, kNo,
                      Icon::Exclamation) == kYes;
}

SentMarkSource::SentMarkSource(const TemplateRecord& t, Clock& clock, const SendFolder& folder) {
    // A mark is wanted only with a field name and a positive SENT_TYPE.
    const bool wanted = !t.SENT_FLD.empty() && t.SENT_TYPE > 0;
    const std::string journal = markJournalPath(folder, t.SEND_DATA);
    if (t.DB_OR_CSV == kSourceTable) {
        // The table's journal is applied before opening, even when no mark is wanted.
        applyMarkJournal(journal);
        db::OpenOptions options;
        options.busyTimeoutMs = kMarkBusyMs;
        db_ = db::Database::open(t.SEND_DATA, options);
        const std::optional<db::Value> value = tableMarkValue(t, clock);
        if (wanted && value) {
            // A trial mark, rolled back: a table that cannot take one says so
            // now, before any mail goes.
            SentDefinitions definitions;
            // Tests with the first mail's line, or with no key fields when there is none.
            // kErrSentMarkRow is accepted below, because the trial only has to show that the lock
            // and field can be used.
            const auto line = definitions.anyLine(folder.file(kSrDef));
            try {
                db::Transaction trial(db_);  // takes the write lock
                writeRowMark(
                    db_, t.SEND_TABLE,
                    RowMark{t.SENT_FLD, *value, line.value_or(std::vector<std::string>{})});
            } catch (const Error& e) {
                if (e.number() == kErrSentMarkNever) throw;
                if (e.number() != kErrSentMarkRow)
                    throw Error(kErrSentMark, "データベース(" + t.SEND_DATA +
                                                  ")に送信済みの印を書き込めません。" +
                                                  e.description());
            }
        }
        // A table source always gets a marker; it writes nothing when tableMarkValue gives no
        // value.
        marker_ = std::make_unique<TableSentMarker>(db_, t, clock, journal);
    } else if (t.DB_OR_CSV == kSourceSheet && wanted) {
        // Marks held there stay until a person mends the book.
        opening_ = applyMarkJournal(journal);
        // Remembered so that close() does not report these cells again.
        held_ = opening_.heldCells();
        try {
            openSheet(t, clock, journal);
        } catch (const std::exception& e) {
            // The marks that ended there are told all the same, once.
            if (opening_.ended.empty()) throw;
            const ErrorInfo info = errorInfo(e);
            throw Error(info.number, opening_.endedText() + "\r\n" + info.description);
        }
    }
}

void SentMarkSource::openSheet(const TemplateRecord& t, Clock& clock, const std::string& journal) {
    // A bad mark column fails before the book is opened.
    if (sheetMarkColumn(t) < 0)
        throw Error(kErrSentMarkNever, "送信済みの列(" + t.SENT_FLD +
                                           ")が正しくないため、送信済みの印を書き込めません。");
    std::int32_t toColumn = -1;
    {
        // The marks will be written into this book and sheet, each onto
        // the row holding its address in the recipient column.
        platform::workbook::Workbook book;
        book.openForUpdate(t.SEND_DATA);
        book.setCurrentSheet(book.sheetIndex(t.SEND_TABLE));
        toColumn =
            F_ItemColumnNo(t.TO_ITEM, true, sheetTitles(book, book.usedRange().lastColumn)) - 1;
        // The book is closed without saving; it was opened only to find the recipient column.
        book.close(false);
    }
    const std::string bookFolder = F_GetFolderName(t.SEND_DATA);
    // An empty folder name means the current directory.
    if (::access(bookFolder.empty() ? "." : bookFolder.c_str(), W_OK) != 0)
        throw Error(kErrSentMark,
                    "ブック(" + t.SEND_DATA +
                        ")のフォルダーに書き込めないため、送信済みの印を書き込めません。");
    // The send folder is held: no build or send of ours saves the book now.
    platform::workbook::removeSaveLeftovers(t.SEND_DATA);
    // The journal starts with the cells held before the session.
    journal_ = std::make_unique<MarkJournal>(journal, t.SEND_DATA, t.SEND_TABLE, held_);
    marker_ = std::make_unique<SheetSentMarker>(*journal_, unjournaled_, t, clock, toColumn);
}

SentMarkSource::~SentMarkSource() = default;

AppliedJournal SentMarkSource::close() {
    // The marker goes first because it refers to the journal and the unjournaled cells.
    marker_.reset();
    if (db_.isOpen()) db_.close();
    // A table source, or a source with no mark, has no journal and nothing to report.
    if (!journal_) return {};
    journal_->close();
    const std::string path = journal_->path();
    journal_.reset();
    // The journal is closed before it is applied, and the unjournaled cells move out, leaving the
    // vector empty.
    AppliedJournal applied = applyMarkJournal(path, std::exchange(unjournaled_, {}));
    // Marks held before this session were reported by the build; only the
    // session's own are news.
    std::erase_if(applied.held, [&](const HeldMark& h) {
        return std::any_of(held_.begin(), held_.end(), [&](const CellMark& c) {
            return c.row == h.cell.row && c.column == h.cell.column &&
                   c.address() == h.cell.address();
        });
    });
    return applied;
}

}  // namespace orvx::sending
