#include "sending/sent_flag.h"

#include <chrono>
#include <cstdio>

#include "base/paths.h"
#include "base/text.h"
#include "platform/jcode/jcode.h"
#include "platform/workbook/workbook.h"
#include "sending/data_source.h"
#include "sending/send_errors.h"
#include "sending/send_folder.h"
#include "core/condition.h"

namespace orvx::sending {

namespace db = platform::db;

std::optional<int> yesNoValue(const std::string& text) {
    const std::string v = asciiLower(text);
    if (v == "yes" || v == "true" || v == "on") return 1;
    if (v == "no" || v == "false" || v == "off" || v.empty()) return 0;
    return std::nullopt;
}

std::string sentDate(const std::string& value, Clock& clock) {
    const auto day = core::keywordDate(value, clock);
    if (!day) return value;
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04d/%02u/%02u", static_cast<int>(day->year()),
                  static_cast<unsigned>(day->month()), static_cast<unsigned>(day->day()));
    return buf;
}

std::optional<std::vector<std::string>> SentDefinitions::fieldsOf(const std::string& defPath,
                                                                  const std::string& mailName) {
    if (loadedPath_ != defPath) {
        // The file does not change while the session holds the send folder.
        lines_.clear();
        std::string bytes;
        // A source without keys (a view, a table without a primary key)
        // leaves no file: no mail has a line.
        if (!readFileBytes(defPath, bytes) && F_FileExists(defPath))
            throw Error(kErrSentMark, defPath + " を読めません。");
        const std::string text = jcode::sanitizeUtf8(bytes);
        for (std::size_t pos = 0; pos < text.size();) {
            std::size_t end = text.find("\r\n", pos);
            if (end == std::string::npos) end = text.size();
            std::vector<std::string> fields;
            for (std::size_t f = pos;;) {
                const std::size_t tab = text.find('\t', f);
                const std::size_t stop = tab == std::string::npos || tab > end ? end : tab;
                fields.push_back(unescapeField(std::string_view(text).substr(f, stop - f)));
                if (stop == end) break;
                f = stop + 1;
            }
            const std::string name = fields.front();
            fields.erase(fields.begin());
            lines_.emplace(name, std::move(fields));  // the first line of a name counts
            pos = end + 2;
        }
        loadedPath_ = defPath;
    }
    const auto it = lines_.find(mailName);
    if (it == lines_.end()) return std::nullopt;
    return it->second;
}

// ---- table sources ------------------------------------------------------------------

namespace {

// A key value bound as its field type compares: text as text, a date in the
// stored form, numbers as numbers.
db::Value keyValue(int type, const std::string& value) {
    if (type == db::kTypeText || type == db::kTypeMemo) return db::Value(value);
    if (type == db::kTypeDate) {
        const auto stored = db::storedDate(value);
        if (!stored) throw Error(kErrSentMark, "日付のキー(" + value + ")が正しくありません。");
        return db::Value(*stored);
    }
    char* end = nullptr;
    const std::string t = trimBlanks(value);
    const double d = std::strtod(t.c_str(), &end);
    if (!t.empty() && end == t.c_str() + t.size()) {
        if (d == static_cast<double>(static_cast<std::int64_t>(d)))
            return db::Value(static_cast<std::int64_t>(d));
        return db::Value(d);
    }
    return db::Value(value);
}

// The stored name of a field of the table, or an error naming it.
std::string fieldName(const std::vector<db::FieldInfo>& fields, const std::string& name,
                      const std::string& table) {
    for (const auto& f : fields)
        if (equalsNoCase(f.name, name)) return f.name;
    throw Error(kErrSentMark, "項目(" + name + ")がテーブル(" + table + ")にありません。");
}

}  // namespace

