// Yahoo order layout.
#include "sorting/yahoo.h"

#include <array>

#include "base/text.h"
#include "sorting/kart_item.h"

namespace orvx::sorting {
namespace {

// Two blanks separate the columns of a goods line, so a single blank inside a product name does
// not split it.
constexpr std::string_view kTwoBlanks = "  ";

// One address section: name, country, postcode, address, telephone.
struct Address {
    // Slot order: 0 name, 1 country, 2 postcode, 3 address, 4 telephone, matching the two name
    // tables of S_YahooAddress.
    std::array<std::string, 5> v;
    bool operator==(const Address&) const = default;
};

// Cuts the value of a section item. Missing lines read as empty.
Address cutAddress(const ItemList& items, std::string_view item) {
    Address a;
    const int i = orvx::F_FindInArray(items.names, item);
    // A missing item or an empty value gives five empty slots.
    if (i < 0 || items.values[i].empty()) return a;
    std::vector<std::string> lines = splitCrLf(items.values[i]);
    // Only one trailing empty line is dropped, the one a final CR LF leaves.
    if (lines.size() > 1 && lines.back().empty()) lines.pop_back();
    auto line = [&](std::size_t k) {
        return k < lines.size() ? orvx::trimBlanks(lines[k]) : std::string();
    };
    a.v[0] = line(0);
    a.v[1] = line(1);
    const std::string l2 = line(2);
    // The third line is split at its first blank, postcode before it and address after; without a
    // blank the whole line is the address and the postcode stays empty.
    const std::size_t blank = l2.find(' ');
    if (blank != std::string::npos) {
        a.v[2] = orvx::trimBlanks(std::string_view(l2).substr(0, blank));
        a.v[3] = orvx::trimBlanks(std::string_view(l2).substr(blank));
    } else {
        a.v[3] = l2;
    }
    // Lines from the fourth up to the one before last are added to the address with CR LF; the
    // last line is the telephone. With exactly three lines, the third is read both as postcode and
    // address and as telephone.
    for (std::size_t k = 3; k + 1 < lines.size(); ++k) a.v[3] += std::string(kCrLf) + line(k);
    if (lines.size() >= 3) a.v[4] = line(lines.size() - 1);
    return a;
}

// The group text as a number of at least `width` digits.
std::string padded(const std::string& digits, std::size_t width) {
    // Leading zeros go and zeros are added up to the width: "7" with width 2 gives "07", an empty
    // group gives "00", and a longer group is never cut.
    std::size_t first = digits.find_first_not_of('0');
    std::string n = first == std::string::npos ? std::string("0") : digits.substr(first);
    if (n.size() < width) n.insert(0, width - n.size(), '0');
    return n;
}

}  // namespace

std::string F_AfterEqual(std::string_view text) {
    const std::size_t eq = text.find('=');
    // An '=' in the first position does not count, so "=x" comes back whole; "色=赤" gives "赤".
    if (eq != std::string_view::npos && eq >= 1) return orvx::trimBlanks(text.substr(eq + 1));
    return std::string(text);
}

void S_YahooSplit(const std::string& body, std::string& head, std::string& goods,
                  std::string& totals) {
    head.clear();
    goods.clear();
    totals.clear();
    // The head ends at the CR LF before the first line starting "商品名"; the goods start after the
    // first later line starting with '-'. When a mark is missing, the parts not yet cut stay
    // empty.
    const std::size_t header = body.find("\r\n商品名");
    if (header == std::string::npos) return;
    head = body.substr(0, header);
    const std::size_t dash = body.find("\r\n-", header);
    if (dash == std::string::npos) return;
    const std::size_t after = body.find(kCrLf, dash + 3);
    if (after == std::string::npos) return;
    goods = body.substr(after + 2);

    std::size_t word = goods.find("小計");
    if (word == std::string::npos) word = goods.find("合計");
    if (word == std::string::npos) return;
    // Totals start at the first "小計", or at "合計" when there is none, and only when a CR LF comes
    // before it; otherwise the goods keep everything and the totals stay empty.
    if (goods.rfind(kCrLf, word) == std::string::npos) return;
    totals = goods.substr(word);
    goods.erase(word);
}

void S_YahooHeadItems(const std::string& head, ItemList& items) {
    items.clear();
    for (const std::string& line : splitCrLf(head)) {
        // Lines without a blank are skipped, lines starting with a blank continue the previous
        // value, and any other line gives a name before its first blank and a value after it.
        const std::size_t blank = line.find(' ');
        if (blank == std::string::npos) continue;
        if (blank == 0) {
            if (!items.empty()) items.values.back() += std::string(kCrLf) + orvx::trimBlanks(line);
            continue;
        }
        items.add(orvx::trimBlanks(std::string_view(line).substr(0, blank)),
                  orvx::trimBlanks(std::string_view(line).substr(blank)));
    }
}

void S_YahooAddress(ItemList& items) {
    Address delivery = cutAddress(items, "お届け先");
    Address billing;
    // "同上" is tested before the billing lines are cut: it is a single line.
    const int b = orvx::F_FindInArray(items.names, "ご請求先");
    // Only the first line of the billing value is compared with "同上".
    const bool same = b >= 0 && !items.values[b].empty() && splitCrLf(items.values[b])[0] == "同上";
    if (same) {
        billing = delivery;
        delivery = Address{};
    } else {
        billing = cutAddress(items, "ご請求先");
    }
    // The delivery slots are filled only when they differ from the billing ones; otherwise the
    // delivery names get empty values.
    if (delivery == billing) delivery = Address{};

    static constexpr std::string_view kBilling[] = {"注文者名", "国", "郵便番号", "住所",
                                                    "電話番号"};
    static constexpr std::string_view kDelivery[] = {"送付先名前", "送付先国", "送付先郵便番号",
                                                     "送付先住所", "送付先電話番号"};
    for (int k = 0; k < 5; ++k) setItem(items, kBilling[k], billing.v[k]);
    for (int k = 0; k < 5; ++k) setItem(items, kDelivery[k], delivery.v[k]);
}

void S_YahooGoods(const SortingEngine& engine, const std::string& goods, ItemList& items) {
    static constexpr std::string_view kNames[] = {"商品名", "商品コード",  "数量",
                                                  "単価",   "オプション1", "オプション2"};
    // With bytYahooSetting 1 the goods are not read, and the six goods names are added once with
    // empty values.
    if (engine.bytYahooSetting == 1) {
        for (auto name : kNames) items.add(std::string(name), "");
        return;
    }
    for (const std::string& raw : splitCrLf(goods)) {
        const std::string line = orvx::trimBlanks(raw);
        if (line.empty()) continue;
        const std::size_t run = line.find(kTwoBlanks);
        if (run != std::string::npos && run >= 1) {
            // Takes the text before the next two-blank run and keeps the rest after it; a missing
            // run raises kErrGoodsColumns, naming the line.
            auto cut = [&](std::string& rest) {
                const std::size_t r = rest.find(kTwoBlanks);
                if (r == std::string::npos)
                    throw Error(kErrGoodsColumns, "商品行「" + line + "」の列が足りません。");
                std::string before = orvx::trimBlanks(std::string_view(rest).substr(0, r));
                rest = orvx::trimBlanks(std::string_view(rest).substr(r + kTwoBlanks.size()));
                return before;
            };
            // "Tシャツ  A-1  2  1500  色=赤" gives name Tシャツ, code A-1, quantity 2, price 1500 and
            // option1 "赤".
            const std::string name = line.substr(0, run);
            std::string rest = orvx::trimBlanks(std::string_view(line).substr(run + 2));
            const std::string code = cut(rest);
            const std::string quantity = cut(rest);
            std::string price, option1;
            const std::size_t r = rest.find(kTwoBlanks);
            if (r == std::string::npos) {
                price = orvx::trimBlanks(rest);
            } else {
                price = orvx::trimBlanks(std::string_view(rest).substr(0, r));
                option1 = F_AfterEqual(orvx::trimBlanks(std::string_view(rest).substr(r + 2)));
            }
            items.add("商品名", name);
            items.add("商品コード", code);
            items.add("数量", quantity);
            items.add("単価", price);
            items.add("オプション1", option1);
            items.add("オプション2", "");
        } else if (!items.empty()) {
            std::string& value = items.values.back();
            if (items.names.back() == "オプション2") {
                if (!value.empty()) value += kCrLf;
                value += F_AfterEqual(line);
            } else {
                value += std::string(kCrLf) + line;
            }
        }
    }
}

void S_YahooTotals(const std::string& totals, ItemList& items) {
    for (const std::string& raw : splitCrLf(totals)) {
        const std::string line = orvx::trimBlanks(raw);
        const std::size_t blank = line.find(' ');
        if (blank == std::string::npos) continue;
        items.add(orvx::trimBlanks(std::string_view(line).substr(0, blank)),
                  orvx::trimBlanks(std::string_view(line).substr(blank)));
    }
}

std::string yahooOrderDate(std::string_view value) {
    std::array<std::string, 6> groups;
    // Blanks do not end a group, so "1 2" reads as "12"; any other non-digit after digits starts
    // the next group.
    std::size_t g = 0;      // current group (6 is the dropped seventh)
    bool received = false;  // the current group has digits
    for (char c : value) {
        if (c >= '0' && c <= '9') {
            // The digits of a seventh group are read but dropped, and an eighth group stops the
            // scan; missing groups come out as zeros.
            if (g >= 7) break;
            if (g < 6) groups[g] += c;
            received = true;
        } else if (c != ' ' && received) {
            ++g;
            received = false;
        }
    }
    return padded(groups[0], 4) + "/" + padded(groups[1], 2) + "/" + padded(groups[2], 2) + " " +
           padded(groups[3], 2) + ":" + padded(groups[4], 2) + ":" + padded(groups[5], 2);
}

void S_YahooParse(SortingEngine& engine, const std::string& body, ItemList& items) {
    engine.strKartTemplate = kYahooKartTemplate;
    engine.bytKartMode = 1;
    std::string head, goods, totals;
    S_YahooSplit(body, head, goods, totals);
    S_YahooHeadItems(head, items);
    // A body without a goods header (a cancellation or other notice) gives
    // no item at all: like any body that gives none, it is the writer's to
    // ask about, and no record is made of it.
    if (items.empty()) {
        // Template and kart mode are already set when the body is given up with no items.
        engine.bytSiwakeErr = 1;
        return;
    }
    S_YahooAddress(items);
    S_YahooGoods(engine, goods, items);
    S_YahooTotals(totals, items);

    // The order date is normalised, the "（送信済）" suffix is cut from the mail address, and the
    // payment "商品代引" becomes "代引き".
    if (int i = orvx::F_FindInArray(items.names, "ご注文日"); i >= 0)
        items.values[i] = yahooOrderDate(items.values[i]);
    if (int i = orvx::F_FindInArray(items.names, "メールアドレス"); i >= 0) {
        static constexpr std::string_view kSent = "（送信済）";
        if (items.values[i].ends_with(kSent))
            items.values[i].erase(items.values[i].size() - kSent.size());
    }
    if (int i = orvx::F_FindInArray(items.names, "お支払方法"); i >= 0)
        if (items.values[i] == "商品代引") items.values[i] = "代引き";
}

}  // namespace orvx::sorting
