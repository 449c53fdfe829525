#pragma once
// Account passwords at rest: ACCOUNT.PASSWD holds the password encrypted with
// a per-user secret key (libsodium secretbox); only a session that logs in
// decrypts it. The key is a random 32-byte file "Orvex4.key" in the run's
// per-user settings folder (Folders::settings, beside the per-user settings
// store), created with mode 0600 on first use.
#include <string>
#include <string_view>

#include "base/error.h"

namespace orvx::core {

// Numbers of the errors (orvx::Error) of the password store.
enum PasswordErrorNumber : int {
    kErrCryptoInit = 30001,     // the crypto library cannot be started
    kErrKeyDamaged = 30002,     // the key file has the wrong size
    kErrKeyUnreadable = 30003,  // the key file cannot be read (or is missing when reading)
    kErrKeyNotCreated = 30004,  // the key file cannot be created
    kErrStoredDamaged = 30005,  // the stored value is not a sealed password
    kErrNotDecrypted = 30006,   // the stored value does not open with this key
};

// Path of the key file.
std::string passwordKeyPath();

// The stored form of a password: "$sb1$" followed by Base64 of nonce and
// ciphertext. An empty password stays empty. Raises orvx::Error (3000x) when the
// key cannot be read or created.
std::string encryptPassword(std::string_view plain);

// The password of a stored value. A value without the "$sb1$" mark was
// stored before encryption and is returned as it stands. Raises
// orvx::Error (3000x) when the key is missing or the value was altered.
std::string decryptPassword(std::string_view stored);

bool isEncryptedPassword(std::string_view stored);

// True when a stored value gives its password here (an empty value, one
// stored before encryption, or one that opens with this computer's key).
// The password itself is not kept.
bool storedPasswordOpens(std::string_view stored);

// What an operator is told when an account's stored password does not open
// here (the key file is missing or is another computer's, as after a restore
// on a new computer): the account, and that the password is to be entered
// again in the account window.
std::string passwordUnreadableText(std::string_view accountId);

}  // namespace orvx::core
