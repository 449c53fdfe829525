// The sorting run over one format.
#include "sorting/siwake_run.h"

#include <algorithm>
#include <cstdlib>

#include "base/paths.h"
#include "base/text.h"
#include "base/utf8.h"
#include "platform/jcode/mime_text.h"
#include "core/condition.h"
#include "sorting/mdb_writer.h"
#include "sorting/unsorted_mails.h"

namespace orvx::sorting {

namespace db = platform::db;

namespace {

const std::string kHyphens(35, '-');

std::string stampText(std::string_view stored) {
    std::string s(stored);
    for (std::size_t i = 0; i < s.size() && i < 10; ++i)
        if (s[i] == '-') s[i] = '/';
    return s;
}

// What became of the mail after its record was to be saved.
enum class Outcome { Sorted, Unsorted, Stop };

class Run {
  public:
    Run(SortingEngine& engine, RunContext& ctx)
        : e_(engine), ctx_(ctx), dialog_{ctx.ui, ctx.policy} {}

    void operator()();

  private:
    void tableOutput();
    void fileOutput(bool workbook);
    Outcome afterTableWriter(const core::MailDataRow& mail, const std::string& body, bool rakuten,
                             int depth);
    Outcome saveRecord(const core::MailDataRow& mail, const std::string& body, int depth);
    void markSorted();
    void flushMarks();
    static constexpr std::size_t kMarkBatch = 200;
    db::Params marks_;  // row numbers of mails to mark sorted
    void writeTable(const core::MailDataRow& mail, const std::string& body, bool rakuten);
    // The error handler of the run's own statements; `number` is 0 for an
    // error that carries none.
    void handleError(int number, const std::string& description, const core::MailDataRow* mail);
    void stop();
    std::string prepareBody(const core::MailDataRow& mail) {
        std::string body = mail.BODY;
        if (formData_) body = jcode::F_DecodeFormData(body);
        return body;
    }