void TableSentMarker::S_SetSentFlag(const std::string& defPath, const std::string& mailName) {
    std::optional<db::Value> value;
    switch (t_.SENT_TYPE) {
        case 1:
            value = db::Value(t_.SENT_VALUE);
            break;
        case 2:
            value = t_.SENT_VALUE.empty() ? db::Value() : db::Value(t_.SENT_VALUE);
            break;
        case 3:
            if (const auto yn = yesNoValue(t_.SENT_VALUE))
                value = db::Value(*yn);
            else
                value = db::Value(t_.SENT_VALUE);
            break;
        case 4:
            value = db::Value(sentDate(t_.SENT_VALUE, clock_));
            break;
        default:
            return;
    }
    // Without a key group there is nothing to find: an update without a key
    // condition is never issued, and the mail stays without its mark.
    const auto line = definitions_.fieldsOf(defPath, mailName);
    if (!line || line->size() < 3)
        throw Error(kErrSentMark, "テーブル(" + t_.SEND_TABLE +
                                      ")に主キーがないため、送信済みの印を書き込めません。");
    const auto table = source_.findTableOrQuery(t_.SEND_TABLE);
    if (!table || !source_.hasTable(*table))
        throw Error(kErrSentMark, "テーブル(" + t_.SEND_TABLE + ")が見つかりませんでした。");
    const auto fields = source_.fields(*table);
    const std::string target = fieldName(fields, t_.SENT_FLD, *table);
    std::string where;
    db::Params params;
    for (std::size_t i = 0; i + 2 < line->size(); i += 3) {
        const std::string name = fieldName(fields, (*line)[i], *table);
        const int type = static_cast<int>(val((*line)[i + 1]));
        if (!where.empty()) where += " AND ";
        params.push_back(keyValue(type, (*line)[i + 2]));
        where += db::quoteIdent(name) + " = ?" + std::to_string(params.size());
    }
    auto rs = source_.openRecordset("SELECT * FROM " + db::quoteIdent(*table) + " WHERE " + where,
                                    params);
    if (rs.eof())
        throw Error(kErrSentMark, "送信したメールのレコードがテーブル(" + *table + ")にありません。");
    for (; !rs.eof(); rs.moveNext()) {
        rs.edit();
        try {
            rs.set(target, *value);
            rs.update();
        } catch (...) {
            rs.cancelUpdate();
            throw;
        }
    }
}

// ---- spreadsheet sources --------------------------------------------------------------

CellMark SheetSentMarker::mark(std::int32_t column, std::int32_t row) {
    CellMark c;
    c.column = column;
    c.row = row;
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
            break;
    }
    return c;
}

void SheetSentMarker::S_SetSentFlag(const std::string& defPath, const std::string& mailName) {
    if (t_.SENT_TYPE < 1 || t_.SENT_TYPE > 4) return;
    const auto line = definitions_.fieldsOf(defPath, mailName);
    if (!line || line->size() < 2)
        throw Error(kErrSentMark, "送信したメールの行が " + std::string(kSrDef) + " にありません。");
    const std::int32_t column = F_ItemColumnNo(t_.SENT_FLD, true, RowValues(1)) - 1;
    const std::int64_t row = static_cast<std::int64_t>(val((*line)[0])) - 1;
    if (column < 0 || row < 0)
        throw Error(kErrSentMark, "送信済みの列(" + t_.SENT_FLD + ")または行が正しくありません。");
    std::vector<CellMark> cells{mark(column, static_cast<std::int32_t>(row))};
    if (t_.TO_DISTINCT != 0) {
        const std::string xlsaddr = F_GetFolderName(defPath) + "/" + std::string(kXlsAddr);
        for (const auto& [address, rows] : readXlsAddr(xlsaddr)) {
            if (!equalsNoCase(address, (*line)[1])) continue;
            for (std::int64_t r : rows)
                if (r >= 1) cells.push_back(mark(column, static_cast<std::int32_t>(r - 1)));
            break;
        }
    }
    journal_.add(cells);
}

// ---- the source of a send ---------------------------------------------------------------

SentMarkSource::SentMarkSource(const TemplateRecord& t, Clock& clock, const SendFolder& folder) {
    if (t.DB_OR_CSV == kSourceTable) {
        db_ = db::Database::open(t.SEND_DATA);
        marker_ = std::make_unique<TableSentMarker>(db_, t, clock);
    } else if (t.DB_OR_CSV == kSourceSheet && !t.SENT_FLD.empty() && t.SENT_TYPE > 0) {
        const std::string path = markJournalPath(folder, t.SEND_DATA);
        applyMarkJournal(path);
        {
            // The marks will be written into this book and sheet.
            platform::workbook::Workbook book;
            book.openForUpdate(t.SEND_DATA);
            book.setCurrentSheet(book.sheetIndex(t.SEND_TABLE));
            book.close(false);
        }
        journal_ = std::make_unique<MarkJournal>(path, t.SEND_DATA, t.SEND_TABLE);
        marker_ = std::make_unique<SheetSentMarker>(*journal_, t, clock);
    }
}

SentMarkSource::~SentMarkSource() = default;

void SentMarkSource::close() {
    marker_.reset();
    if (db_.isOpen()) db_.close();
    if (journal_) {
        journal_->close();
        const std::string path = journal_->path();
        journal_.reset();
        applyMarkJournal(path);
    }
}

}  // namespace orvx::sending
