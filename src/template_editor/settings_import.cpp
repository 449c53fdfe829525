// The import of a settings exchange file.
#include "template_editor/settings_import.h"

#include <exception>

#include "base/error.h"
#include "base/paths.h"
#include "base/text.h"
#include "core/rows.h"
#include "platform/jcode/jcode.h"
#include "template_editor/exchange_file.h"
#include "template_editor/settings_export.h"

namespace orvx::template_editor {

using core::FieldRow;
using core::SendTmplRow;
using core::SiwakeRow;
using platform::db::Database;
using platform::db::Recordset;
using platform::db::Value;

namespace {

const char kCrLf[] = "\r\n";

// The texts of one kind of entry: sorting formats or merge templates.
struct EntryTexts {
    const char* what;      // the question's opening words
    const char* prompt;    // the input box's prompt
    const char* boxTitle;  // the input box's title
    const char* key;       // the name of the entry's key
};

const EntryTexts kFormatTexts = {"仕訳フォーマット", "新しいフォーマット名を入力して下さい。",
                                 "仕訳フォーマット", "フォーマット名"};
const EntryTexts kTemplateTexts = {"差込ﾃﾝﾌﾟﾚｰﾄ", "新しいテンプレートIDを入力して下さい。",
                                   "差込テンプレート", "テンプレートID"};

// An error of one line: the line number (and the column) put before what
// went wrong, under the same error number.
Error lineError(std::size_t lineNo, const std::exception& e, std::string_view column = {},
                std::size_t position = 0) {
    std::string where = std::to_string(lineNo) + " 行目";
    if (!column.empty())
        where += " " + std::to_string(position) + " 列目（" + std::string(column) + "）";
    const auto* known = dynamic_cast<const Error*>(&e);
    return Error(known ? known->number() : kErrExchangeRead, where + "：" + e.what());
}

// A line already named by its line number passes unchanged.
class LineError : public Error {
  public:
    explicit LineError(Error e) : Error(std::move(e)) {}
};

// What became of the entry of an "FH" line: the "FD" lines that follow are
// ignored (Skipped) or imported.
enum class EntryState { Skipped = 0, Added = 1, Overwritten = 2 };

class ImportRun {
  public:
    ImportRun(Database& db, Interaction& ui, const InputBoxFn& inputBox)
        : db_(db), ui_(ui), inputBox_(inputBox) {}

    void handle(std::size_t lineNo, std::string_view line) {
        try {
            handleLine(lineNo, line);
        } catch (const LineError&) {
            throw;
        } catch (const std::exception& e) {
            throw LineError(lineError(lineNo, e));
        }
    }

  private:
    // The fields of a line of a row type: the kind and one value per column;
    // values past the last column are not kept.
    template <class Row>
    static std::vector<std::string> fieldsOf(std::string_view line) {
        std::vector<std::string> fields = splitExchangeFields(line, Row::kColumns.size() + 1);
        S_DecodeValues(fields);
        return fields;
    }

    void handleLine(std::size_t lineNo, std::string_view line) {
        if (line.empty()) return;
        const std::string_view kind = line.substr(0, line.find(','));
        if (kind == "FH") {
            formatState_ =
                entry<SiwakeRow>(lineNo, fieldsOf<SiwakeRow>(line), kFormatTexts, formatName_);
            // Items left behind under the name give way to the imported ones.
            if (formatState_ != EntryState::Skipped)
                db_.execute("DELETE FROM [FIELD] WHERE [FMT_NAME] = ?1", {formatName_});
        } else if (kind == "FD") {
            if (formatState_ == EntryState::Skipped) return;
            const std::vector<std::string> fields = fieldsOf<FieldRow>(line);
            requireValues<FieldRow>(lineNo, fields);
            Recordset rs = db_.openTable(std::string(FieldRow::kTable));
            rs.addNew();
            setValues<FieldRow>(lineNo, rs, fields, nullptr);
            // The items follow their format, also under a new name.
            rs.set("FMT_NAME", Value(formatName_));
            rs.update();
        } else if (kind == "TD") {
            entry<SendTmplRow>(lineNo, fieldsOf<SendTmplRow>(line), kTemplateTexts, templateId_);
        }
    }

    template <class Row>
    void requireValues(std::size_t lineNo, const std::vector<std::string>& fields) {
        if (fields.size() - 1 < Row::kColumns.size())
            throw LineError(Error(kErrExchangeShortLine,
                                  std::to_string(lineNo) + " 行目の値が足りません。(" +
                                      std::to_string(Row::kColumns.size()) + " 項目必要です)"));
    }

