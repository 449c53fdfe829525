// The import of a settings exchange file.
#include "template_editor/settings_import.h"

#include <exception>

#include "base/error.h"
#include "base/paths.h"
#include "base/text.h"
#include "core/rows.h"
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
};

const EntryTexts kFormatTexts = {"仕訳フォーマット", "新しいフォーマット名を入力して下さい。",
                                 "仕訳フォーマット"};
const EntryTexts kTemplateTexts = {"差込ﾃﾝﾌﾟﾚｰﾄ", "新しいテンプレートIDを入力して下さい。",
                                   "差込テンプレート"};

// What became of the entry of an "FH" line: the "FD" lines that follow are
// ignored (Skipped) or imported.
enum class EntryState { Skipped = 0, Added = 1, Overwritten = 2 };

class ImportRun {
  public:
    ImportRun(Database& db, Interaction& ui, const InputBoxFn& inputBox)
        : db_(db), ui_(ui), inputBox_(inputBox) {}

    void handle(std::size_t lineNo, std::string_view line) {
        if (line.empty()) return;
        std::vector<std::string> fields = splitExchangeFields(line);
        S_DecodeValues(fields);
        const std::string& kind = fields[0];
        if (kind == "FH") {
            formatState_ = entry<SiwakeRow>(lineNo, fields, kFormatTexts, formatName_);
            // Items left behind under the name give way to the imported ones.
            if (formatState_ != EntryState::Skipped)
                db_.execute("DELETE FROM [FIELD] WHERE [FMT_NAME] = ?1", {formatName_});
        } else if (kind == "FD") {
            if (formatState_ == EntryState::Skipped) return;
            requireValues<FieldRow>(lineNo, fields);
            Recordset rs = db_.openTable(std::string(FieldRow::kTable));
            rs.addNew();
            setValues<FieldRow>(rs, fields, nullptr);
            // The items follow their format, also under a new name.
            rs.set("FMT_NAME", Value(formatName_));
            rs.update();
        } else if (kind == "TD") {
            entry<SendTmplRow>(lineNo, fields, kTemplateTexts, templateId_);
        }
    }

  private:
    template <class Row>
    void requireValues(std::size_t lineNo, const std::vector<std::string>& fields) {
        if (fields.size() - 1 < Row::kColumns.size())
            throw Error(kErrExchangeShortLine, std::to_string(lineNo) + " 行目の値が足りません。(" +
                                                   std::to_string(Row::kColumns.size()) +
                                                   " 項目必要です)");
    }

    // Value k of the line goes into column k; the first column takes
    // `firstValue` when one is given. Values beyond the last column are
    // ignored.
    template <class Row>
    void setValues(Recordset& rs, const std::vector<std::string>& fields,
                   const std::string* firstValue) {
        for (std::size_t k = 0; k < Row::kColumns.size(); ++k) {
            const std::string& v = (k == 0 && firstValue) ? *firstValue : fields[k + 1];
            rs.set(Row::kColumns[k].name, Value(v));
        }
    }

    template <class Row>
    Recordset lookup(const std::string& name) {
        return db_.openRecordset("SELECT * FROM " + platform::db::quoteIdent(Row::kTable) +
                                     " WHERE " + platform::db::quoteIdent(Row::kColumns[0].name) +
                                     " = ?1",
                                 {name});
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
        current = fields[1];
        Recordset found = lookup<Row>(current);
        if (found.eof()) {
            found.addNew();
            setValues<Row>(found, fields, nullptr);
            found.update();
            return EntryState::Added;
        }
        const int answer =
            ui_.ask(std::string(texts.what) + "「" + current +
                        "」が既に登録されています。上書きしますか？" + kCrLf + "はい：上書き" +
                        kCrLf + "いいえ：別名で登録" + kCrLf + "ｷｬﾝｾﾙ：ｽｷｯﾌﾟする",
                    kImportCaption, Buttons::YesNoCancel, kYes, Icon::Question);
        if (answer == kYes) {
            found.edit();
            setValues<Row>(found, fields, nullptr);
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
            Recordset other = lookup<Row>(name);
            if (!other.eof()) {
                ui_.notify(name + " は既に登録されています。", kImportCaption, Icon::Information);
                continue;
            }
            other.addNew();
            setValues<Row>(other, fields, &name);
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

std::uint8_t F_CheckHeader(const std::string& path) {
    const std::string text = readExchangeFile(path);
    if (text.empty()) throw Error(kErrExchangeEmpty, "ファイルにこれ以上データがありません。");
    const std::size_t end = text.find(kCrLf);
    const std::vector<std::string> fields =
        splitExchangeFields(std::string_view(text).substr(0, end));
    return fields.size() == 3 && fields[0] == kExchangeSignature ? 1 : 0;
}

std::uint8_t F_ImportFile(Database& db, const std::string& path, Interaction& ui,
                          const InputBoxFn& inputBox) {
    try {
        if (F_CheckHeader(path) != 1) {
            ui.notify("ファイルが異なります。", kImportCaption, Icon::Information);
            return 0;
        }
        const ExchangeLines file = splitExchangeLines(readExchangeFile(path));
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
