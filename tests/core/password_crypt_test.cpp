/*
 * Checks that passwords are encrypted with a key file kept under the XDG config home, that each
 * value decrypts back to its input, that unencrypted values pass through, and that altered values
 * or values made with another key throw orvx::Error.
 */
#include "core/password_crypt.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <vector>

#include "support/temp_dir.h"

using namespace orvx::core;

TEST(PasswordCrypt, RoundTripWithAPrivateKeyFile) {
    orvx::test::TempDir dir;
    setenv("XDG_CONFIG_HOME", dir.file("cfg").c_str(), 1);
    EXPECT_EQ(encryptPassword(""), "");
    for (const std::string& plain :
         std::vector<std::string>{"secret", "ﾊﾟｽﾜｰﾄﾞ日本語", std::string(32, 'x'), "a'b\"c"}) {
        std::string stored = encryptPassword(plain);
        EXPECT_TRUE(isEncryptedPassword(stored));
        // The stored form must not contain the plain text and must fit in 255 bytes, even for a
        // 32-byte input.
        EXPECT_EQ(stored.find(plain), std::string::npos);
        EXPECT_LE(stored.size(), 255u);
        EXPECT_EQ(decryptPassword(stored), plain);
        EXPECT_NE(encryptPassword(plain), stored);  // a fresh nonce every time
    }
    struct stat st {};
    ASSERT_EQ(::stat(passwordKeyPath().c_str(), &st), 0);
    // The key file is readable and writable only by its owner.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(passwordKeyPath(), dir.file("cfg") + "/Marlowan/Orvex4.key");

    // Values stored before encryption pass through; altered ones are refused.
    EXPECT_EQ(decryptPassword("clear"), "clear");
    std::string stored = encryptPassword("secret");
    // Changes one character near the end of the stored form, which must make decryption throw.
    stored[stored.size() - 3] = stored[stored.size() - 3] == 'A' ? 'B' : 'A';
    EXPECT_THROW(decryptPassword(stored), orvx::Error);

    // Another key cannot read it.
    std::string other = encryptPassword("secret");
    // A new config home means a new key file path, so the value encrypted under the first key is
    // refused.
    setenv("XDG_CONFIG_HOME", dir.file("cfg2").c_str(), 1);
    EXPECT_THROW(decryptPassword(other), orvx::Error);
}
