// Records of a Rakuten mail in an output table: one per delivery block.
#include <cstdlib>

#include "base/interaction.h"
#include "base/text.h"
#include "platform/db/database.h"
#include "platform/jcode/jcode.h"
#include "platform/jcode/mime_text.h"
#include "sorting/file_writer.h"
#include "sorting/mdb_writer.h"
#include "sorting/rakuten.h"
#include "sorting/siwake_run.h"

namespace orvx::sorting {
namespace {

namespace pdb = platform::db;

// Caption of the notices raised here, except those titled by the format name.
constexpr const char* kTitle = "仕訳";

// An error without a message of its own: its number (data-store errors) and
// description with the mail, or the description alone when the policy asks
// for short messages. `number` is 0 for an error that carries none.
void reportError(const RunDialog& ui, int number, const std::string& description,
                 const core::MailDataRow& mail, const std::string& format) {
    // The short form shows the description alone under kTitle. The detailed form adds the number
    // prefix and the mail's details and is titled by the format name.
    if (!ui.policy.detailedErrors) {
        ui.notify(description, kTitle, Icon::Critical);
        return;
    }
    ui.notify(errorNumberPrefix(number) + description + "\r\n" + mailBlock(mail, false), format,
              Icon::Critical);
}

// What became of one delivery block.
enum class BlockEnd { Written, NextBlock, MailFailed };

// Writes one mail's delivery blocks into out. block() adds a record and calls fill, which cuts
// items and calls writeColumn for each column; a duplicate key leads through recordError to
// findByKey and a second fill of the existing row. It keeps only references, so the engine, mail,
// recordset and dialog must outlive it.
class RakutenWriter {
  public:
    RakutenWriter(SortingEngine& e, const core::MailDataRow& m, pdb::Recordset& o,
                  const RunDialog& u)
        : engine(e), mail(m), out(o), ui(u) {}

    // Cuts block body b into items and writes them into the pending record.
    // False: the mail failed while writing an item.
    bool fill(const std::string& body) {
        ItemList items;
        engine.S_SplitSameLine(body, items);
        // A body that yields no items is a separator mismatch, which block() shows by its own
        // text.
        if (items.empty()) throw Error(kErrSeparatorMismatch, kSeparatorMismatchText);
        S_RakutenTaxKind(items);
        // The free fields S_AddReservedItems fills are not used here.
        std::vector<FreeField> unused;
        engine.S_AddReservedItems(mail, items, unused);
        S_AddEmailItem(items, mail);

        for (std::size_t i = 0; i < items.size(); ++i) {
            std::string& name = items.names[i];
            std::string& value = items.values[i];
            std::uint8_t type = 0, multi = 0;
            std::int32_t ord = 0;
            // An item for which F_GetFieldDef returns true is not written. Clearing its name keeps
            // it from counting as an earlier item of the same name below.
            if (engine.F_GetFieldDef(name, type, multi, ord, kNoSection)) {
                name.clear();
                continue;
            }
            // Among items sharing a name, the first with a value wins and later ones are skipped;
            // an earlier empty one does not block a later one.
            bool taken = false;
            for (std::size_t j = 0; j < i && !taken; ++j)
                taken = items.names[j] == name && !items.values[j].empty();
            if (taken) continue;
            // Where multi is 0, only the value's first line is kept.
            if (multi == 0) S_FirstLine(value);
            if (!writeColumn(name, type, value)) return false;
        }
        return true;
    }

