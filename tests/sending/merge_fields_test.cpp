// Merge fields, conditional blocks and the format functions of a template's
// subject and body.
#include "sending/merge_fields.h"

#include <gtest/gtest.h>

#include <map>

#include "support/settings_home.h"

namespace orvx::sending {
namespace {

// A record of named values; a name mapped to std::nullopt is a Null field.
class FakeRecord : public MergeRecord {
  public:
    std::map<std::string, std::optional<std::string>> fields;
    std::optional<FieldValue> lookup(std::string_view name) const override {
        auto it = fields.find(std::string(name));
        if (it == fields.end()) return std::nullopt;
        if (!it->second) return FieldValue{"", true};
        return FieldValue{*it->second, false};
    }
    bool isRow() const override { return false; }
};

constexpr int kThisYear = 2024;

std::string merged(std::string text, const MergeRecord& r) {
    F_ReplacePlaceholders(text, r, kThisYear);
    return text;
}

TEST(IfBlocks, LineBreaksAroundTagsOnLinesOfTheirOwn) {
    struct Case {
        const char* body;
        const char* x;
        const char* out;
    } cases[] = {
        // Tags at the start of their lines.
        {"A\r\n<?IF x == 1?>\r\nB\r\n<?ENDIF?>\r\nC\r\n", "1", "A\r\n\r\nB\r\n\r\nC\r\n"},
        {"A\r\n<?IF x == 1?>\r\nB\r\n<?ENDIF?>\r\nC\r\n", "2", "A\r\nC\r\n"},
        // Both tags indented by one blank.
        {"A\r\n <?IF x == 1?>\r\nB\r\n <?ENDIF?>\r\nC\r\n", "1", "A\r\nB\r\n \r\nC\r\n"},
        {"A\r\n <?IF x == 1?>\r\nB\r\n <?ENDIF?>\r\nC\r\n", "2", "A\r\nC\r\n"},
        // Inline blocks.
        {"a<?IF x != 1?>b<?ENDIF?>c", "2", "abc"},
        {"a<?IF x != 1?>b<?ENDIF?>c", "1", "ac"},
        // Quotes only delimit the value; '' is the empty text.
        {"<?IF x == 'a b'?>yes<?ENDIF?>", "a b", "yes"},
        {"<?IF x == ''?>empty<?ENDIF?>", "", "empty"},
        // Unknown operators, and two blanks before the operator, never hold.
        {"<?IF x & 1?>b<?ENDIF?>", "1", ""},
        {"<?IF x | 1?>b<?ENDIF?>", "1", ""},
        {"<?IF x  == 1?>b<?ENDIF?>", "1", ""},
        // No nesting: the first closing tag ends the block; a block that came
        // out of a body is resolved in its turn, and a stray closing tag stays.
        {"<?IF x == 1?>a<?IF x == 2?>b<?ENDIF?>c<?ENDIF?>", "1", "a"},
        {"<?IF x == 1?>a<?IF x == 2?>b<?ENDIF?>c<?ENDIF?>", "2", "c<?ENDIF?>"},
        // An unclosed block and all after it keep their tags.
        {"<?IF x == 1?>a<?IF x == 1?>b", "1", "<?IF x == 1?>a<?IF x == 1?>b"},
        // An unknown name or a lone quote leaves the block, the next one goes on.
        {"<?IF y == 1?>a<?ENDIF?><?IF x == 1?>b<?ENDIF?>", "1", "<?IF y == 1?>a<?ENDIF?>b"},
        {"<?IF x == '?>a<?ENDIF?>", "1", "<?IF x == '?>a<?ENDIF?>"},
    };
    for (const auto& c : cases) {
        FakeRecord r;
        r.fields["x"] = c.x;
        std::string t = c.body;
        F_ApplyIfBlocks(t, r);
        EXPECT_EQ(t, c.out) << c.body << " x=" << c.x;
    }
}

TEST(IfBlocks, ComparisonsAreTextualAndNullIsEmpty) {
    struct Case {
        const char* value;
        bool holds;
    } cases[] = {{"999", true}, {"2000", true}, {"0999", false}, {"1000", false}};
    for (const auto& c : cases) {
        FakeRecord r;
        r.fields["n"] = c.value;
        EXPECT_EQ(merged("<?IF n > 1000?>y<?ENDIF?>", r), c.holds ? "y" : "") << c.value;
    }
    FakeRecord r;
    r.fields["n"] = std::nullopt;
    EXPECT_EQ(merged("<?IF n == ''?>none<?ENDIF?>", r), "none");
}

TEST(FormatValue, NumberDateAndTextChains) {
    using P = std::vector<std::string>;
    struct Case {
        const char* value;
        P pieces;
        const char* out;
    } cases[] = {
        {"1234567", {"n", "#,##0"}, "1,234,567"},
        {"abc", {"n", "#,##0"}, "abc"},
        {"-1234.5", {"n", "#,##0"}, "-1,235"},
        {"1234.5", {"n", "#,##0円"}, "1,235円"},
        {"0.256", {"n", "0.0%"}, "25.6%"},
        {"3.1", {"n", "0.00"}, "3.10"},
        {"5", {"n", "000"}, "005"},
        {"0", {"n", "#,##0;-#,##0;ゼロ"}, "ゼロ"},
        {"山田", {"n", "CHAR", "RPAD(10)"}, "山田      "},
        {"山田太郎山田太", {"n", "CHAR", "RPAD(10)"}, "山田太郎山田太"},
        {"123", {"n", "char", "lpad(6)"}, "   123"},
        {"", {"n", "CHAR", "RPAD(4)"}, "    "},
        {"abc", {"n", "CHAR", "RPAD(99999)"}, "abc"},  // width beyond 16 bits
        {"abc", {"n", "CHAR", ">"}, "ABC"},
        {"ab", {"n", "CHAR", "@@@@"}, "  ab"},
        {"2024/01/31", {"n", "DATE", "7", "yyyy/mm/dd"}, "2024/02/07"},
        {"2024/01/31", {"n", "DATE", "-1"}, "2024/01/30"},
        {"2024/03/05 09:07:02", {"n", "DATE", "yyyy年m月d日 hh:nn"}, "2024年3月5日 09:07"},
        {"2024/03/05", {"n", "DATE", "m/d(aaa)"}, "3/5(火)"},
        {"not a date", {"n", "DATE", "7"}, "not a date"},
        {"plain", {"n"}, "plain"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(F_FormatValue(c.value, c.pieces, kThisYear), c.out) << c.value;
}

TEST(FormatValue, DatesAsJapaneseDataWritesThemAndFullWidthNumbers) {
    using P = std::vector<std::string>;
    const P ship{"n", "DATE", "3", "yyyy/mm/dd"};
    struct Case {
        const char* value;
        P pieces;
        const char* out;
    } cases[] = {
        {"2024年1月5日", ship, "2024/01/08"},
        {"令和6年1月5日", ship, "2024/01/08"},
        {"令和元年5月1日", ship, "2019/05/04"},
        {"R6.1.5", ship, "2024/01/08"},
        {"H31/4/30", ship, "2019/05/03"},
        {"1/5", ship, "2024/01/08"},
        {"２０２４/０１/０５", ship, "2024/01/08"},
        // the time part is kept
        {"2024/1/5 15:00", {"n", "DATE", "3"}, "2024/01/08 15:00:00"},
        {"2024/1/5 午後3:00", {"n", "DATE", "3"}, "2024/01/08 15:00:00"},
        {"2024年1月5日 10:31", {"n", "DATE", "hh:nn"}, "10:31"},
        // anything else stays as it is, so does a shift beyond the calendar
        {"1月5日頃", ship, "1月5日頃"},
        {"2024/1/5", {"n", "DATE", "1e30"}, "2024/1/5"},
        {"2024/1/5", {"n", "DATE", "-1e30"}, "2024/1/5"},
        {"2024/1/5", {"n", "DATE", "3000000"}, "2024/1/5"},
        // full-width digits read as the number
        {"１２３４", {"n", "#,##0"}, "1,234"},
        {"－１２３４．５", {"n", "#,##0.0"}, "-1,234.5"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(F_FormatValue(c.value, c.pieces, kThisYear), c.out) << c.value;
}

// A delivery time slot in a source's date column (also with a wave dash) is
// the slot's start, as the data store reads it; a time with an offset is the
// machine's local time (Japan here).
TEST(FormatValue, ADeliverySlotIsNoTimeZone) {
    test::ScopedTimeZone japan("Asia/Tokyo");
    using P = std::vector<std::string>;
    const P when{"n", "DATE", "yyyy/mm/dd hh:nn"};
    struct Case {
        const char* value;
        const char* out;
    } cases[] = {
        {"2024/03/05 10:00-12:00", "2024/03/05 10:00"},
        {"2024-03-05 08:00-12", "2024/03/05 08:00"},
        {"2024-03-05T01:00:00Z", "2024/03/05 10:00"},
        {"2024-03-05T10:00:00+09:00", "2024/03/05 10:00"},
        {"2024/03/05 10:00～12:00", "2024/03/05 10:00"},
        {"2024/03/05 10:00〜12:00", "2024/03/05 10:00"},
        {"2024/03/05 15:30 +0900", "2024/03/05 15:30"},
        {"2024/03/05 15:30 +0000", "2024/03/06 00:30"},
        // no date: as it is
        {"2024/03/05 10:00 ～12:00", "2024/03/05 10:00 ～12:00"},
        {"2024/03/05 10:00 -0500", "2024/03/05 10:00 -0500"},
    };
    for (const auto& c : cases) EXPECT_EQ(F_FormatValue(c.value, when, kThisYear), c.out) << c.value;
}

TEST(Placeholders, NullEmptyUnknownAndNestedValues) {
    FakeRecord r;
    r.fields["name"] = "山田";
    r.fields["nul"] = std::nullopt;
    r.fields["empty"] = "";
    r.fields["ref"] = "<@name@>様";
    EXPECT_EQ(merged("[<@nul|CHAR|RPAD(4)@>][<@empty|CHAR|RPAD(4)@>]", r), "[][    ]");
    EXPECT_EQ(merged("<@unknown@> <@@> <@> <@name", r), "<@unknown@> <@@> <@> <@name");
    EXPECT_EQ(merged("<@ref@>", r), "山田様");
    // Blocks are resolved before fields.
    EXPECT_EQ(merged("<?IF name == 山田?><@name|CHAR|RPAD(6)@>|<?ENDIF?>", r), "山田  |");
}

TEST(Placeholders, SelfReferenceStopsWithinTheBound) {
    FakeRecord r;
    r.fields["a"] = "x<@a@>";
    r.fields["b"] = "<@b@><@b@>";
    std::string a = "<@a@> end";
    EXPECT_FALSE(F_ReplacePlaceholders(a, r, kThisYear));
    EXPECT_EQ(a.size(),
              static_cast<std::size_t>(kMaxReplacements) + std::string("<@a@> end").size());
    EXPECT_NE(a.find("<@a@> end"), std::string::npos);
    EXPECT_LE(merged("<@b@>", r).size(), kMaxMergedLength + 16);
    // A text whose fields all resolve is complete.
    std::string ok = "<@ok@>";
    r.fields["ok"] = "<@b@>";
    r.fields["b"] = "fine";
    EXPECT_TRUE(F_ReplacePlaceholders(ok, r, kThisYear));
    EXPECT_EQ(ok, "fine");
}

}  // namespace
}  // namespace orvx::sending
