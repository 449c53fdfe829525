// Rakuten order layout: sections, amounts, delivery blocks and the records
// written per delivery block.
#include "sorting/rakuten.h"

#include <cmath>
#include <cstdlib>

#include "base/interaction.h"
#include "base/text.h"
#include "base/utf8.h"
#include "platform/db/database.h"
#include "platform/jcode/jcode.h"
#include "platform/jcode/mime_text.h"
#include "sorting/file_writer.h"
#include "sorting/kart_item.h"

namespace orvx::sorting {
namespace {

namespace pdb = platform::db;

// The marker includes the line break before it, so only a "[送付先]" at the start of a line counts.
// Callers step past those two bytes (marker + 2) so that a block begins at the bracket.
const std::string kBlockMarker = "\r\n[送付先]";
const std::string kAsterisks(40, '*');
// A line of 40 asterisks at the start of a line ends the last delivery block. S_RakutenBodies
// looks for the asterisks alone to find where the closing part begins.
const std::string kEndMarker = "\r\n" + kAsterisks;

// Only one leading copy of the prefix is removed, and text without it comes back unchanged.
std::string withoutPrefix(std::string text, std::string_view prefix) {
    if (text.starts_with(prefix)) text.erase(0, prefix.size());
    return text;
}

// The five values of one address section, and the のし line of a delivery.
struct Section {
    std::string name, reading, postcode, address, phone, noshi;
};

// A missing or empty item gives a Section of empty strings, so two absent sections compare equal
// in S_RakutenAddress. Lines are trimmed first, and a present section of fewer than three lines
// throws.
Section cutSection(const ItemList& items, std::string_view item, bool delivery) {
    Section s;
    const int i = orvx::F_FindInArray(items.names, item);
    if (i < 0 || items.values[i].empty()) return s;
    std::vector<std::string> lines = splitCrLf(items.values[i]);
    for (auto& l : lines) l = orvx::trimBlanks(l);
    if (lines.size() < 3)
        throw Error(kErrAddressLines, "「" + std::string(item) + "」の住所が3行に足りません。");

    const std::string& first = lines[0];
    // With a trailing 様, the last three bytes (the UTF-8 length of 様) are dropped, and then
    // everything from the last "(" on is cut away, leaving the name without its reading.
    if (first.ends_with("様")) {
        s.name = orvx::trimBlanks(std::string_view(first).substr(0, first.size() - 3));
        const std::size_t open = s.name.rfind('(');
        if (open != std::string::npos) s.name.erase(open);
    } else {
        s.name = first;
    }
    // The reading runs from the last ASCII "(" to the next ")", whether or not the line ends in 様;
    // full-width brackets are not matched.
    if (const std::size_t open = first.rfind('('); open != std::string::npos) {
        const std::size_t close = first.find(')', open);
        if (close != std::string::npos)
            s.reading =
                orvx::trimBlanks(std::string_view(first).substr(open + 1, close - open - 1));
    }
    // The second line splits at its first ASCII blank, so "〒123-4567 rest" gives postcode
    // "123-4567" and address "rest". Without a blank, the whole line is the address and the
    // postcode stays empty.
    if (const std::size_t blank = lines[1].find(' '); blank != std::string::npos) {
        s.postcode =
            withoutPrefix(orvx::trimBlanks(std::string_view(lines[1]).substr(0, blank)), "〒");
        s.address = orvx::trimBlanks(std::string_view(lines[1]).substr(blank + 1));
    } else {
        s.address = lines[1];
    }
    s.phone = orvx::trimBlanks(withoutPrefix(lines[2], "(TEL)"));
    // Only a delivery section reads a fourth line, as its のし value.
    if (delivery && lines.size() > 3) s.noshi = orvx::trimBlanks(withoutPrefix(lines[3], "(のし)"));
    return s;
}

// The text after the first n characters, trimmed.
std::string afterChars(const std::string& line, std::size_t n) {
    // Counts code points rather than bytes, so a two-character full-width label is skipped whole;
    // a line shorter than n gives "".
    std::size_t pos = 0;
    for (std::size_t k = 0; k < n && pos < line.size(); ++k) orvx::nextCodePoint(line, pos);
    return orvx::trimBlanks(std::string_view(line).substr(pos));
}

// Skips label.size() bytes without checking them; callers pass only a label the line is already
// known to start with.
std::string afterLabel(const std::string& line, std::string_view label) {
    return orvx::trimBlanks(std::string_view(line).substr(label.size()));
}

// A number as the writers read it: full-width narrowed, URL escapes decoded,
// then its digits, points and a leading minus ("1,000(円)" is 1000).
double numberOfValue(std::string_view value) {
    // Text without digits gives 0.
    return std::strtod(numberText(value).c_str(), nullptr);
}

}  // namespace

void S_RakutenInit(SortingEngine& engine) {
    engine.bytRakuten = 1;
    if (engine.strKartTemplate.empty()) engine.strKartTemplate = kRakutenKartTemplate;
    engine.bytKartMode = F_ParseKartItem(engine) ? 1 : 0;
}

void S_RakutenItems(SortingEngine& engine, ItemList& items) {
    // Without multiSend the list is reset to one empty element, so S_RakutenAmounts sees n == 0
    // and keeps whole amounts. With multiSend the list S_RakutenBlocks built is kept, and fees are
    // divided.
    if (!engine.multiSend) engine.strRakutenBlocks.assign(1, "");
    S_RakutenAddress(items);
    S_RakutenAmounts(engine, items);
}

void S_RakutenAddress(ItemList& items) {
    const Section orderer = cutSection(items, "注文者", false);
    Section delivery = cutSection(items, "送付先", true);
    // The reading and のし are not compared. When the delivery repeats the orderer, its fields are
    // blanked except のし, so the 送付先 items stay empty.
    if (delivery.name == orderer.name && delivery.postcode == orderer.postcode &&
        delivery.address == orderer.address && delivery.phone == orderer.phone) {
        const std::string noshi = delivery.noshi;
        delivery = Section{};
        delivery.noshi = noshi;
    }
    setItem(items, "注文者", orderer.name);
    setItem(items, "注文者サブ", orderer.reading);
    setItem(items, "郵便番号", orderer.postcode);
    setItem(items, "住所", orderer.address);
    setItem(items, "電話番号", orderer.phone);
    setItem(items, "送付先名前", delivery.name);
    setItem(items, "送付先名前サブ", delivery.reading);
    setItem(items, "送付先郵便番号", delivery.postcode);
    setItem(items, "送付先住所", delivery.address);
    setItem(items, "送付先電話番号", delivery.phone);
    setItem(items, "のし", delivery.noshi);
}

// Running out of lines also gives false, with index left on the last line that existed (or
// unchanged when there was none).
bool F_IsAmountLines(const std::vector<std::string>& lines, std::size_t& index) {
    static constexpr std::string_view kLabels[] = {"小計", "消費税", "送料"};
    const std::size_t start = index;
    for (std::size_t k = 0; k < 3; ++k) {
        if (start + k >= lines.size()) return false;
        index = start + k;
        if (!lines[index].starts_with(kLabels[k])) return false;
    }
    return true;
}

std::string divideFee(std::string_view fee, int blocks, int block) {
    // a is the exact amount; whole, rounded half to even, only decides whether the amount divides
    // evenly. For example, 900 over 3 returns a / n, "300", for every block.
    const double a = numberOfValue(fee);
    const double whole = orvx::roundHalfEven(a);
    const double n = blocks;
    if (std::fmod(whole, n) == 0) return generalNumber(a / n);
    // The share is cut toward zero and the remainder keeps the sign of the
    // amount, so the blocks add up to the amount for discounts too (-31 over
    // 3 blocks gives -11, -10, -10).
    double share = std::trunc(a / n);
    // Only block 0 takes the remainder.
    if (block == 0) share += std::fmod(whole, n);
    return generalNumber(share);
}

void S_RakutenAmounts(SortingEngine& engine, ItemList& items) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    bool found = false;
    // The first item whose value has a line starting with 小計 is split into lines. If none of its
    // lines starts a 小計/消費税/送料 run, the next such item is tried.
    for (std::size_t i = 0; i < items.size() && !found; ++i) {
        const std::string& value = items.values[i];
        if (value.find("\r\n小計") == std::string::npos) continue;
        lines = splitCrLf(value);
        for (std::size_t k = 0; k < lines.size();) {
            std::size_t last = k;
            if (F_IsAmountLines(lines, last)) {
                at = k;
                found = true;
                break;
            }
            // The scan resumes after the last line F_IsAmountLines examined.
            k = last + 1;
        }
    }
    if (!found) return;

