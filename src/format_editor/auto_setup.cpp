// Automatic item setup from a sample body.
#include "format_editor/auto_setup.h"

#include <algorithm>

#include "base/text.h"
#include "core/rows.h"
#include "platform/jcode/mime_text.h"
#include "core/condition.h"
#include "sorting/kart_item.h"
#include "sorting/layouts.h"

namespace orvx::format_editor {

namespace db = platform::db;

namespace {

// "YYYY-MM-DD HH:MM:SS" as "YYYY/MM/DD HH:MM:SS".
std::string slashDate(std::string stored) {
    // Only the first ten characters, the date part, are scanned, so a '-' in the time or any later
    // text stays; a shorter text is converted as far as it goes.
    for (std::size_t i = 0; i < stored.size() && i < 10; ++i)
        if (stored[i] == '-') stored[i] = '/';
    return stored;
}

// Each name is looked up in the list as it stands at that moment, so a name already present keeps
// its place and value, and a name repeated in `names` is added only once.
void appendMissing(sorting::ItemList& items, std::initializer_list<std::string_view> names) {
    for (std::string_view n : names)
        if (orvx::F_FindInArray(items.names, n) < 0) items.add(std::string(n), "");
}

// A row that carries only the name, with its other fields empty, zero and false.
GridRow textRow(std::string name) { return GridRow{std::move(name), "", 0, false, ""}; }

}  // namespace

std::vector<PickerMail> pickerMails(db::Database& database, const ConditionValues& page,
                                    Clock& clock) {
    // The three conditions are chained: each F_MakeCondition call receives the condition built so
    // far and returns it combined with one more column. Indices 0, 1 and 2 of page.cond and
    // page.ope pair with FROM_NAME, TO_NAME and SUBJECT.
    core::Condition cond;
    const char* columns[] = {"FROM_NAME", "TO_NAME", "SUBJECT"};
    for (int i = 0; i < 3; ++i)
        cond = core::F_MakeCondition(columns[i], page.cond[i], page.ope[i], cond, 0, clock);
    std::string sql =
        "SELECT \"RECV_DATE\", \"FROM_NAME\", \"TO_NAME\", \"SUBJECT\", \"MESS_ID\" FROM "
        "\"MAILDATA\"";
    // With no condition set, every stored mail is listed.
    if (!cond.empty()) sql += " WHERE " + cond.sql;
    std::vector<PickerMail> mails;
    for (db::Recordset rs = database.openRecordset(sql, cond.params); !rs.eof(); rs.moveNext()) {
        const core::MailDataRow row = core::readRow<core::MailDataRow>(rs);
        PickerMail m;
        m.recvDate = row.RECV_DATE;
        // The stored RECV_DATE is kept unchanged for pickedBody; only this copy gets slashes.
        m.sentDate = slashDate(m.recvDate);
        m.fromName = row.FROM_NAME;
        m.toName = row.TO_NAME;
        m.from = jcode::F_GetDisplayName(m.fromName);
        m.to = jcode::F_GetDisplayName(m.toName);
        m.subject = row.SUBJECT;
        m.messId = row.MESS_ID;
        mails.push_back(std::move(m));
    }
    // Newest first, by the text of the date.
    std::stable_sort(mails.begin(), mails.end(), [](const PickerMail& a, const PickerMail& b) {
        // Text order matches time order only because every date has the same zero-padded width.
        // The stable sort keeps mails with equal dates in the order the recordset gave them.
        return a.sentDate > b.sentDate;
    });
    return mails;
}

std::optional<std::string> pickedBody(db::Database& database, const PickerMail& mail) {
    // The mail is found again by its stored FROM_NAME, MESS_ID and RECV_DATE. This is why
    // PickerMail keeps the raw values beside the display ones.
    db::Recordset rs = database.openRecordset(
        "SELECT \"BODY\" FROM \"MAILDATA\" WHERE \"FROM_NAME\" = ?1 AND \"MESS_ID\" = ?2 AND "
        "\"RECV_DATE\" = ?3",
        {mail.fromName, mail.messId, mail.recvDate});
    // No row means the mail was removed after the list was read.
    if (rs.eof()) return std::nullopt;
    // With several matching rows, only the first one's body is returned.
    return rs.text("BODY");
}

void S_RakutenSiwake(sorting::ItemList& items) {
    appendMissing(items, {"郵便番号", "住所", "送付先郵便番号", "送付先住所", "送付先電話番号",
                          "送付先名前", "代引料", "のし", "ポイント利用"});
}

void S_UnikartSiwake(sorting::ItemList& items) {
    appendMissing(items, {"送付先お名前", "送付先郵便番号", "送付先ご住所", "送付先電話番号"});
}

SetupResult S_FieldDisplay(const ConditionValues& page, const std::string& sample) {
    // A fresh engine with the page's settings, in setup mode.
    sorting::SortingEngine engine;
    sorting::installLayoutHooks(engine);
    engine.fmt.strFmt_name = page.fmtName;
    // Kind 0, meaning no output chosen, is treated as a table output so the engine still gets a
    // target.
    engine.fmt.outputTarget = sorting::outputTargetOf(page.kind == 0 ? kTable : page.kind);
    engine.fmt.strKart_item = page.kartItem;
    engine.bytSiwakeErr = 0;
    engine.strKartTemplate = F_KartItem(page.kartItem);
    // Cart mode is on only when the page's template parses.
    engine.bytKartMode = sorting::F_ParseKartItem(engine) ? 1 : 0;
    engine.bytAutoSetting = 1;
    engine.bytMarkerStyle = 0;
    engine.bytSameLine = 0;

    // The page's separator as the sorting run reads it; a literal text stays
    // a separator even when it looks like a code. "なし" leaves none.
    const int mode = page.split.index;
    std::string separator;
    // The special, tab, decode and free modes are encoded and then read back through the engine's
    // marker. A literal is used as typed, so a literal "9" is never turned into the tab code. Mode
    // none leaves the separator empty.
    if (mode != kModeLiteral && mode != kModeNone) {
        engine.fmt.strSplit_char = encodeSplitChar(page.split);
        separator = engine.F_GetSplitMarker();
    } else if (mode == kModeLiteral) {
        separator = page.split.literal;
    }
    // Form-posted bodies are decoded and cut as the sorting run does.
    const bool formData = separator == "Decode";
    const std::string body = formData ? jcode::F_DecodeFormData(sample) : sample;
    engine.fmt.strSplit_char = formData ? std::string("=") : std::move(separator);
    engine.bytYahooSetting = engine.bytYahoo;

    // The sorting run's own choice of parser for the body.
    sorting::ItemList items;
    std::vector<sorting::FreeField> fields;  // the free layout is refused before
    engine.splitBody(body, items, fields);

    // A body the engine flags this way also turns off cart mode, so the placeholder rows below are
    // not added for it.
    if (engine.bytYahoo == 1) {
        engine.bytYahooSetting = 0;
        engine.bytKartMode = 0;
    }
    // The extra names are added only in special mode and only when the parse succeeded. Code 10
    // adds S_RakutenSiwake's names and code 11 adds S_UnikartSiwake's.
    if (mode == kModeSpecial && engine.bytSiwakeErr == 0) {
        if (page.split.code == 10) S_RakutenSiwake(items);
        if (page.split.code == 11) S_UnikartSiwake(items);
    }

    SetupResult result;
    // On a parse error the result stays not found with no rows at all, not even the reserved
    // words.
    if (engine.bytSiwakeErr == 1) return result;
    result.found = true;
    std::vector<GridRow>& rows = result.rows;
    // Mode none gives no item or placeholder rows, only the reserved words.
    if (mode != kModeNone) {
        for (const std::string& name : items.names)
            rows.push_back(name.empty() ? GridRow{} : textRow(name));
        while (!rows.empty() && !rows.back().hasData()) rows.pop_back();
        if (engine.bytKartMode == 1)
            for (const sorting::KartLine& line : engine.udtKartLines)
                for (const std::string& token : line.tokens)
                    if (token.size() >= 4 && token.starts_with("<@") && token.ends_with("@>"))
                        rows.push_back(textRow(token.substr(2, token.size() - 4)));
    }
    // The reserved words keep their rows; what does not fit before them is
    // left out and counted.
    const std::size_t room = kGridRows - std::size(kReservedWords);
    if (rows.size() > room) {
        result.dropped = rows.size() - room;
        rows.resize(room);
    }
    for (std::string_view word : kReservedWords) rows.push_back(textRow(std::string(word)));
    return result;
}

}  // namespace orvx::format_editor
