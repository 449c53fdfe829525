// The hooks through which the parsers reach the cart matcher and the layouts.
#include "sorting/layouts.h"

#include "sorting/free_layout.h"
#include "sorting/kart_item.h"
#include "sorting/rakuten.h"
#include "sorting/unikart.h"
#include "sorting/yahoo.h"

namespace orvx::sorting {

// Reads in a fixed order: the sections, then the free field list, then the values from a copy of
// the body. The copy lets S_SplitFree change its text while the caller's body stays as it was.
void readFreeBody(SortingEngine& engine, const std::string& body, std::vector<FreeField>& fields) {
    S_GetSections(engine);
    F_GetFreeFields(engine, fields);
    std::string text = body;
    S_SplitFree(engine, text, fields);
}

LayoutHooks layoutHooks() {
    LayoutHooks h;
    h.kartMatchLine = [](SortingEngine& e, std::string& line, ItemList& items,
                         std::vector<std::string>& lines, std::size_t& index) {
        // The engine's bytAutoSetting is passed as testOnly, so in the setup mode a matched goods
        // line is taken but adds no item. The index is only read, not moved.
        return F_KartMatchLine(e, line, items, lines, index, e.bytAutoSetting);
    };
    h.parseKartItem = [](SortingEngine& e) { return F_ParseKartItem(e); };
    h.rakutenInit = S_RakutenInit;
    h.unikartInit = S_UnikartInit;
    h.rakutenItems = S_RakutenItems;
    h.unikartItems = S_UnikartItems;
    h.isUnikartHeader = F_IsUnikartHeader;
    h.yahooParse = S_YahooParse;
    h.freeLayout = readFreeBody;
    return h;
}

}  // namespace orvx::sorting
