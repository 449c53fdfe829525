#pragma once
// UniKart order mails: bracketed item markers with values below, goods as
// comma-separated lines under a fixed header, totals as "[label]amount"
// lines, and a second address block with the same item names as the first.
#include <string>

#include "sorting/engine.h"

namespace orvx::sorting {

// The goods header line of a UniKart mail.
inline constexpr std::string_view kUniKartHeader = "[品番],[品名],[単価],[数量],[小計]";

// Starts the layout: the UniKart cart template replaces the format's own.
void S_UnikartInit(SortingEngine& engine);
// True when the layout is on and the line (with its CR LF) is the goods header.
bool F_IsUnikartHeader(const SortingEngine& engine, const std::string& lineWithBreak);
// Post-processing of one cut body: total lines, then the second address block.
void S_UnikartItems(SortingEngine& engine, ItemList& items);
void S_UnikartTotals(ItemList& items);
void S_UnikartTotalLine(std::size_t index, ItemList& items);
void S_UnikartDelivery(ItemList& items);

}  // namespace orvx::sorting