    // Value k of the line goes into column k; the first column takes
    // `firstValue` when one is given. A value the column does not take is
    // reported with its line and column.
    template <class Row>
    void setValues(std::size_t lineNo, Recordset& rs, const std::vector<std::string>& fields,
                   const std::string* firstValue) {
        for (std::size_t k = 0; k < Row::kColumns.size(); ++k) {
            const std::string& v = (k == 0 && firstValue) ? *firstValue : fields[k + 1];
            try {
                rs.set(Row::kColumns[k].name, Value(v));
            } catch (const std::exception& e) {
                throw LineError(lineError(lineNo, e, Row::kColumns[k].name, k + 2));
            }
        }
    }

    template <class Row>
    Recordset lookup(const std::string& name) {
        return db_.openRecordset("SELECT * FROM " + platform::db::quoteIdent(Row::kTable) +
                                     " WHERE " + platform::db::quoteIdent(Row::kColumns[0].name) +
                                     " = ?1",
                                 {name});
    }

    // The stored name of the entry a name stands for: the same name (case
    // ignored, as the key compares), else a stored name that reads as the
    // same once both have gone through code page 932, as every name in an
    // exchange file has (a name of the file, or one the operator typed that
    // would be exported as it). std::nullopt when there is none.
    template <class Row>
    std::optional<std::string> storedName(const std::string& name) {
        const std::string key = platform::db::quoteIdent(Row::kColumns[0].name);
        const std::string foldedName = jcode::throughCp932(name);
        std::optional<std::string> folded;
        for (Recordset rs = db_.openRecordset("SELECT " + key + " AS K FROM " +
                                              platform::db::quoteIdent(Row::kTable));
             !rs.eof(); rs.moveNext()) {
            const std::string stored = rs.text("K");
            if (equalsNoCase(stored, name)) return stored;
            if (!folded && equalsNoCase(jcode::throughCp932(stored), foldedName)) folded = stored;
        }
        return folded;
    }

    // The byte size of the table's key column.
    template <class Row>
    std::int64_t keySize() {
        for (const auto& f : db_.fields(std::string(Row::kTable)))
            if (equalsNoCase(f.name, Row::kColumns[0].name)) return f.size;
        return 0;
    }

    // Adds the entry of a data line, or asks what to do with one that
    // exists: overwrite it, register it under another name, or skip it.
    // `current` becomes the entry's name in the data store.
    template <class Row>
    EntryState entry(std::size_t lineNo, const std::vector<std::string>& fields,
                     const EntryTexts& texts, std::string& current) {
        requireValues<Row>(lineNo, fields);
        if (fields[1].empty())
            throw LineError(Error(kErrExchangeNoName,
                                  std::to_string(lineNo) + " 行目の" + texts.key + "が空です。"));
        const std::optional<std::string> stored = storedName<Row>(fields[1]);
        if (!stored) {
            current = fields[1];
            Recordset added = lookup<Row>(current);
            added.addNew();
            setValues<Row>(lineNo, added, fields, nullptr);
            added.update();
            return EntryState::Added;
        }
        // Overwritten, the entry takes the file's spelling of its name when
        // the two differ only in case; a name that code page 932 changed
        // keeps its stored spelling, which the file could not carry.
        current = equalsNoCase(*stored, fields[1]) ? fields[1] : *stored;
        Recordset found = lookup<Row>(*stored);
        const int answer =
            ui_.ask(std::string(texts.what) + "「" + current +
                        "」が既に登録されています。上書きしますか？" + kCrLf + "はい：上書き" +
                        kCrLf + "いいえ：別名で登録" + kCrLf + "ｷｬﾝｾﾙ：ｽｷｯﾌﾟする",
                    kImportCaption, Buttons::YesNoCancel, kYes, Icon::Question);
        if (answer == kYes) {
            found.edit();
            setValues<Row>(lineNo, found, fields, &current);
            found.update();
            return EntryState::Overwritten;
        }
        if (answer != kNo) return EntryState::Skipped;
        found.close();

        const std::int64_t limit = keySize<Row>();
        for (;;) {
            const std::string name =
                inputBox_ ? inputBox_(texts.prompt, texts.boxTitle).value_or("") : std::string();
            if (name.empty()) {
                if (ui_.ask("ｽｷｯﾌﾟしますか？", kImportCaption, Buttons::YesNo, kYes,
                            Icon::Question) == kYes)
                    return EntryState::Skipped;
                continue;
            }
            // A name the key column cannot hold is asked for again rather
            // than ending the whole import.
            if (limit > 0 && F_LenB(name) > limit) {
                ui_.notify("半角" + std::to_string(limit) + "文字（全角" +
                               std::to_string(limit / 2) + "文字）以内で入力して下さい。",
                           kImportCaption, Icon::Information);
                continue;
            }
            if (storedName<Row>(name)) {
                ui_.notify(name + " は既に登録されています。", kImportCaption, Icon::Information);
                continue;
            }
            Recordset other = lookup<Row>(name);
            other.addNew();
            setValues<Row>(lineNo, other, fields, &name);
            other.update();
            current = name;
            return EntryState::Added;
        }
    }

