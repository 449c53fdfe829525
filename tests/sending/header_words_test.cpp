// Which headers make a column the customer's (her number, name, contact)
// and which leave it the order's (item, remark, anything else): Japanese
// words count anywhere in the header, English ones only as a whole word of
// it, with the few prefixes and suffixes a header puts around them.
#include <gtest/gtest.h>

#include <string>

#include "sending/mark_placer.h"

namespace orvx::sending::placement {
namespace {

TEST(HeaderWords, AHeaderMakesAColumnTheCustomersOrLeavesItTheOrders) {
    const struct {
        const char* header;
        bool contact;   // the customer's column (namesContact)
        bool customer;  // her number: whose order, not which (namesCustomer)
    } cases[] = {
        // Her number and her contact, Japanese words inside longer headers.
        {"顧客番号", true, true},
        {"会員ID", true, true},
        {"お客様番号", true, true},
        {"ユーザーID", true, true},
        {"購入者番号", true, true},
        {"取引先コード", true, true},
        {"氏名", true, false},
        {"お名前", true, false},
        {"郵便番号", true, false},
        {"〒", true, false},
        {"電話番号", true, false},
        {"送付先住所", true, false},
        {"フリガナ", true, false},
        {"都道府県", true, false},
        // English words as whole words, with their prefixes and suffixes,
        // full-width letters too.
        {"CustNo", true, true},
        {"custno", true, true},
        {"customer_id", true, true},
        {"customers", true, true},
        {"userid", true, true},
        {"username", true, true},
        {"Member Code", true, true},
        {"account", true, true},
        {"name", true, false},
        {"fullname", true, false},
        {"FirstName", true, false},
        {"telephone", true, false},
        {"TEL", true, false},
        {"tel_no", true, false},
        {"emailaddress", true, false},
        {"メールaddress", true, false},
        {"zipcode", true, false},
        {"prefecture", true, false},
        {"ｎａｍｅ", true, false},
        // A word merely inside a longer English word names nobody.
        {"custom_option", false, false},
        {"preferred_date", false, false},
        {"username_suffix", true, true},
        {"renamed", false, false},
        {"telemetry", false, false},
        // A remark under her word is the order's, as is the item.
        {"お客様備考", false, false},
        {"お客様コメント", false, false},
        {"注文者備考", false, false},
        {"会員メモ", false, false},
        {"顧客要望", false, false},
        {"お届け希望日", false, false},
        {"customer_note", false, false},
        {"CustomerComments", false, false},
        {"member request", false, false},
        {"商品名", false, false},
        {"品番", false, false},
        {"型番", false, false},
        {"item name", false, false},
        {"productName", false, false},
        {"SKU", false, false},
        // The order's own columns.
        {"備考", false, false},
        {"order", false, false},
        {"amount", false, false},
        {"status", false, false},
        {"", false, false},
    };
    for (const auto& c : cases) {
        const HeaderWords words = headerWords(c.header);
        EXPECT_EQ(words.namesContact(), c.contact) << c.header;
        EXPECT_EQ(words.namesCustomer(), c.customer) << c.header;
    }
}

}  // namespace
}  // namespace orvx::sending::placement