    // n counts the blocks beyond the first; with two blocks n == 1, and each fee is divided over n
    // + 1 = 2 blocks.
    const int n =
        engine.strRakutenBlocks.empty() ? 0 : static_cast<int>(engine.strRakutenBlocks.size()) - 1;
    const int block = engine.intRakutenBlock;
    auto fee = [&](const std::string& line, std::string_view label) {
        std::string value = afterLabel(line, label);
        return n > 0 ? divideFee(value, n + 1, block) : value;
    };

    // With several blocks, 小計, 消費税 and 合計 are added empty, since only fees are divided. items.add
    // appends, so an existing item of the same name is not replaced.
    items.add("小計", n == 0 ? afterLabel(lines[at], "小計") : std::string());
    items.add("消費税", n == 0 ? afterLabel(lines[at + 1], "消費税") : std::string());
    items.add("送料", fee(lines[at + 2], "送料"));
    std::size_t last = at + 2;
    // 代引料 and then ポイント利用 are taken only from the lines directly after 送料, in that order, and
    // either may be absent.
    for (std::string_view label : {std::string_view("代引料"), std::string_view("ポイント利用")}) {
        if (last + 1 < lines.size() && lines[last + 1].starts_with(label)) {
            ++last;
            items.add(std::string(label), fee(lines[last], label));
        }
    }
    items.add("合計",
              last + 2 < lines.size() && n == 0 ? afterChars(lines[last + 2], 2) : std::string());
}

