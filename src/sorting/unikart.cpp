// UniKart order layout.
#include "sorting/unikart.h"

#include "sorting/kart_item.h"

namespace orvx::sorting {

void S_UnikartInit(SortingEngine& engine) {
    engine.bytUniKart = 1;
    engine.strKartTemplate = kUniKartKartTemplate;
    // bytKartMode is 1 only when F_ParseKartItem accepts the UniKart template just set, and 0
    // otherwise.
    engine.bytKartMode = F_ParseKartItem(engine) ? 1 : 0;
}

bool F_IsUnikartHeader(const SortingEngine& engine, const std::string& lineWithBreak) {
    // The line must match the header exactly and end in CR LF; trailing blanks or a bare LF fail
    // the test.
    return engine.bytUniKart == 1 && lineWithBreak == std::string(kUniKartHeader) + "\r\n";
}

void S_UnikartTotalLine(std::size_t index, ItemList& items) {
    static constexpr std::string_view kWords[] = {"合計", "消費税", "送料", "ご請求金額"};
    std::string& name = items.names[index];
    for (std::string_view word : kWords) {
        const std::string label = "[" + std::string(word) + "]";
        // "[送料]500" becomes name "送料" with value "500", replacing the item's earlier value; a
        // bracketed name that starts with none of the four labels is left as it is.
        if (name.starts_with(label)) {
            items.values[index] = name.substr(label.size());
            name = std::string(word);
            return;
        }
    }
}

void S_UnikartTotals(ItemList& items) {
    const std::size_t count = items.size();
    // Only names starting with '[' are looked at, and they are only renamed, so the count taken
    // before the loop stays valid.
    for (std::size_t i = 0; i < count; ++i)
        if (items.names[i].starts_with("[")) S_UnikartTotalLine(i, items);
}

void S_UnikartDelivery(ItemList& items) {
    static constexpr std::string_view kNames[] = {"お名前", "郵便番号", "ご住所", "電話番号"};
    bool seen[4] = {false, false, false, false};
    for (std::string& name : items.names) {
        for (int k = 0; k < 4; ++k) {
            if (name != kNames[k]) continue;
            // The first occurrence of each name keeps it; the second and any later one become
            // "送付先" plus the name, so a second "お名前" reads "送付先お名前".
            if (seen[k])
                name = "送付先" + std::string(kNames[k]);
            else
                seen[k] = true;
            break;
        }
    }
}

void S_UnikartItems(SortingEngine& /*engine*/, ItemList& items) {
    S_UnikartTotals(items);
    S_UnikartDelivery(items);
}

}  // namespace orvx::sorting
