#pragma once
// Free layout: items are found by their labels wherever they stand in
// the body. The format's FIELD rows give the labels (ITEM_NAME), optionally
// tied to a section heading line; lines without a label continue the value of
// the item found last; goods lines that fit the cart-line template become
// cart items.
#include <string>
#include <vector>

#include "sorting/engine.h"

namespace orvx::sorting {

// Fills engine.strSections / intSectionCount with the distinct SECTION
// values of the format's FIELD rows.
void S_GetSections(SortingEngine& engine);

// Rebuilds the field list from the format's FIELD rows in ORD order: one
// record per label row and per part of a composite row; repeat rows stay
// out. True when the format has at least one FIELD row.
bool F_GetFreeFields(SortingEngine& engine, std::vector<FreeField>& fields);

// Fills Value and Matched of the field list from the body and appends one
// record per cart value. Sets engine.bytSiwakeErr to 1 when the body gave
// nothing or could not be read.
void S_SplitFree(SortingEngine& engine, std::string& body, std::vector<FreeField>& fields);

}  // namespace orvx::sorting
