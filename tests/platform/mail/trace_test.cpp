// Masking of credentials in protocol traces.
#include "platform/mail/trace.h"

#include <gtest/gtest.h>

namespace mail = orvx::platform::mail;

TEST(ProtocolTrace, MasksCredentials) {
    struct Step {
        bool sent;
        const char* line;
        const char* traced;  // for sent lines
    };
    // Each group is one exchange; the pending count carries over within it.
    const std::vector<std::vector<Step>> exchanges = {
        {{true, "USER shop", "USER shop"}, {true, "pass secret", "PASS ****"}},
        {{true, "AUTH PLAIN AGEAYg==", "AUTH PLAIN ****"},
         {true, "MAIL FROM: <a>", "MAIL FROM: <a>"}},
        {{true, "AUTH PLAIN", "AUTH PLAIN"},
         {false, "334 ", ""},
         {true, "AGEAYg==", "****"},
         {true, "NOOP", "NOOP"}},
        {{true, "AUTH LOGIN", "AUTH LOGIN"},
         {false, "334 VXNlcm5hbWU6", ""},
         {true, "dXNlcg==", "****"},
         {false, "334 UGFzc3dvcmQ6", ""},
         {true, "cGFzcw==", "****"},
         {false, "235 ok", ""},
         {true, "MAIL FROM: <a>", "MAIL FROM: <a>"}},
        {{true, "auth login dXNlcg==", "auth login ****"},
         {false, "334 UGFzc3dvcmQ6", ""},
         {true, "cGFzcw==", "****"},
         {true, "RSET", "RSET"}},
        // A refused AUTH LOGIN asks for nothing more: later lines are kept.
        {{true, "AUTH LOGIN", "AUTH LOGIN"},
         {false, "504 unrecognized", ""},
         {true, "MAIL FROM: <a>", "MAIL FROM: <a>"}},
        {{true, "PASSWORD", "PASSWORD"}, {true, "STAT", "STAT"}},
    };
    for (const auto& ex : exchanges) {
        int pending = 0;
        for (const auto& st : ex) {
            if (!st.sent) {
                // What the trace does with a received line.
                if (pending > 0 && std::string_view(st.line).substr(0, 3) != "334") pending = 0;
                continue;
            }
            EXPECT_EQ(mail::maskSentLine(st.line, pending), st.traced) << st.line;
        }
    }
}