    Database& db_;
    Interaction& ui_;
    const InputBoxFn& inputBox_;
    EntryState formatState_ = EntryState::Skipped;
    std::string formatName_;
    std::string templateId_;
};

}  // namespace

namespace {

// The header check of a file's text: exactly three fields, the first the
// signature.
bool validHeader(std::string_view text) {
    const std::vector<std::string> fields =
        splitExchangeFields(text.substr(0, text.find(kCrLf)), 4);
    return fields.size() == 3 && fields[0] == kExchangeSignature;
}

// The file's text when it is an exchange file (code page 932 text with a
// valid header); std::nullopt when it is not. Throws when it cannot be read
// or is empty.
std::optional<std::string> exchangeText(const std::string& path) {
    std::optional<std::string> text = readExchangeFile(path);
    if (text && text->empty())
        throw Error(kErrExchangeEmpty, "ファイルにこれ以上データがありません。");
    if (!text || !validHeader(*text)) return std::nullopt;
    return text;
}

}  // namespace

std::uint8_t F_CheckHeader(const std::string& path) { return exchangeText(path) ? 1 : 0; }

std::uint8_t F_ImportFile(Database& db, const std::string& path, Interaction& ui,
                          const InputBoxFn& inputBox) {
    try {
        std::optional<std::string> text = exchangeText(path);
        if (!text) {
            ui.notify("ファイルが異なります。", kImportCaption, Icon::Information);
            return 0;
        }
        const ExchangeLines file = splitExchangeLines(*text);
        text.reset();
        // A file whose last line lost its end was cut short: nothing of it
        // is taken, and nothing is asked.
        if (!file.complete)
            throw Error(kErrExchangeCutShort,
                        "ファイルが途中で終わっています。" + std::string(kCrLf) +
                            "最後の行が不完全なため、取り込みを中止しました。");
        ImportRun run(db, ui, inputBox);
        for (std::size_t i = 0; i < file.lines.size(); ++i) run.handle(i + 1, file.lines[i]);
        return 1;
    } catch (const std::exception& e) {
        ui.notify(e.what(), kImportCaption, Icon::Critical);
        return 0;
    }
}

bool S_ImportCommand(Database& db, const std::string& path, core::ClientHost& host, Interaction& ui,
                     const InputBoxFn& inputBox) {
    // The import writes through the data store's one connection inside a
    // transaction: a receive or sorting run must neither be under way nor
    // start before it ends.
    if (host.mailCheckRunning()) {
        ui.notify(std::string("新着メールをチェック中です。") + kCrLf +
                      "チェックが終了してから実行してください。",
                  kImportCaption, Icon::None);
        return false;
    }
    if (host.jobRunning()) {
        ui.notify(std::string("処理中です。") + kCrLf + "処理が終了してから実行してください。",
                  kImportCaption, Icon::None);
        return false;
    }
    if (!F_FileExists(toSlashes(path))) {
        ui.notify(path + " が見つかりません。", kImportCaption, Icon::Information);
        return false;
    }
    struct BusyFlag {
        core::ClientHost& host;
        explicit BusyFlag(core::ClientHost& h) : host(h) { host.setBackupRunning(true); }
        ~BusyFlag() { host.setBackupRunning(false); }
    } busy(host);
    try {
        platform::db::Transaction transaction(db);
        if (F_ImportFile(db, path, ui, inputBox) != 1) {
            transaction.rollback();
            return false;
        }
        transaction.commit();
        return true;
    } catch (const std::exception& e) {
        // Beginning or committing failed; nothing of the import stays.
        ui.notify(e.what(), kImportCaption, Icon::Critical);
        return false;
    }
}

std::string S_ChooseImportPath(core::FileDialog& dialog, const std::string& currentPath) {
    core::FileDialogRequest request = exchangeDialogRequest(currentPath, "取込");
    request.fileMustExist = true;
    try {
        return dialog.showOpen(request);
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace orvx::template_editor
