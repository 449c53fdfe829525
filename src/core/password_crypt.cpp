// Password encryption with libsodium secretbox and a per-user key file.
#include "core/password_crypt.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "base/folders.h"

namespace orvx::core {

namespace {

namespace fs = std::filesystem;

// Prefix of every encrypted value; decryptPassword returns any stored text without it unchanged.
constexpr std::string_view kMark = "$sb1$";

void initSodium() {
    if (sodium_init() < 0) throw Error(kErrCryptoInit, "暗号ライブラリを初期化できません。");
}

// Retries reads interrupted by EINTR, and returns false on error or a short file. It also needs
// end-of-file after n bytes, so a longer file is rejected too.
bool readAll(int fd, unsigned char* buf, std::size_t n) {
    std::size_t got = 0;
    while (got < n) {
        ssize_t r = ::read(fd, buf + got, n - got);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        got += static_cast<std::size_t>(r);
    }
    unsigned char extra;
    return ::read(fd, &extra, 1) == 0;  // exactly n bytes
}

// Reads the key, creating it (and its folder, 0700) when there is none yet.
std::vector<unsigned char> loadKey(bool create) {
    // Two passes: the first opens an existing key, or creates one and loops. The second then reads
    // whatever key is now at the path, which may be another process's if it won the race. If both
    // passes fail, the final throw is reached.
    std::string path = passwordKeyPath();
    std::vector<unsigned char> key(crypto_secretbox_KEYBYTES);
    for (int attempt = 0; attempt < 2; ++attempt) {
        // O_NOFOLLOW makes a symbolic link at the key path fail to open, and that failure is
        // reported as unreadable.
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd >= 0) {
            bool ok = readAll(fd, key.data(), key.size());
            ::close(fd);
            if (!ok) throw Error(kErrKeyDamaged, "鍵ファイル " + path + " が壊れています。");
            return key;
        }
        // Decryption passes create=false, so a missing key is an error there instead of a fresh
        // key that could not open the stored values.
        if (errno != ENOENT || !create)
            throw Error(kErrKeyUnreadable, "鍵ファイル " + path + " を読めません。");
        std::error_code ec;
        std::string folder = runFolders().settings;
        if (!fs::exists(folder, ec)) {
            fs::create_directories(folder, ec);
            ::chmod(folder.c_str(), 0700);
        }
        std::string tmp = path + ".tmp" + std::to_string(::getpid());
        // The temporary name carries the process id, and O_EXCL refuses to reuse an existing file.
        int w = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (w < 0) throw Error(kErrKeyNotCreated, "鍵ファイル " + path + " を作成できません。");
        randombytes_buf(key.data(), key.size());
        // fsync runs before link so the key bytes are on disk before the file appears under its
        // final name.
        bool ok = ::write(w, key.data(), key.size()) == static_cast<ssize_t>(key.size()) &&
                  ::fsync(w) == 0;
        ::close(w);
        // link() never replaces a key another process created meanwhile.
        if (!ok || (::link(tmp.c_str(), path.c_str()) != 0 && errno != EEXIST)) {
            ::unlink(tmp.c_str());
            throw Error(kErrKeyNotCreated, "鍵ファイル " + path + " を作成できません。");
        }
        ::unlink(tmp.c_str());
    }
    throw Error(kErrKeyUnreadable, "鍵ファイル " + path + " を読めません。");
}

}  // namespace

std::string passwordKeyPath() { return runFolders().settings + "/Orvex4.key"; }

bool isEncryptedPassword(std::string_view stored) {
    return stored.substr(0, kMark.size()) == kMark;
}

std::string encryptPassword(std::string_view plain) {
    // An empty password stays empty and never causes a key file to be created.
    if (plain.empty()) return "";
    initSodium();
    auto key = loadKey(true);
    // The layout is the nonce followed by the MAC and ciphertext that crypto_secretbox_easy
    // writes; the whole buffer is then base64-encoded.
    std::vector<unsigned char> box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES +
                                   plain.size());
    unsigned char* nonce = box.data();
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(box.data() + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(plain.data()), plain.size(), nonce,
                          key.data());
    // Wipes this copy of the key as soon as it is no longer needed.
    sodium_memzero(key.data(), key.size());
    std::string b64(sodium_base64_ENCODED_LEN(box.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(b64.data(), b64.size(), box.data(), box.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    // The encoded length includes the terminating NUL that sodium writes, so the string is cut
    // back to the text before it.
    b64.resize(std::char_traits<char>::length(b64.c_str()));
    return std::string(kMark) + b64;
}

std::string decryptPassword(std::string_view stored) {
    if (!isEncryptedPassword(stored)) return std::string(stored);
    initSodium();
    std::string_view b64 = stored.substr(kMark.size());
    std::vector<unsigned char> box(b64.size());
    std::size_t len = 0;
    // A decoded value shorter than the nonce plus the MAC cannot be a box, so it is reported as
    // damaged before the key is read.
    if (sodium_base642bin(box.data(), box.size(), b64.data(), b64.size(), nullptr, &len, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        len < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES)
        throw Error(kErrStoredDamaged, "保存されたパスワードが壊れています。");
    auto key = loadKey(false);
    // The plaintext length is the decoded length minus the nonce and MAC sizes.
    std::string plain(len - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES, '\0');
    int rc = crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()),
                                        box.data() + crypto_secretbox_NONCEBYTES,
                                        len - crypto_secretbox_NONCEBYTES, box.data(), key.data());
    sodium_memzero(key.data(), key.size());
    if (rc != 0) throw Error(kErrNotDecrypted, "保存されたパスワードを復号できません。");
    return plain;
}

bool storedPasswordOpens(std::string_view stored) {
    // Any std::exception counts as failure, including a missing or damaged key file. The decrypted
    // copy is wiped before returning true.
    try {
        std::string plain = decryptPassword(stored);
        sodium_memzero(plain.data(), plain.size());
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

std::string passwordUnreadableText(std::string_view accountId) {
    return "接続アカウント " + std::string(accountId) +
           " の保存されたパスワードを復号できません。\r\n"
           "接続設定でパスワードを入力し直して下さい。";
}

}  // namespace orvx::core
