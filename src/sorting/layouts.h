#pragma once
// Installs the cart matcher, the shop layouts and the free layout
// into an engine's hooks. Every engine that sorts mail (the sorting run, the
// format editor's sample parsing) calls this once after creating the engine.
#include "sorting/engine.h"

namespace orvx::sorting {

LayoutHooks layoutHooks();
inline void installLayoutHooks(SortingEngine& engine) { engine.hooks = layoutHooks(); }

// The free layout's reading of one body: sections, field list and
// values, as the record writers run it for every mail.
void readFreeBody(SortingEngine& engine, const std::string& body, std::vector<FreeField>& fields);

}  // namespace orvx::sorting
