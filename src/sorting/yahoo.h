#pragma once
// Yahoo order mails: a head of "label value" lines, a goods table under a
// "商品名" header and a dash line (columns separated by two blanks, option
// lines below each product), and closing totals lines.
#include <string>
#include <string_view>

#include "sorting/engine.h"

namespace orvx::sorting {

// Cuts a Yahoo body into items (head items, the ten address items, six goods
// items per product, totals). Throws orvx::Error kErrGoodsColumns when a goods line has
// fewer than four columns.
void S_YahooParse(SortingEngine& engine, const std::string& body, ItemList& items);

void S_YahooSplit(const std::string& body, std::string& head, std::string& goods,
                  std::string& totals);
void S_YahooHeadItems(const std::string& head, ItemList& items);
void S_YahooAddress(ItemList& items);
void S_YahooGoods(const SortingEngine& engine, const std::string& goods, ItemList& items);
void S_YahooTotals(const std::string& totals, ItemList& items);
// The trimmed text after the first "=" when it stands at the second
// character or later; otherwise the text unchanged.
std::string F_AfterEqual(std::string_view text);
// "2005年1月2日 9時5分" -> "2005/01/02 09:05:00".
std::string yahooOrderDate(std::string_view value);

}  // namespace orvx::sorting
