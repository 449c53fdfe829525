#include "reception/pop3_text.h"

#include <gtest/gtest.h>

#include "platform/mail/mail_error.h"
#include "support/error_of.h"
#include "support/temp_dir.h"

namespace orvx::reception {
namespace {

TEST(NormalizeNewLine, DropsTheStatusLineAndUnifiesLineEnds) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"+OK 120 octets\r\nA: b\r\n\r\nbody\r\n", "A: b\r\n\r\nbody\r\n"},
        {"+OK\r\n\r\nA: b\r\n", "A: b\r\n"},  // an empty second line goes too
        {"+OK\nA: b\nc\n", "A: b\r\nc\r\n"},
        {"+OK\rA: b\rc\r", "A: b\r\nc\r\n"},
        // Only the status line ends in CR LF: the rest's own line ends are unified.
        {"+OK\r\nA: b\nc\n", "A: b\r\nc\r\n"},
        {"+OK\r\n\r\nA: b\rc", "A: b\r\nc"},
        {"+OK\r\nA: b\nc\r\n", "A: b\nc\r\n"},  // the rest has CR LF: left as it is
        {"+OK", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        std::string t = c.in;
        F_NormalizeNewLine(t);
        EXPECT_EQ(t, c.out) << c.in;
    }
}

TEST(WorkFile, TakesTheFirstFreeNumberAndNeverAnExistingFile) {
    test::TempDir dir;
    dir.write("gettmpl_0", "x");
    const std::string a = F_GetTempFileName(dir.str());
    EXPECT_EQ(a, dir.file("gettmpl_1"));
    const std::string b = F_GetTempFileName(dir.str() + "/");
    EXPECT_EQ(b, dir.file("gettmpl_2"));
    EXPECT_EQ(test::readFile(dir.file("gettmpl_0")), "x");
    EXPECT_EQ(test::errorOf([&] { F_GetTempFileName(dir.file("missing")); }),
              platform::mail::kErrLocalFile);
}

}  // namespace
}  // namespace orvx::reception
