#pragma once
// Account passwords at rest: ACCOUNT.PASSWD holds the password encrypted with
// a per-user secret key (libsodium secretbox); only a session that logs in
// decrypts it. The key is a random 32-byte file "Orvex4.key" in the per-user
// settings folder ($XDG_CONFIG_HOME/Marlowan, else ~/.config/Marlowan),
// created with mode 0600 on first use.
#include <stdexcept>
#include <string>
#include <string_view>

namespace orvx::core {

class PasswordError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Path of the key file.
std::string passwordKeyPath();

// The stored form of a password: "$sb1$" followed by Base64 of nonce and
// ciphertext. An empty password stays empty. Raises PasswordError when the
// key cannot be read or created.
std::string encryptPassword(std::string_view plain);

// The password of a stored value. A value without the "$sb1$" mark was
// stored before encryption and is returned as it stands. Raises
// PasswordError when the key is missing or the value was altered.
std::string decryptPassword(std::string_view stored);

bool isEncryptedPassword(std::string_view stored);

}  // namespace orvx::core
