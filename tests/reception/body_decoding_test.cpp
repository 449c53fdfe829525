/*
 * Tests how reception picks the body text and the attachment names from a parsed mail.
 * F_PickTextPart chooses among parts, F_NormalizeUuBlock and uuBody handle uuencoded blocks in
 * bodies without MIME parts, and selectBody chooses between these by the message kind.
 * F_GetAttachNames turns attachment parts into the stored-path and display-name pairs that the
 * ATTACH list holds.
 */
#include "reception/body_decoding.h"

#include <gtest/gtest.h>

namespace orvx::reception {
namespace {

// mediaType is text/plain for every part here, so whatever differs between the choices below
// follows from contentType and the attachment flag.
MailPart part(std::string type, std::string text, std::string disposition = "",
              std::string stored = "", bool attachment = false) {
    MailPart p;
    p.contentType = std::move(type);
    p.contentDisposition = std::move(disposition);
    p.text = std::move(text);
    p.storedPath = std::move(stored);
    p.attachment = attachment;
    p.mediaType = "text/plain";  // what the reader gives a part without a type
    return p;
}

TEST(TextPart, FirstPlainWinsElseLastHtml) {
    // The first text/plain part wins, with the type matched case-insensitively, so the later
    // "second" part is ignored.
    EXPECT_EQ(F_PickTextPart({part("text/html; charset=x", "<p>h1"),
                              part("TEXT/PLAIN; charset=iso-2022-jp", "plain"),
                              part("text/plain", "second")}),
              "plain");
    // With no plain part, the last HTML part (h2) is taken.
    EXPECT_EQ(
        F_PickTextPart({part("text/html", "h1"), part("image/png", ""), part("text/html", "h2")}),
        "h2");
    EXPECT_EQ(F_PickTextPart({part("application/pdf", "")}), "");
    EXPECT_EQ(F_PickTextPart({}), "");
    // Attachments take no part in the choice; a part without a type is
    // plain text.
    EXPECT_EQ(F_PickTextPart({part("text/plain; name=order.txt", "", "attachment", "/a", true),
                              part("text/plain", "body")}),
              "body");
    EXPECT_EQ(F_PickTextPart({part("text/html", "<p>h"),
                              part("text/plain", "", "attachment; filename=order.txt", "/a", true)}),
              "<p>h");
    EXPECT_EQ(F_PickTextPart({part("", "no type"), part("text/html", "<p>h")}), "no type");
}

TEST(UuBlock, RoundUpGivesTheLineLengthOfEveryAnnouncedCount) {
    // Example: l=10 gives (42)/3+1 = 15, and 4/3*10+1 = 14.33 rounds up to 15; l=45 gives exactly
    // 61, and rounding up must not push it to 62.
    for (int l = 0; l <= 63; ++l) {
        const int expected = (4 * l + 2) / 3 + 1;  // 4L/3 + 1 rounded up
        EXPECT_EQ(F_RoundUp(4.0f / 3.0f * static_cast<float>(l) + 1), expected) << l;
    }
}

TEST(UuBlock, RebuildsLinesOfTheAnnouncedLength) {
    // 'M' announces 45 bytes, so a full line is 61 characters.
    const std::string m61 = "M" + std::string(60, 'A');
    const std::string j15 = "*" + std::string(14, 'B');  // '*' announces 10 bytes
    std::string in = "begin 644 a.txt\r\n" + m61 + "\r\n" + j15 +
                     "XYZZ\r\n" +      // lost line break: split after 15
                     j15 + "`Y\r\n" +  // a grave accent after 15: kept whole
                     "*short\r\n" +    // too short: dropped
                     "`\r\nEND\r\n\r\nafter\r\n";
    // The "*short" line is dropped, "END" comes out as "end", and the blank line and text after
    // the block are not kept.
    EXPECT_EQ(F_NormalizeUuBlock(in), "begin 644 a.txt\r\n" + m61 + "\r\n" + j15 + "\r\n" +
                                          "ZZ\r\n" + j15 + "`Y\r\n" + "`\r\nend\r\n");
}

TEST(UuBlock, BodyKeepsTheTextBeforeTheBlock) {
    const std::string block = "begin 644 a.txt\r\n#86)C\r\n`\r\nend\r\n";
    // The text before the block is kept along with the block itself.
    EXPECT_EQ(uuBody("Hello\r\n" + block), "Hello\r\n" + block);
    // "64x" is not an octal mode, so this is not a block and the text passes unchanged.
    EXPECT_EQ(uuBody("Hello\r\nbegin 64x a\r\n`\r\nend\r\n"),
              "Hello\r\nbegin 64x a\r\n`\r\nend\r\n");  // not a block: unchanged
    EXPECT_EQ(uuBody("no block"), "no block");
}

TEST(Body, ChoosesPartTextOrUuencodedText) {
    MessageBody multi{true,
                      "multipart/alternative; boundary=x",
                      "",
                      {part("text/html", "<b>h</b>"), part("text/plain", "p")}};
    // Multipart bodies go through F_PickTextPart, so the plain part beats the HTML one.
    EXPECT_EQ(selectBody(multi), "p");
    MessageBody htmlOnly{true, "multipart/alternative", "", {part("text/html", "<b>h</b>")}};
    EXPECT_EQ(selectBody(htmlOnly), "<b>h</b>");

    const std::string uu = "begin 644 a\r\n#86)C\r\n`\r\nend\r\n";
    MessageBody octet{true, "application/octet-stream; name=a", "", {}};
    octet.messageText = "";
    EXPECT_EQ(selectBody(octet), "");
    MessageBody plainMime{true, "text/plain; charset=us-ascii", "text " + uu, {}};
    EXPECT_EQ(selectBody(plainMime), "text " + uu);  // non-empty MIME text is taken as it is
    MessageBody bare{true, "application/octet-stream", "", {}};
    EXPECT_EQ(selectBody(bare), "");
    // Without MIME the uuencoded block is found and the trailer after its end is dropped.
    MessageBody noMime{false, "", "Hi\r\n" + uu + "\r\ntrailer\r\n", {}};
    EXPECT_EQ(selectBody(noMime), "Hi\r\n" + uu);
}

TEST(AttachNames, PairsOfStoredFileAndDisplayName) {
    std::vector<std::string> list;
    // Returns false when no part is an attachment.
    EXPECT_FALSE(F_GetAttachNames({part("text/plain", "t")}, list));
    EXPECT_TRUE(F_GetAttachNames(
        {part("text/plain", "t"),
         part("application/pdf", "", "attachment; filename=\"a.pdf\"", "/att/1"),
         part("application/pdf", "", "attachment; filename=\"b.pdf\"; size=3", "/att/2"),
         part("application/octet-stream", "", "", "/att/3"),
         part("application/mac-binhex40; name=\"m.hqx\"", "", "", "/att/4"),
         part("application/pdf", "", "attachment; filename=\"x;y.pdf\"", "/att/5"),
         // A name in raw ISO-2022-JP: 注文.pdf
         part("application/pdf", "", "attachment; filename=\"\x1b$BCmJ8\x1b(B.pdf\"", "/att/6")},
        list));
    // A quoted filename loses its quotes only when it is the last parameter; otherwise the rest of
    // the field stays, with ";" turned into the full-width "；" as inside x；y.pdf. A part without a
    // filename takes its name= from the content type, or the empty name, and the raw ISO-2022-JP
    // name comes out decoded.
    EXPECT_EQ(list, (std::vector<std::string>{"/att/1", "a.pdf", "/att/2", "\"b.pdf\"； size=3",
                                              "/att/3", "", "/att/4", "m.hqx", "/att/5",
                                              "x；y.pdf", "/att/6", "注文.pdf"}));
}

}  // namespace
}  // namespace orvx::reception