    // Writes one column; handles the per-column errors. False: mail failed.
    bool writeColumn(const std::string& column, std::uint8_t type, std::string value) {
        for (;;) {
            try {
                if (type == 1) {
                    out.set(column, pdb::Value(value));
                } else if (type == 2) {
                    // An empty numeric value leaves the column unset rather than storing 0.
                    if (value.empty()) return true;
                    out.set(column, pdb::Value(std::strtod(numberText(value).c_str(), nullptr)));
                } else {
                    // Types other than 1 and 2 are passed over without writing.
                    return true;
                }
                // Key values are read back from the field as stored, so findByKey later seeks a
                // truncated text or the stored number form.
                if (engine.bytHasKey)
                    for (auto& key : engine.strKeys)
                        if (!key.name.empty() && jcode::equalsAsText(key.name, column))
                            key.value = out.field(column).text();
                return true;
            } catch (const orvx::Error& e) {
                if (e.number() == pdb::kErrValueTooLong) {
                    const pdb::TypeInfo info = out.fieldType(column);
                    if (info.type == pdb::kTypeText) {
                        ui.notify(column + "のフィールドに入りきりません。", kTitle,
                                  Icon::Information);
                        // F_LeftB cuts to info.size, the field's size. If the cut changes nothing,
                        // the error is rethrown out of fill and reaches block(), which reports it
                        // through recordError.
                        const std::string cut = orvx::F_LeftB(value, info.size);
                        if (cut == value) throw;  // nothing left to cut: give up
                        value = cut;
                        continue;
                    }
                } else if (e.number() == pdb::kErrNoSuchField) {
                    ui.notify("データベースのフィールド名：" + column + " が見つかりません。",
                              kTitle, Icon::Critical);
                    return true;
                }
                // The mail, the column and the value, so the operator can
                // mend that mail.
                ui.notify(storeFailureText(column, e.description(), value, mail), kTitle,
                          Icon::Critical);
                // A too-long value in a field that is not text also ends here.
                return false;
            }
        }
    }

    // Positions on the existing row with the captured key values, which is
    // then edited in place of the new one. A key field without a captured
    // value cannot name a row.
    bool findByKey() {
        // Values are pushed in strKeys order. A type code that isNumericType accepts makes the
        // value a number; the rest stay text.
        pdb::Params key;
        for (const auto& k : engine.strKeys) {
            if (k.name.empty()) continue;
            // An empty captured value ends the search with false, as does a list with no named
            // key.
            if (k.value.empty()) return false;
            if (platform::db::isNumericType(std::atoi(k.typeCode.c_str())))
                key.push_back(pdb::Value(orvx::val(k.value)));
            else
                key.push_back(pdb::Value(k.value));
        }
        return !key.empty() && out.seek(key);
    }

    // Cancels only while a record is being added or edited; errors are swallowed so the failure
    // handling goes on.
    void cancelPending() {
        try {
            if (out.editMode() != 0) out.cancelUpdate();
        } catch (...) {
        }
    }

    // Writes block body b; handles the errors of the record as a whole.
    BlockEnd block(const std::string& body, int b) {
        try {
            // Key values are captured anew for every record.
            for (auto& key : engine.strKeys) key.value.clear();
            // udtRepeat starts empty for each record.
            engine.udtRepeat.clear();
            out.addNew();
            // S_RakutenAmounts reads intRakutenBlock to choose this block's share of a fee.
            engine.intRakutenBlock = static_cast<std::int16_t>(b);
            if (!fill(body)) return fail();
            // A duplicate or null key raised here is handled in recordError.
            out.update();
            return BlockEnd::Written;
        } catch (const orvx::Error& e) {
            // Every orvx::Error except a separator mismatch goes to recordError, which decides by
            // its number.
            if (e.number() != kErrSeparatorMismatch) return recordError(e, body);
            ui.notify(e.description(), kTitle, Icon::Critical);
            return fail();
        } catch (const std::exception& e) {
            reportError(ui, 0, e.what(), mail, engine.fmt.strFmt_name);
            return fail();
        }
    }

