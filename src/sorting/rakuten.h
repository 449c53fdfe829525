#pragma once
// Rakuten order mails: "[name]" items with values on the same line, goods
// in cart lines, the orderer and delivery addresses as multi-line sections,
// an amount block after a line of asterisks, and possibly several delivery
// blocks ("[送付先]") that each become a record of an output table.
#include <string>
#include <vector>

#include "sorting/engine.h"
#include "sorting/sort_policy.h"

namespace orvx::sorting {

// Starts the layout; the Rakuten cart template is used when the format has
// none of its own.
void S_RakutenInit(SortingEngine& engine);
// Post-processing of one cut body: addresses and amounts.
void S_RakutenItems(SortingEngine& engine, ItemList& items);
// Orderer and delivery sections. Throws orvx::Error kErrAddressLines for a section of fewer
// than three lines.
void S_RakutenAddress(ItemList& items);
// The amount block (小計, 消費税, 送料, 代引料, ポイント利用, 合計).
void S_RakutenAmounts(SortingEngine& engine, ItemList& items);
// True when lines[index..index+2] begin with 小計, 消費税 and 送料; `index`
// moves on to the last line examined.
bool F_IsAmountLines(const std::vector<std::string>& lines, std::size_t& index);
// Every 消費税区分 item becomes "1" for "税別", else "2".
void S_RakutenTaxKind(ItemList& items);
// Appends "E-mail" with the recipient's bare address when the body gave none.
void S_AddEmailItem(ItemList& items, const core::MailDataRow& mail);
// The delivery blocks of a body into engine.strRakutenBlocks.
void S_RakutenBlocks(SortingEngine& engine, const std::string& body);
// One body per delivery block: the head, the block, the closing part.
void S_RakutenBodies(const SortingEngine& engine, const std::string& body,
                     std::vector<std::string>& bodies);
// A fee divided over `blocks` delivery blocks, for block `block` ("1,000(円)"
// over 3 gives "334" for block 0 and "333" for the others).
std::string divideFee(std::string_view fee, int blocks, int block);

// Writes one record per delivery block of the mail into the output table
// `out` (open on the table). On return engine.bytSiwakeErr is 1 when the mail
// failed; the pending record of a failed block is cancelled.
void S_RakutenRecords(SortingEngine& engine, const core::MailDataRow& mail,
                      platform::db::Recordset& out, const std::string& body, const RunDialog& ui);

}  // namespace orvx::sorting