void S_RakutenTaxKind(ItemList& items) {
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items.names[i] == "消費税区分") items.values[i] = items.values[i] == "税別" ? "1" : "2";
}

void S_AddEmailItem(ItemList& items, const core::MailDataRow& mail) {
    // The bare address comes from the mail's TO_NAME field.
    if (orvx::F_FindInArray(items.names, "E-mail") < 0)
        items.add("E-mail", jcode::F_GetMailAddress(mail.TO_NAME));
}

void S_RakutenBlocks(SortingEngine& engine, const std::string& body) {
    // The list starts with one empty element, which the first block fills.
    if (engine.strRakutenBlocks.empty()) engine.strRakutenBlocks.assign(1, "");
    bool first = true;
    std::size_t from = 0;
    for (;;) {
        const std::size_t marker = body.find(kBlockMarker, from);
        if (marker == std::string::npos) return;
        // A block ends at the next marker or, for the last block, at the asterisk line; a block
        // with neither is stored as "".
        std::size_t end = body.find(kBlockMarker, marker + 2);
        if (end == std::string::npos) end = body.find(kEndMarker, marker + 2);
        std::string block =
            end == std::string::npos ? std::string() : body.substr(marker + 2, end - marker - 2);
        // Only the first block of this call fills the single empty element; a list holding
        // anything else gets every block appended.
        if (first && engine.strRakutenBlocks.size() == 1 && engine.strRakutenBlocks[0].empty())
            engine.strRakutenBlocks[0] = std::move(block);
        else
            engine.strRakutenBlocks.push_back(std::move(block));
        first = false;
        // Searching on from marker + 2 finds the next marker, because a match needs the line break
        // before it.
        from = marker + 2;
    }
}

void S_RakutenBodies(const SortingEngine& engine, const std::string& body,
                     std::vector<std::string>& bodies) {
    bodies.clear();
    // With one block or none, the body goes through unchanged.
    if (engine.strRakutenBlocks.size() <= 1) {
        bodies.push_back(body);
        return;
    }
    // head is everything before the first marker's line break, and tail starts at the first
    // asterisk line after that marker. Without a marker, tail stays npos and the same error is
    // thrown.
    const std::size_t marker = body.find(kBlockMarker);
    const std::size_t tail = marker == std::string::npos ? marker : body.find(kAsterisks, marker);
    if (tail == std::string::npos)
        throw Error(kErrDeliveryBlocks,
                    "送付先ごとのメール本文に分けられません（区切りの「*」の行がありません）。");
    const std::string head = body.substr(0, marker);
    // Each body is head, CRLF, one block, CRLF, then the closing part from the asterisks on, so
    // the blocks between are replaced by one block per body.
    for (const std::string& block : engine.strRakutenBlocks)
        bodies.push_back(head + std::string(kCrLf) + block + std::string(kCrLf) +
                         body.substr(tail));
}

}  // namespace orvx::sorting