    SortingEngine& e_;
    RunContext& ctx_;
    RunDialog dialog_;
    bool formData_ = false;
    UnsortedMails mails_;
    db::Recordset out_;
    bool bookOpen_ = false;
    bool stopped_ = false;
};

void Run::operator()() {
    auto& fmt = e_.fmt;
    if (fmt.outputTarget == OutputTarget::Table && !fmt.strDb_path.empty() &&
        !orvx::F_FileExists(fmt.strDb_path)) {
        dialog_.notify("データベースが見つかりません。仕訳設定を見直してください。", "仕訳",
                       Icon::Information);
        e_.bytSiwakeErr = 1;
        return;
    }
    try {
        loadFieldRows(e_, ctx_.db);
        formData_ = e_.prepareRun(ctx_.crlfReplace);
        core::Condition cond;
        cond = core::F_MakeCondition("FROM_NAME", fmt.strCond_from, fmt.strOpe_from, cond, 0,
                                     ctx_.clock);
        cond =
            core::F_MakeCondition("TO_NAME", fmt.strCond_to, fmt.strOpe_to, cond, 0, ctx_.clock);
        cond = core::F_MakeCondition("SUBJECT", fmt.strCond_subject, fmt.strOpe_subject, cond, 0,
                                     ctx_.clock);
        std::string where = "[JRNL_FLG] = 0";
        if (!cond.empty()) where += " AND " + cond.sql;
        mails_.open(ctx_.db, where, cond.params);
        if (mails_.eof()) {
            mails_.close();
            return;
        }
        e_.lngSiwakeCount = static_cast<std::int32_t>(mails_.recordCount());
        e_.startLayouts();
    } catch (const std::exception& ex) {
        handleError(orvx::currentErrorNumber(), ex.what(), nullptr);
        return;
    }

    switch (fmt.outputTarget) {
        case OutputTarget::Table:
            tableOutput();
            break;
        case OutputTarget::CsvFile:
            fileOutput(false);
            break;
        case OutputTarget::Workbook:
            fileOutput(true);
            break;
        case OutputTarget::Unknown:
            // No output kind the run knows: nothing is written or marked.
            e_.endRun();
            mails_.close();
            dialog_.notify("出力先の種類が正しくありません。仕訳設定を見直してください。", "仕訳",
                           Icon::Critical);
            e_.bytSiwakeErr = 1;
    }
}

// ---- database table ----------------------------------------------------------

void Run::tableOutput() {
    auto& fmt = e_.fmt;
    std::string schema;
    // Opening the output table; the messages are those of opening any table.
    for (;;) {
        try {
            if (ctx_.outputSchema) schema = ctx_.outputSchema(fmt.strDb_path);
            if (schema.empty())
                throw Error(db::kErrFileNotFound,
                            "データベース " + fmt.strDb_path + " が見つかりません。");
            out_ = ctx_.db.openTable(fmt.strTbl_name, schema);
            break;
        } catch (const orvx::Error& ex) {
            if (ex.number() == db::kErrTableLocked &&
                dialog_.ask(fmt.strDb_path + "のテーブルを閉じてください。", "仕訳", kRetry,
                            kCancel, Buttons::RetryCancel) == kRetry)
                continue;
            if (ex.number() == db::kErrTableNotFound)
                dialog_.notify("テーブル([" + fmt.strTbl_name + "])が見つかりませんでした。",
                               "仕訳", Icon::Critical);
            else
                dialog_.notify(ex.description(), "仕訳", Icon::Critical);
            mails_.close();
            e_.bytSiwakeErr = 1;
            return;
        }
    }
    e_.bytHasKey = F_GetPrimaryKey(ctx_.db, schema, fmt.strTbl_name, e_.strKeys) ? 1 : 0;

    core::MailDataRow mail;
    try {
        for (; !mails_.eof(); mails_.moveNext()) {
            mail = core::readRow<core::MailDataRow>(mails_.current());
            const bool rakuten = e_.bytRakuten == 1;
            if (!rakuten) out_.addNew();
            const std::string body = prepareBody(mail);
            e_.beforeMail(formData_);
            writeTable(mail, body, rakuten);
            const Outcome o = afterTableWriter(mail, body, rakuten, 0);
            if (o == Outcome::Stop) break;
            if (o == Outcome::Sorted) markSorted();
        }
        if (!stopped_) flushMarks();
    } catch (const std::exception& ex) {
        handleError(orvx::currentErrorNumber(), ex.what(), &mail);
        return;
    }
    if (stopped_) return;
    out_.close();
    e_.endRun();
    mails_.close();
}

void Run::writeTable(const core::MailDataRow& mail, const std::string& body, bool rakuten) {
    // Key values are captured anew for every record: a value left from an
    // earlier mail must never lead an overwrite to that mail's record.
    for (auto& key : e_.strKeys) key.value.clear();
    if (rakuten && ctx_.rakutenRecords)
        ctx_.rakutenRecords(e_, mail, out_, body, dialog_);
    else
        S_SiwakeMdb(e_, mail, out_, body, dialog_);
}

Outcome Run::afterTableWriter(const core::MailDataRow& mail, const std::string& body, bool rakuten,
                              int depth) {
    if (e_.bytSkip == 1) {
        e_.afterSkippedMail();
        if (out_.editMode() != 0) out_.cancelUpdate();
        return Outcome::Unsorted;
    }
    if (e_.bytSiwakeErr == 1) {
        if (dialog_.ask("スキップしますか？", "仕訳", kYes, ctx_.policy.skipAfterErrorAnswer) ==
            kYes) {
            e_.bytSiwakeErr = 0;
            --e_.lngSiwakeCount;
            if (out_.editMode() != 0) out_.cancelUpdate();
            return Outcome::Sorted;
        }
        return Outcome::Stop;
    }
    if (rakuten && ctx_.rakutenRecords) return Outcome::Sorted;
    return saveRecord(mail, body, depth);
}

Outcome Run::saveRecord(const core::MailDataRow& mail, const std::string& body, int depth) {
    auto& fmt = e_.fmt;
    try {
        out_.update();
        return Outcome::Sorted;
    } catch (const orvx::Error& ex) {
        const int n = ex.number();
        if (n == db::kErrDuplicateKey && fmt.bytOverWrite == 1) {
            out_.cancelUpdate();
            if (e_.bytHasKey == 0) {
                if (ctx_.policy.overwriteNotices)
                    dialog_.notify(std::to_string(n) +
                                       " 下記メールが重複していますが上書きできませんでした。\r\n" +
                                       mailBlock(mail, false),
                                   fmt.strFmt_name, Icon::Critical);
                --e_.lngSiwakeCount;
                return Outcome::Unsorted;
            }
            // The existing record is looked up by its key values, bound as
            // values; a key without a value cannot name a record.
            db::Params key;
            bool complete = depth == 0;
            for (const auto& k : e_.strKeys) {
                if (k.name.empty()) continue;
                if (k.value.empty()) complete = false;
                if (platform::db::isNumericType(std::atoi(k.typeCode.c_str())))
                    key.push_back(db::Value(orvx::val(k.value)));
                else
                    key.push_back(db::Value(k.value));
            }
            if (complete && !key.empty() && out_.seek(key)) {
                out_.edit();
                e_.beforeMail(false);
                if (formData_) e_.fmt.strSplit_char = "=";
                writeTable(mail, body, false);
                return afterTableWriter(mail, body, false, depth + 1);
            }
            if (ctx_.policy.overwriteNotices)
                dialog_.notify(
                    std::to_string(n) + " 上書きできませんでした。\r\n" + mailBlock(mail, false),
                    fmt.strFmt_name, Icon::Critical);
            --e_.lngSiwakeCount;
            return Outcome::Unsorted;
        }
        if (n == db::kErrDuplicateKey || (n == db::kErrNullKey && ctx_.policy.nullKeyQuestion)) {
            const std::string first =
                n == db::kErrDuplicateKey
                    ? "ｲﾝﾃﾞｯｸｽ、主ｷｰ、またはﾘﾚｰｼｮﾝで値が重複するためﾃｰﾌﾞﾙへの更新ができません。"
                    : "INDEX又は主キーにはNULL値を使用できません。";
            if (dialog_.ask(first + "\r\n仕訳を続けますか？\r\n" + mailBlock(mail, true), "仕訳",
                            kNo, ctx_.policy.duplicateKeyAnswer) == kYes) {
                out_.cancelUpdate();
                return Outcome::Sorted;
            }
            stop();
            return Outcome::Stop;
        }
        throw;
    }
}

void Run::markSorted() {
    // The marks are written in batches by the mail's row number; they belong to the
    // same transaction as the output, and the mail list was read when the
    // run began, so the loop sees the same mails either way.
    marks_.push_back(mails_.rowNumber());
    if (marks_.size() >= kMarkBatch) flushMarks();
}

void Run::flushMarks() {
    if (marks_.empty()) return;
    std::string sql = "UPDATE [MAILDATA] SET [JRNL_FLG] = 1 WHERE _rowid_ IN (";
    for (std::size_t i = 0; i < marks_.size(); ++i)
        sql += (i ? ", ?" : "?") + std::to_string(i + 1);
    sql += ")";
    db::Params params;
    params.swap(marks_);
    ctx_.db.execute(sql, params);
}

// ---- CSV file and workbook ------------------------------------------------------

void Run::fileOutput(bool workbook) {
    auto& fmt = e_.fmt;
    const std::string target = workbook ? fmt.strDb_path : fmt.strCsv_path;
    CsvFile csv;
    FileSink sink;
    core::MailDataRow mail;
    bool wrote = false;
    std::string staged;
    std::vector<std::string> titleRow;
    sink.titleRow = &titleRow;
    try {
        // Until the first mail is written, an error (staging the file,
        // opening the book, choosing the sheet) is told with the mail the run
        // stands on, the first one.
        mail = core::readRow<core::MailDataRow>(mails_.current());
        const std::string& path =
            ctx_.staging.stage(target, workbook ? OutputKind::Workbook : OutputKind::Csv);
        staged = path;
        if (workbook)
            e_.bytNeedHeader = ctx_.staging.exists(target) ? 0 : 1;
        else
            S_CheckCsvEmpty(e_, path);
        // Appending off: the file starts afresh with this run's first record,
        // once per command (a file an earlier format of the command wrote is
        // added to), and a run that writes no record leaves it as it was.
        bool afresh = false;
        if (e_.bytNeedHeader == 0 && fmt.bytCsv_append == 0 && !ctx_.staging.written(target)) {
            ctx_.staging.checkReplaceable(target);
            afresh = true;
            e_.bytNeedHeader = 1;
        }
        if (workbook) {
            if (!ctx_.excel) throw Error(kErrNoWorkbook, "Excelファイルへの出力ができません。");
            if (e_.bytNeedHeader == 1) {
                ctx_.excel->create(path, e_.intExcelVersion);
                bookOpen_ = true;
                ctx_.excel->setCurrentSheet(0);
                ctx_.excel->setCurrentSheetName(fmt.strTbl_name);
            } else {
                ctx_.excel->openForUpdate(path);
                bookOpen_ = true;
                ctx_.excel->setCurrentSheet(ctx_.excel->sheetIndex(fmt.strTbl_name));
            }
            e_.lngXlsRow = ctx_.excel->lastUsedRow();
            // A book left empty by an earlier run still needs its header row.
            if (e_.lngXlsRow < 0) e_.bytNeedHeader = 1;
            sink.excel = ctx_.excel;
        } else {
            csv.open(path, target, afresh);
            sink.csv = &csv;
        }
        // Where this run's rows begin in the sheet, and whether a title row
        // comes first.
        core::NewPart bookPart{fmt.strTbl_name,
                               std::max(e_.lngXlsRow, -1) + 1,
                               e_.bytNeedHeader == 1 && fmt.bytCsv_tout == 1 ? 1 : 0,
                               {}};

        for (; !mails_.eof(); mails_.moveNext()) {
            mail = core::readRow<core::MailDataRow>(mails_.current());
            const std::string body = prepareBody(mail);
            e_.beforeMail(formData_);
            S_SiwakeFile(e_, mail, body, sink, dialog_);
            if (e_.bytSkip == 1) {
                e_.afterSkippedMail();
            } else if (e_.bytSiwakeErr == 1) {
                break;
            } else {
                wrote = true;
                markSorted();
            }
        }
        // Past the last mail an error (saving the book) concerns no mail.
        if (mails_.eof()) mail = core::MailDataRow{};

        flushMarks();
        // A run that wrote no record leaves the file as it was.
        if (workbook) {
            bookOpen_ = false;
            if (e_.bytSiwakeErr == 1 || !wrote) {
                ctx_.excel->close(false);
            } else {
                ctx_.excel->close(true);
                bookPart.titleRow = titleRow;
                ctx_.staging.markWritten(target, bookPart);
            }
        } else {
            csv.close();
            if (wrote)
                ctx_.staging.markWritten(target,
                                         {"", csv.writtenFrom(), csv.titleBytes(), titleRow});
        }
    } catch (const std::exception& ex) {
        const core::MailDataRow* in = mail.RECV_DATE.empty() ? nullptr : &mail;
        // The output is written through a work file beside the target; a
        // message names the operator's file, never the work file.
        std::string text = ex.what();
        if (!staged.empty() && staged != target)
            for (std::size_t p = 0; (p = text.find(staged, p)) != std::string::npos;
                 p += target.size())
                text.replace(p, staged.size(), target);
        handleError(orvx::currentErrorNumber(), text, in);
        return;
    }
    e_.endRun();
    mails_.close();
}

// ---- errors -----------------------------------------------------------------------

void Run::handleError(int number, const std::string& description, const core::MailDataRow* mail) {
    if (number == db::kErrNoSuchField) {
        dialog_.notify("データベースのフィールド名が見つかりません。", "仕訳", Icon::Critical);
    } else if (ctx_.policy.detailedErrors) {
        std::string text = errorNumberPrefix(number) + description;
        if (mail) text += "\r\n" + mailBlock(*mail, false);
        dialog_.notify(text, e_.fmt.strFmt_name, Icon::Critical);
    } else {
        dialog_.notify(description, "仕訳", Icon::Critical);
    }
    stop();
}

void Run::stop() {
    if (stopped_) return;
    stopped_ = true;
    e_.endRun();
    if (out_.isOpen()) out_.close();
    if (bookOpen_ && ctx_.excel) {
        bookOpen_ = false;
        try {
            ctx_.excel->close(false);
        } catch (...) {
        }
    }
    if (mails_.isOpen()) mails_.close();
    e_.bytSiwakeErr = 1;
}

}  // namespace

void S_SiwakeRun(SortingEngine& engine, RunContext& ctx) {
    Run run(engine, ctx);
    run();
}

void loadFieldRows(SortingEngine& engine, db::Database& database) {
    // The engine reads the rows together with the way the data store
    // compares their item names and sections, so that every lookup of the
    // run answers as a query on the data store would.
    engine.loadFieldRows(database);
}

std::string F_BodyHead(std::string_view text) {
    std::string body(text);
    if (body.find("\r\n") == std::string::npos) {
        std::string fixed;
        for (char c : body) {
            if (c == '\n') fixed += '\r';
            fixed += c;
        }
        body = std::move(fixed);
    }
    std::size_t breaks = 0, second = std::string::npos, third = std::string::npos;
    for (std::size_t p = body.find("\r\n"); p != std::string::npos; p = body.find("\r\n", p + 2)) {
        ++breaks;
        if (breaks == 2) second = p;
        if (breaks == 3) {
            third = p;
            break;
        }
    }
    if (breaks < 2) {
        std::size_t pos = 0;
        for (int i = 0; i < 25 && pos < body.size(); ++i) orvx::nextCodePoint(body, pos);
        return body.substr(0, pos);
    }
    return body.substr(0, breaks == 2 ? second : third);
}

std::string errorNumberPrefix(int number) {
    return number != 0 ? std::to_string(number) + " " : std::string();
}

std::string storeFailureText(const std::string& column, const std::string& description,
                             const std::string& value, const core::MailDataRow& mail) {
    return "フィールド名：" + column + "  " + description + "\r\n値：" + value + "\r\n" +
           mailBlock(mail, false);
}

std::string mailBlock(const core::MailDataRow& mail, bool withBody) {
    std::string s = kHyphens + "\r\n";
    s += "日時：" + stampText(mail.RECV_DATE) + "\r\n";
    s += "送信者：" + mail.FROM_NAME + "\r\n";
    s += "あて先：" + mail.TO_NAME + "\r\n";
    s += "件名：" + mail.SUBJECT + "\r\n";
    if (withBody) s += "\r\n" + F_BodyHead(mail.BODY) + "\r\n";
    s += kHyphens;
    return s;
}

}  // namespace orvx::sorting
