// The sorting command's transaction over all formats to run.
#include "sorting/siwake_command.h"

#include <climits>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>

#include "base/fault_point.h"
#include "base/paths.h"
#include "core/pending_outputs.h"
#include "core/schema.h"
#include "core/settings.h"
#include "sorting/siwake_run.h"
#include "sorting/staging.h"

namespace orvx::sorting {

namespace db = platform::db;

namespace {

struct FormatRow {
    FormatRecord fmt;
    std::optional<std::string> dbPathBack;  // expanded path to write back
    std::optional<std::string> csvPathBack;
    // The title-row or append flag is Null: the command ends at this format.
    std::string nullFlag;
    // Its output file is open in an office program and is not to be written:
    // the format does not run.
    bool locked = false;
};

// The file a CSV or workbook format writes into; "" for a table output.
std::string outputFileOf(const FormatRecord& fmt) {
    if (fmt.outputTarget == OutputTarget::CsvFile) return fmt.strCsv_path;
    if (fmt.outputTarget == OutputTarget::Workbook) return fmt.strDb_path;
    return std::string();
}

// A stored path that begins with a setting name between percent signs, in
// its expanded long form (or as expanded when it does not exist yet).
std::optional<std::string> expandedPath(const std::string& stored) {
    if (stored.empty() || stored.front() != '%') return std::nullopt;
    std::string path = core::expandStoredPath(stored);
    if (path.empty()) return std::nullopt;
    return path;
}

// One output database by whatever spelling names it (a "." component, a
// link): the file it really is, or the path as given when it cannot be
// resolved.
std::string realFile(const std::string& path) {
    const std::string real = realPath(path);
    return real.empty() ? path : real;
}

// The data store's page cache is widened for the command: with its default
// of about 2 MB, the pages a large run changes (the marks, the output records
// and their key index) overflow it and are written out and read back again
// before the commit. The main database gets its own size back when the
// command ends; output databases are detached by then.
class WideCache {
  public:
    static constexpr const char* kSize = "-65536";  // KiB: 64 MiB per database
    explicit WideCache(db::Database& database) : db_(database) {
        try {
            old_ = db_.openRecordset("PRAGMA main.cache_size").field(0).text();
            widen("main");
        } catch (const std::exception&) {
            old_.clear();
        }
    }
    ~WideCache() {
        if (old_.empty()) return;
        try {
            db_.execute("PRAGMA main.cache_size = " + std::to_string(std::stoll(old_)));
        } catch (...) {
        }
    }
    WideCache(const WideCache&) = delete;
    WideCache& operator=(const WideCache&) = delete;
    // A database that refuses is left at its size; the command works on.
    void widen(const std::string& schema) {
        try {
            db_.execute("PRAGMA " + db::quoteIdent(schema) + ".cache_size = " + kSize);
        } catch (const std::exception&) {
        }
    }

