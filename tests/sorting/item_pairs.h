#pragma once
// An item list as (name, value) pairs, so tests can compare it in one go.
#include <string>
#include <utility>
#include <vector>

#include "sorting/engine.h"

namespace orvx::sorting {

using Items = std::vector<std::pair<std::string, std::string>>;

inline Items itemsOf(const ItemList& list) {
    Items out;
    for (std::size_t i = 0; i < list.size(); ++i) out.emplace_back(list.names[i], list.values[i]);
    return out;
}

}  // namespace orvx::sorting