    BlockEnd recordError(const orvx::Error& e, const std::string& body) {
        const std::string number = std::to_string(e.number());
        if (e.number() == pdb::kErrDuplicateKey) {
            // Overwrite with a key: the new record is dropped, the existing one is found by the
            // values captured in the first fill, and the same body is filled into it.
            if (engine.fmt.bytOverWrite == 1 && engine.bytHasKey) {
                cancelPending();
                if (!findByKey()) {
                    if (ui.policy.overwriteNotices)
                        ui.notify(number + " 上書きできませんでした。\r\n", engine.fmt.strFmt_name,
                                  Icon::Critical);
                    return fail();
                }
                // The existing record takes the place of the new one.
                try {
                    engine.udtRepeat.clear();
                    out.edit();
                    // The second fill captures the key values again.
                    if (!fill(body)) return fail();
                    out.update();
                    return BlockEnd::Written;
                } catch (const orvx::Error& again) {
                    // A separator mismatch ends the mail here without a notice.
                    if (again.number() != kErrSeparatorMismatch)
                        reportError(ui, again.number(), again.what(), mail, engine.fmt.strFmt_name);
                    return fail();
                } catch (const std::exception& again) {
                    reportError(ui, 0, again.what(), mail, engine.fmt.strFmt_name);
                    return fail();
                }
            }
            // Overwrite was asked for but there is no key to find the row by, so the mail fails.
            if (engine.fmt.bytOverWrite == 1) {
                cancelPending();
                if (ui.policy.overwriteNotices)
                    ui.notify(number + " 下記メールが重複していますが上書きできませんでした。\r\n" +
                                  mailBlock(mail, false),
                              engine.fmt.strFmt_name, Icon::Critical);
                return fail();
            }
            // The operator is asked whether to go on; any answer but kYes fails the mail.
            const int answer = ui.ask(
                "ｲﾝﾃﾞｯｸｽ、主ｷｰ、またはﾘﾚｰｼｮﾝで値が重複するためﾃｰﾌﾞﾙへの更新ができません。\r\n"
                "仕訳を続けますか？",
                kTitle, kNo, ui.policy.duplicateKeyAnswer);
            // Yes skips only this block. S_RakutenRecords goes on with the next one and marks the
            // mail failed at the end.
            if (answer == kYes) {
                cancelPending();
                return BlockEnd::NextBlock;
            }
            return fail();
        }
        // A null key value fails the mail with an information notice.
        if (e.number() == pdb::kErrNullKey) {
            ui.notify("INDEX又は主キーにはNULL値を使用できません。\r\n" + mailBlock(mail, false),
                      kTitle, Icon::Information);
            return fail();
        }
        reportError(ui, e.number(), e.what(), mail, engine.fmt.strFmt_name);
        return fail();
    }

    // Every failure path ends here, so no pending record is left open.
    BlockEnd fail() {
        cancelPending();
        return BlockEnd::MailFailed;
    }

    SortingEngine& engine;
    const core::MailDataRow& mail;
    pdb::Recordset& out;
    const RunDialog& ui;
};

}  // namespace

void S_RakutenRecords(SortingEngine& engine, const core::MailDataRow& mail,
                      platform::db::Recordset& out, const std::string& body, const RunDialog& ui) {
    RakutenWriter writer(engine, mail, out, ui);
    std::vector<std::string> bodies;
    try {
        // The list starts again from one empty element, so the blocks of an earlier mail do not
        // carry over.
        engine.strRakutenBlocks.assign(1, "");
        S_RakutenBlocks(engine, body);
        S_RakutenBodies(engine, body, bodies);
    } catch (const std::exception& e) {
        engine.bytSiwakeErr = 1;
        reportError(ui, orvx::currentErrorNumber(), e.what(), mail, engine.fmt.strFmt_name);
        return;
    }
    // Set to 0 before the loop; block() sets it again for each block.
    engine.intRakutenBlock = 0;
    bool failedBlock = false;
    for (std::size_t b = 0; b < bodies.size(); ++b) {
        const BlockEnd end = writer.block(bodies[b], static_cast<int>(b));
        // A failed block stops the mail at once; records of earlier blocks already updated are not
        // undone here.
        if (end == BlockEnd::MailFailed) {
            engine.bytSiwakeErr = 1;
            return;
        }
        if (end == BlockEnd::NextBlock) failedBlock = true;
    }
    // A skipped block leaves the mail failed even though its other blocks were written.
    if (failedBlock) engine.bytSiwakeErr = 1;
    // Without multiSend, the list is emptied once the mail is done.
    if (!engine.multiSend) engine.strRakutenBlocks.clear();
}

}  // namespace orvx::sorting