  private:
    db::Database& db_;
    std::string old_;
};

// Output files with an office program's lock file beside them. Whatever
// the command wrote into such a file, the office program's later save of its
// own copy would remove, while the mails stayed marked sorted: the orders
// would be lost. So the formats writing into it do not run (their mails stay
// unsorted for a later command), unless the person, told so, goes on where
// the policy offers it. One question per file, naming its formats.
void refuseLockedOutputs(std::vector<FormatRow>& formats, const RunDialog& dialog,
                         SortCommandResult& result) {
    std::vector<std::string> order;                           // outputs, first use first
    std::map<std::string, std::vector<FormatRow*>> byOutput;  // real path -> formats
    std::map<std::string, std::string> spelled;               // real path -> path as stored
    for (auto& f : formats) {
        const std::string target = outputFileOf(f.fmt);
        if (target.empty()) continue;
        const std::string key = realFile(target);
        if (!byOutput.count(key)) {
            order.push_back(key);
            spelled[key] = target;
        }
        byOutput[key].push_back(&f);
    }
    for (const std::string& key : order) {
        const std::string& target = spelled[key];
        const std::optional<std::string> lock = orvx::officeLockFile(target);
        if (!lock) continue;
        std::string names;
        for (const FormatRow* f : byOutput[key])
            names += (names.empty() ? "" : "、") + f->fmt.strFmt_name;
        const std::string text = core::outputOpenElsewhereText(target, *lock) +
                                 "\r\nファイルを閉じてから、もう一度仕訳してください。";
        if (dialog.policy.offerToGoOn) {
            // Going on sorts the mails; their orders wait beside the file
            // until it is closed.
            if (dialog.ask(
                    text + "\r\nこのまま仕訳すると、仕訳したメールのデータはファイルを閉じるまで"
                           "作業ファイルに残り、閉じた後に起動または仕訳したときに出力します。"
                           "\r\nこのまま仕訳しますか？",
                    "仕訳", kNo, kNo) == kYes)
                continue;
        } else {
            dialog.notify(text + "\r\nフォーマット(" + names + ")のメールは仕訳していません。",
                          "仕訳", Icon::Critical);
        }
        for (FormatRow* f : byOutput[key]) f->locked = true;
        result.lockedOutputs.push_back(target);
    }
}

}  // namespace

std::string groupedCount(std::int64_t n) {
    std::string digits = std::to_string(n < 0 ? -n : n);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return n < 0 ? "-" + out : out;
}

SortCommandResult runSortingCommand(db::Database& database, Interaction& ui,
                                    const SortPolicy& policy, Clock& clock,
                                    const SortCommandOptions& options) {
    SortCommandResult result;
    RunDialog dialog{ui, policy};
    std::vector<FormatRow> formats;
    std::string current;                         // the format being run, for the error title
    std::map<std::string, std::string> schemas;  // output database path -> schema
    std::map<std::string, std::string> attachFailures;
    // An earlier command's output that its file cannot take now is told
    // once, at the command's start (or when a format of this command comes
    // to a file not told then); it waits, and the command counts as failed.
    bool earlierOutputWaits = false;
    std::set<std::string> toldAtStart;  // the files of the outputs told at the start
    auto tellWaiting = [&](const std::string& text) {
        earlierOutputWaits = true;
        dialog.notify(text, "仕訳", Icon::Critical);
    };
    StagingArea staging(&database, [&](const std::string& target, const std::string& text) {
        if (toldAtStart.count(target))
            earlierOutputWaits = true;
        else
            tellWaiting(text);
    });
    // Each format run: its name, its count and its output file ("" for a
    // table).
    struct Counted {
        std::string format;
        std::int64_t count = 0;
        std::string output;
    };
    std::vector<Counted> counted;
    // Read afresh at the start of every sorting command, once for all its
    // formats.
    const std::string crlfReplace = core::F_GetSetting(
        core::SettingKind::Named, core::kDefaultCrlfReplaceChar, core::kKeyCrlfReplaceChar);
    bool inTransaction = false;

    auto detachAll = [&] {
        for (auto& [path, alias] : schemas)
            if (alias != "main") {
                try {
                    database.detach(alias);
                } catch (...) {
                }
            }
        schemas.clear();
    };

    try {
        std::string where = " WHERE [DB_OR_CSV] IS NOT NULL AND [OVERWRITE] IS NOT NULL";
        db::Params params;
        if (policy.namedFormats) {
            if (policy.formatNames.empty()) return result;
            where += " AND [FMT_NAME] IN (";
            for (std::size_t i = 0; i < policy.formatNames.size(); ++i) {
                where += (i ? ", ?" : "?") + std::to_string(i + 1);
                params.push_back(db::Value(policy.formatNames[i]));
            }
            where += ")";
        } else {
            where += " AND [ENABLED] = 1";
        }
        {
            for (const core::SiwakeRow& row : core::readRows<core::SiwakeRow>(
                     database, "SELECT * FROM [SIWAKE]" + where + " ORDER BY [FMT_NAME]", params))
                formats.push_back({formatRecordOf(row), std::nullopt, std::nullopt, {}});
        }
        if (formats.empty()) return result;
        // The row types read a Null flag as 0, which would take a missing
        // append flag for "replace the file": such a format ends the command.
        for (db::Recordset rs = database.openRecordset(
                 "SELECT [FMT_NAME], [CSV_TOUT] IS NULL, [CSV_APPEND] IS NULL FROM [SIWAKE]" +
                     where + " AND ([CSV_TOUT] IS NULL OR [CSV_APPEND] IS NULL)",
                 params);
             !rs.eof(); rs.moveNext())
            for (auto& f : formats)
                if (f.fmt.strFmt_name == rs.field(0).text())
                    f.nullFlag = rs.field(1).integer() != 0 ? "CSV_TOUT" : "CSV_APPEND";

        if (policy.expandPaths)
            for (auto& f : formats) {
                if (auto p = expandedPath(f.fmt.strDb_path)) {
                    f.fmt.strDb_path = *p;
                    f.dbPathBack = *p;
                }
                if (auto p = expandedPath(f.fmt.strCsv_path)) {
                    f.fmt.strCsv_path = *p;
                    f.csvPathBack = *p;
                }
            }

        // The record of the output files to put in place needs its table
        // (of this version: it is read first).
        core::createPendingOutputTable(database);

        // What earlier commands left waiting goes in first, whether or not
        // this command has mail for those files; what still cannot is told,
        // as at the opening.
        if (!core::completePendingOutputs(database, tellWaiting).empty())
            toldAtStart = core::waitingOutputTargets(database);

        // Asked before the transaction begins, so no question holds it.
        refuseLockedOutputs(formats, dialog, result);

        // An automatic check that is running finishes before the transaction
        // begins, so that no receive writes inside it.
        if (policy.mailCheckRunning)
            while (policy.mailCheckRunning()) ui.pump();

        WideCache cache(database);
        // Output databases join the transaction by being attached before it.
        // Each file is attached once, under its real name, however the
        // formats spell it.
        const std::string mainPath = realFile(database.name());
        for (const auto& f : formats) {
            if (f.fmt.outputTarget != OutputTarget::Table || f.fmt.strDb_path.empty() ||
                !orvx::F_FileExists(f.fmt.strDb_path))
                continue;
            const std::string path = realFile(f.fmt.strDb_path);
            if (schemas.count(path) || attachFailures.count(path)) continue;
            if (path == mainPath) {
                schemas[path] = "main";
                continue;
            }
            try {
                schemas[path] = database.attach(path);
                cache.widen(schemas[path]);
            } catch (const orvx::Error& e) {
                attachFailures[path] = e.description();
            }
        }

        database.beginTrans();
        inTransaction = true;
        result.began = true;

        for (auto& f : formats) {
            if (f.locked) continue;
            current = f.fmt.strFmt_name;
            if (policy.showStatus) ui.status(current + "仕訳中．．．");
            if (!f.nullFlag.empty())
                throw Error(db::kErrTypeConversion,
                            "データ型変換エラーです。(" + f.nullFlag + " が Null です。)");
            if (f.dbPathBack)
                database.execute("UPDATE [SIWAKE] SET [DB_PATH] = ?1 WHERE [FMT_NAME] = ?2",
                                 {db::Value(*f.dbPathBack), db::Value(current)});
            if (f.csvPathBack)
                database.execute("UPDATE [SIWAKE] SET [CSV_PATH] = ?1 WHERE [FMT_NAME] = ?2",
                                 {db::Value(*f.csvPathBack), db::Value(current)});

            SortingEngine engine(f.fmt);
            engine.intExcelVersion = options.excelVersion;
            engine.multiSend = options.multiSend;
            engine.hooks = options.hooks;
            RunContext ctx{database, ui, policy, clock, staging, options.excel, {}, {}};
            ctx.crlfReplace = crlfReplace;
            ctx.rakutenRecords = options.rakutenRecords;
            ctx.outputSchema = [&](const std::string& spelled) -> std::string {
                const std::string path = realFile(spelled);
                auto failed = attachFailures.find(path);
                if (failed != attachFailures.end())
                    throw Error(db::kErrNotDatabase, failed->second);
                auto it = schemas.find(path);
                return it == schemas.end() ? std::string() : it->second;
            };
            S_SiwakeRun(engine, ctx);

            if (engine.bytSiwakeErr == 1) {
                database.rollback();
                inTransaction = false;
                staging.discard();
                detachAll();
                result.failedFormat = current;
                result.failed = true;
                return result;
            }
            result.total += engine.lngSiwakeCount;
            counted.push_back({current, engine.lngSiwakeCount, outputFileOf(f.fmt)});
        }

        // The staged files are on disk and recorded before the commit: from
        // the commit on, they reach their targets even if this process dies.
        staging.prepareCommit(database);
        orvx::faultPoint("sort-before-commit");
        database.commitTrans();
        inTransaction = false;
        result.committed = true;
        orvx::faultPoint("sort-after-commit");
    } catch (const std::exception& e) {
        if (inTransaction) {
            try {
                database.rollback();
            } catch (...) {
            }
        }
        staging.discard();
        detachAll();
        if (policy.commandErrorTitle.empty())
            dialog.notify(errorNumberPrefix(orvx::currentErrorNumber()) + e.what(), current,
                          Icon::Critical);
        else
            dialog.notify(e.what(), policy.commandErrorTitle, Icon::Critical);
        result.failedFormat = current;
        result.failed = true;
        return result;
    }

    // After the commit: the staged output files go in place; one that
    // cannot (its file open in an office program right now, or a failure)
    // waits with its copy, recorded, and is told.
    const std::vector<StagingArea::Unpublished> unpublished = staging.publish(&database);
    result.failed = !unpublished.empty() || !result.lockedOutputs.empty() || earlierOutputWaits;
    detachAll();
    if (policy.showStatus) ui.status("");
    for (const auto& u : unpublished) {
        result.unpublished.push_back(u.target);
        dialog.notify(u.text, "仕訳", Icon::Critical);
    }
    // A format whose file has orders waiting for it (this command's or an
    // earlier one's) says so beside its count: they are sorted, not in the
    // file yet.
    const std::set<std::string> waiting = core::waitingOutputTargets(database);
    for (const Counted& c : counted)
        result.resultText +=
            c.format + "  " + groupedCount(c.count) + "件" +
            (!c.output.empty() && waiting.count(sameOutputFile(c.output)) ? "(出力待ち)" : "") +
            "\r\n";
    if (policy.showSummary)
        dialog.notify(result.resultText + "\r\nを仕訳しました。", policy.summaryTitle,
                      Icon::Information);
    return result;
}

}  // namespace orvx::sorting
