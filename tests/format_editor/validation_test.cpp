/*
 * These unit tests cover validateFormat. It applies a format's condition values and item grid to a
 * mail body and returns an outcome with name and value lines. pageWith starts from
 * newFormatDefaults and sets the output kind and the separator, decoded from its stored form.
 * gridOf fills an ItemGrid from rows of item name, output name, type, multi-line flag and section.
 * The tests cover full-width separators and number cleanup per output kind, multi-line values,
 * repeat columns with uneven counts, outcomes without lines, the free layout with sections, and
 * form-encoded bodies.
 */
#include "format_editor/validation.h"

#include <gtest/gtest.h>

namespace orvx::format_editor {
namespace {

using Lines = std::vector<std::pair<std::string, std::string>>;

// Only the output name and the value are kept, so expectations compare plain pairs.
Lines lines(const ValidationResult& r) {
    Lines out;
    for (const ValidationLine& l : r.lines) out.emplace_back(l.name, l.value);
    return out;
}

ConditionValues pageWith(int kind, const std::string& stored, const std::string& kart = {}) {
    ConditionValues v = newFormatDefaults();
    v.fmtName = "受注";
    v.kind = kind;
    // The separator is decoded from its stored form, the same form the database holds for it.
    v.split = decodeSplitChar(stored);
    v.kartItem = kart;
    return v;
}

ItemGrid gridOf(const std::vector<GridRow>& rows) {
    ItemGrid g;
    g.assign(rows);
    return g;
}

GridRow row(const std::string& item, const std::string& out, int type = 0, bool multi = false) {
    // The type defaults to 0 and the section is left empty.
    return GridRow{item, out, type, multi, ""};
}

TEST(Validation, FullWidthExampleForEachOutputKind) {
    const std::string body = "注文番号：123\r\n金額：１，２００円\r\n";
    // 住所 is missing from the body. メモ has no output name, and 金額 is type 1.
    const ItemGrid g = gridOf({row("注文番号", "受注番号"), row("金額", "金額", 1),
                               row("住所", "住所"), row("#BODY", "本文"), row("メモ", "")});
    const ValidationResult table = validateFormat(pageWith(kTable, "："), g, body);
    EXPECT_EQ(table.outcome, ValidationOutcome::Listed);
    // A table output lists only the items found. The type 1 amount "１，２００円" becomes "1200", and メモ
    // gives no line.
    EXPECT_EQ(lines(table), (Lines{{"受注番号", "123"}, {"金額", "1200"}}));

    // A CSV output lists the grid's items the body lacked, empty, in grid
    // order; reserved words get no value.
    const ValidationResult csv = validateFormat(pageWith(kCsv, "："), g, body);
    // A CSV output also lists the missing 住所 and the reserved "#BODY" item, both empty, in grid
    // order. メモ still gives nothing.
    EXPECT_EQ(lines(csv),
              (Lines{{"受注番号", "123"}, {"金額", "1200"}, {"住所", ""}, {"本文", ""}}));
}

TEST(Validation, LinesOfValues) {
    const std::string body =
        "備考：一行目\r\n二行目\r\n住所：東京都\r\n千代田区\r\n備考：二度目\r\n";
    // 備考 is single-line, so its second line "二行目" is dropped. 住所 is multi-line, so "千代田区" is
    // joined to it with a TAB.
    const ItemGrid g = gridOf({row("備考", "備考"), row("住所", "住所", 0, true)});
    // An item met twice is listed twice; only a multi-line item keeps its
    // further lines, joined by TAB.
    EXPECT_EQ(lines(validateFormat(pageWith(kTable, "："), g, body)),
              (Lines{{"備考", "一行目"}, {"住所", "東京都\t千代田区"}, {"備考", "二度目"}}));
}

TEST(Validation, RepeatColumnsWithTwoCountsInOneMail) {
    // 商品 three times, 数量 twice: the file columns are completed to the
    // common count, and what follows the repeat block follows it.
    const std::string body =
        "番号：1\r\n商品：A\r\n数量：1\r\n商品：B\r\n数量：2\r\n商品：C\r\n合計：9\r\n";
    // The repeat items get the output names 商品*n and 数量*n, which are numbered 商品1…商品n in the
    // lines.
    auto grid = [](int n) {
        const std::string count = std::to_string(n);
        return gridOf({row("番号", "番号"), row("商品", "商品*" + count),
                       row("数量", "数量*" + count, 1), row("合計", "合計", 1)});
    };
    // With count 3, 数量 has only two values. The third column is filled with "0" because 数量 is type
    // 1, and 合計 comes after the block.
    EXPECT_EQ(lines(validateFormat(pageWith(kCsv, "："), grid(3), body)), (Lines{{"番号", "1"},
                                                                                 {"商品1", "A"},
                                                                                 {"数量1", "1"},
                                                                                 {"商品2", "B"},
                                                                                 {"数量2", "2"},
                                                                                 {"商品3", "C"},
                                                                                 {"数量3", "0"},
                                                                                 {"合計", "9"}}));
    // A second check with another count uses its own; occurrences beyond it
    // are cut.
    EXPECT_EQ(lines(validateFormat(pageWith(kWorkbook, "："), grid(2), body)),
              (Lines{{"番号", "1"},
                     {"商品1", "A"},
                     {"数量1", "1"},
                     {"商品2", "B"},
                     {"数量2", "2"},
                     {"合計", "9"}}));
    // A table output lists what was extracted, numbered per occurrence.
    EXPECT_EQ(lines(validateFormat(pageWith(kTable, "："), grid(3), body)), (Lines{{"番号", "1"},
                                                                                   {"商品1", "A"},
                                                                                   {"数量1", "1"},
                                                                                   {"商品2", "B"},
                                                                                   {"数量2", "2"},
                                                                                   {"商品3", "C"},
                                                                                   {"合計", "9"}}));
}

// None of these stored separators finds an item in the body, so the outcome is NoSeparator with no
// lines.
TEST(Validation, OutcomesWithoutLines) {
    const ItemGrid g = gridOf({row("注文番号", "受注番号")});
    for (const char* stored : {"：", "2", "9"}) {
        const ValidationResult r = validateFormat(pageWith(kCsv, stored), g, "no item here");
        EXPECT_EQ(r.outcome, ValidationOutcome::NoSeparator) << stored;
        EXPECT_TRUE(r.lines.empty()) << stored;
    }
    // This stored form is Listed but yields no lines, even though the body holds the item.
    const ValidationResult none = validateFormat(pageWith(kCsv, "999"), g, "注文番号：1");
    EXPECT_EQ(none.outcome, ValidationOutcome::Listed);
    EXPECT_TRUE(none.lines.empty());
}

TEST(Validation, FreeLayoutAndDecodedForms) {
    ConditionValues free = pageWith(kTable, "12");
    // The item names include the separator. The third row's section "[お届け先]" makes the 氏名 after
    // that marker feed お届け先 instead of 注文者.
    ItemGrid g = gridOf({GridRow{"注文番号：", "受注番号", 0, false, ""},
                         GridRow{"氏名：", "注文者", 0, false, ""},
                         GridRow{"氏名：", "お届け先", 0, true, "[お届け先]"}});
    const std::string body = "注文番号：A-1\r\n氏名：山田\r\n[お届け先]\r\n氏名：佐藤\r\n様方";
    // Line breaks of a multi-line value stay in the free layout.
    EXPECT_EQ(lines(validateFormat(free, g, body)),
              (Lines{{"受注番号", "A-1"}, {"注文者", "山田"}, {"お届け先", "佐藤\r\n様方"}}));

    const ItemGrid form = gridOf({row("order", "注文"), row("name", "氏名")});
    // The body is split into pairs on "&" and "=", and the percent-escaped value is decoded into
    // the expected character.
    EXPECT_EQ(lines(validateFormat(pageWith(kTable, "99"), form, "order=1&name=%8E%52")),
              (Lines{{"注文", "1"}, {"氏名", "山"}}));
}

}  // namespace
}  // namespace orvx::format_editor
