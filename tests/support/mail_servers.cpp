#include "support/mail_servers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "support/scripted_server.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace orvx::test {

namespace {

constexpr const char* kDovecotUser = "orvxpop";

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out) throw std::runtime_error("cannot write " + path);
}

// True when the unprivileged user for Dovecot exists and its group
// resolves: useradd writes the user database before the group database, so
// a user found alone may still be on its way.
bool dovecotUserResolves() {
    const passwd* pw = ::getpwnam(kDovecotUser);
    return pw && ::getgrgid(pw->pw_gid);
}

// Makes sure the unprivileged user for Dovecot and its group exist (root
// only). Whenever either is missing the test takes a lock, so that only one
// of the tests running in parallel creates them and the others wait until
// both are written.
void ensureDovecotUser() {
    if (dovecotUserResolves()) return;
    const int lock = ::open("/tmp/orvx-test-useradd.lock", O_CREAT | O_RDWR | O_CLOEXEC, 0600);
    if (lock >= 0) ::flock(lock, LOCK_EX);
    if (const passwd* pw = ::getpwnam(kDovecotUser); !pw) {
        const int rc = std::system(
            "useradd --system --no-create-home --home-dir /nonexistent "
            "--shell /usr/sbin/nologin orvxpop >/dev/null 2>&1");
        (void)rc;
    } else if (!::getgrgid(pw->pw_gid)) {
        // The user is there without its group (removed since): made again
        // with the user's group id.
        const std::string add =
            "groupadd --system --gid " + std::to_string(pw->pw_gid) + " orvxpop >/dev/null 2>&1";
        const int rc = std::system(add.c_str());
        (void)rc;
    }
    const bool resolves = dovecotUserResolves();
    if (lock >= 0) ::close(lock);
    if (!resolves) throw std::runtime_error("cannot create the user orvxpop and its group");
}

// Waits until the server on `port` greets with `greetingPrefix`; false when
// the process `pid` ended or nothing came within the time.
bool waitForGreeting(int port, const std::string& greetingPrefix, pid_t pid, int ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) return false;
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(static_cast<uint16_t>(port));
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0) {
            std::string got;
            pollfd p{fd, POLLIN, 0};
            while (got.find('\n') == std::string::npos && ::poll(&p, 1, 2000) > 0) {
                char buf[256];
                const ssize_t n = ::recv(fd, buf, sizeof(buf), 0);
                if (n <= 0) break;
                got.append(buf, static_cast<std::size_t>(n));
            }
            ::send(fd, "QUIT\r\n", 6, MSG_NOSIGNAL);
            ::close(fd);
            if (got.rfind(greetingPrefix, 0) == 0) return true;
        } else {
            ::close(fd);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// Waits until the log at `path` holds `text`; false when the process `pid`
// ended or the text did not come within the time.
bool waitForLog(const std::string& path, const std::string& text, pid_t pid, int ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) return false;
        if (readFile(path).find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// Stops a child: SIGTERM, then SIGKILL when it does not end in time.
void stopChild(pid_t& pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    for (int i = 0; i < 200; ++i) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid) {
            pid = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    pid = -1;
}

// Starts `argv` with output into `logPath`, optionally as another user.
pid_t spawn(const std::vector<std::string>& argv, const std::string& logPath, bool switchUser,
            uid_t uid, gid_t gid) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const int logFd = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (switchUser && logFd >= 0 && ::fchown(logFd, uid, gid) != 0) {
        ::close(logFd);
        throw std::runtime_error("cannot hand the log to the server user");
    }
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        if (logFd >= 0) {
            ::dup2(logFd, 1);
            ::dup2(logFd, 2);
        }
        const int devnull = ::open("/dev/null", O_RDONLY);
        if (devnull >= 0) ::dup2(devnull, 0);
        ::setpgid(0, 0);
        if (switchUser) {
            if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
                _exit(126);
        }
        ::execv(args[0], args.data());
        _exit(127);
    }
    if (logFd >= 0) ::close(logFd);
    return pid;
}

std::string makeServerDir(const char* tag) {
    std::string tmpl =
        (fs::temp_directory_path() / (std::string("orvx-") + tag + "-XXXXXX")).string();
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    return tmpl;
}

}  // namespace

std::string testMail(const std::string& name) {
    const std::string path = std::string(ORVX_TESTDATA_DIR) + "/mails/" + name;
    if (!fs::exists(path)) throw std::runtime_error("missing test mail " + path);
    return readFile(path);
}

// ---------------------------------------------------------------- Dovecot

DovecotServer::DovecotServer() {
    dir_ = makeServerDir("dovecot");
    if (::geteuid() == 0) {
        ensureDovecotUser();
        const passwd* pw = ::getpwnam(kDovecotUser);
        uid_ = pw->pw_uid;
        gid_ = pw->pw_gid;
        runAs_ = kDovecotUser;
    } else {
        uid_ = ::geteuid();
        gid_ = ::getegid();
        const passwd* pw = ::getpwuid(uid_);
        runAs_ = pw ? pw->pw_name : std::to_string(uid_);
    }
    for (const char* sub : {"run", "state", "home"}) fs::create_directories(fs::path(dir_) / sub);
}

DovecotServer::~DovecotServer() {
    stop();
    std::error_code ec;
    fs::remove_all(dir_, ec);
}

std::string DovecotServer::homeOf(const std::string& user) const { return dir_ + "/home/" + user; }

void DovecotServer::addUser(const std::string& user, const std::string& password) {
    users_.emplace_back(user, password);
    for (const char* sub : {"cur", "new", "tmp"}) {
        fs::create_directories(fs::path(homeOf(user)) / "Maildir" / sub);
    }
}

void DovecotServer::addMessage(const std::string& user, const std::string& bytes) {
    const std::string maildir = homeOf(user) + "/Maildir";
    if (!fs::exists(maildir)) throw std::runtime_error("no mailbox user " + user);
    // Dovecot orders new mail by the time stamp at the start of the name.
    ++nextStamp_;
    const std::string name =
        std::to_string(1700000000 + nextStamp_) + ".M" + std::to_string(nextStamp_) + "P1.orvxtest";
    const std::string tmp = maildir + "/tmp/" + name;
    writeFile(tmp, bytes);
    if (::geteuid() == 0 && ::chown(tmp.c_str(), uid_, gid_) != 0) {
        throw std::runtime_error("chown failed");
    }
    fs::rename(tmp, maildir + "/new/" + name);
}

void DovecotServer::start() {
    if (pid_ > 0) return;
    if (!fs::exists("/usr/sbin/dovecot")) throw std::runtime_error("Dovecot is not installed");
    std::string passwdFile;
    for (const auto& [user, password] : users_) {
        passwdFile += user + ":{PLAIN}" + password + ":" + std::to_string(uid_) + ":" +
                      std::to_string(gid_) + "::" + homeOf(user) + "\n";
    }
    writeFile(dir_ + "/passwd", passwdFile);
    const group* gr = ::getgrgid(gid_);
    const std::string group = gr ? gr->gr_name : std::to_string(gid_);

    const bool tls = !tlsCert_.certFile.empty();
    if (tls) {
        // Copied beside the configuration, where the server's user can read them.
        fs::create_directories(dir_ + "/ssl");
        fs::copy_file(tlsCert_.certFile, dir_ + "/ssl/cert.pem",
                      fs::copy_options::overwrite_existing);
        fs::copy_file(tlsCert_.keyFile, dir_ + "/ssl/key.pem",
                      fs::copy_options::overwrite_existing);
    }

    // A greeting that only this server gives: its folder is its own.
    const std::string greeting = "orvx-test " + fs::path(dir_).filename().string();
    std::string lastLog;
    for (int attempt = 0; attempt < 3; ++attempt) {
        port_ = freeLoopbackPort();
        tlsPort_ = 0;
        if (tls) {
            do {
                tlsPort_ = freeLoopbackPort();
            } while (tlsPort_ == port_);
        }
        std::ostringstream conf;
        conf << "protocols = pop3\n"
             << "listen = 127.0.0.1\n"
             << "base_dir = " << dir_ << "/run\n"
             << "state_dir = " << dir_ << "/state\n"
             << "log_path = " << dir_ << "/dovecot.log\n"
             << (tls ? "ssl = yes\nssl_cert = <" + dir_ + "/ssl/cert.pem\nssl_key = <" + dir_ +
                           "/ssl/key.pem\n"
                     : std::string("ssl = no\n"))
             << "disable_plaintext_auth = no\n"
             << "auth_mechanisms = plain\n"
             << "default_internal_user = " << runAs_ << "\n"
             << "default_internal_group = " << group << "\n"
             << "default_login_user = " << runAs_ << "\n"
             << "first_valid_uid = " << uid_ << "\n"
             << "last_valid_uid = 0\n"
             << "first_valid_gid = 0\n"
             << "mail_location = maildir:~/Maildir\n"
             << "pop3_uidl_format = %08Xu%08Xv\n"
             << "passdb {\n  driver = passwd-file\n  args = scheme=PLAIN " << dir_ << "/passwd\n}\n"
             << "userdb {\n  driver = passwd-file\n  args = " << dir_ << "/passwd\n}\n"
             << "service pop3-login {\n  inet_listener pop3 {\n    address = 127.0.0.1\n"
             << "    port = " << port_ << "\n  }\n  inet_listener pop3s {\n"
             << (tls ? "    address = 127.0.0.1\n    port = " + std::to_string(tlsPort_) +
                           "\n    ssl = yes\n"
                     : std::string("    port = 0\n"))
             << "  }\n"
             << "  chroot =\n}\n"
             << "service anvil {\n  chroot =\n}\n"
             << "login_greeting = " << greeting << "\n";
        writeFile(dir_ + "/dovecot.conf", conf.str());
        const bool root = ::geteuid() == 0;
        if (root) {
            for (const auto& e : fs::recursive_directory_iterator(dir_)) {
                if (::lchown(e.path().c_str(), uid_, gid_) != 0)
                    throw std::runtime_error("chown failed");
            }
            if (::chown(dir_.c_str(), uid_, gid_) != 0) throw std::runtime_error("chown failed");
        }
        pid_ = spawn({"/usr/sbin/dovecot", "-F", "-c", dir_ + "/dovecot.conf"},
                     dir_ + "/stderr.log", root, uid_, gid_);
        // Its own greeting, not that of another test's server on the port.
        if (waitForGreeting(port_, "+OK " + greeting, pid_, 15000)) return;
        stopChild(pid_);
        lastLog = log();
        if (lastLog.find("in use") == std::string::npos) break;  // only a port clash is retried
    }
    throw std::runtime_error("Dovecot did not start:\n" + lastLog);
}

void DovecotServer::stop() {
    if (pid_ <= 0) return;
    stopChild(pid_);
}

void DovecotServer::cut() {
    if (pid_ <= 0) return;
    // The server's processes form the group the spawn started.
    ::kill(-pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

void DovecotServer::rebuildIndex(const std::string& user) {
    // The unique-id list and the index go; the file that counts unique-id
    // validities stays, so the new ids differ from the old ones.
    for (const auto& e : fs::directory_iterator(fs::path(homeOf(user)) / "Maildir")) {
        const std::string name = e.path().filename().string();
        if (name == "dovecot-uidlist" || name.rfind("dovecot.index", 0) == 0) fs::remove(e.path());
    }
}

namespace {

// The message files of a Maildir in server order (by the time stamp that
// begins their names).
std::vector<fs::path> messageFiles(const std::string& home) {
    std::vector<fs::path> files;
    for (const char* sub : {"new", "cur"}) {
        const fs::path d = fs::path(home) / "Maildir" / sub;
        if (!fs::exists(d)) continue;
        for (const auto& e : fs::directory_iterator(d)) files.push_back(e.path());
    }
    std::sort(files.begin(), files.end(),
              [](const fs::path& a, const fs::path& b) { return a.filename() < b.filename(); });
    return files;
}

}  // namespace

std::vector<std::string> DovecotServer::mailbox(const std::string& user) const {
    std::vector<std::string> out;
    for (const fs::path& f : messageFiles(homeOf(user))) out.push_back(readFile(f.string()));
    return out;
}

void DovecotServer::removeMessage(const std::string& user, std::size_t index) {
    const std::vector<fs::path> files = messageFiles(homeOf(user));
    if (index < files.size()) fs::remove(files[index]);
}

std::string DovecotServer::log() const {
    return readFile(dir_ + "/dovecot.log") + readFile(dir_ + "/stderr.log");
}

// ---------------------------------------------------------------- SMTP

SmtpServer::SmtpServer() { dir_ = makeServerDir("smtp"); }

SmtpServer::~SmtpServer() {
    stop();
    std::error_code ec;
    fs::remove_all(dir_, ec);
}

void SmtpServer::addUser(const std::string& user, const std::string& password) {
    args_.push_back("--user");
    args_.push_back(user + ":" + password);
}

void SmtpServer::refuseRecipient(const std::string& address) {
    args_.push_back("--refuse");
    args_.push_back(address);
}

void SmtpServer::start() {
    if (pid_ > 0) return;
    fs::create_directories(dir_ + "/mail");
    for (int attempt = 0; attempt < 3; ++attempt) {
        port_ = freeLoopbackPort();
        std::vector<std::string> argv = {
            "/usr/bin/python3",
            std::string(ORVX_SOURCE_DIR) + "/tests/support/smtp_peer.py",
            "--port",
            std::to_string(port_),
            "--dir",
            dir_ + "/mail"};
        argv.insert(argv.end(), args_.begin(), args_.end());
        if (authRequired_) argv.push_back("--auth-required");
        if (!tlsCert_.certFile.empty()) {
            argv.insert(argv.end(),
                        {"--tls-cert", tlsCert_.certFile, "--tls-key", tlsCert_.keyFile});
            if (implicitTls_) argv.push_back("--implicit-tls");
        }
        std::error_code ec;
        fs::remove(dir_ + "/smtp.log", ec);
        pid_ = spawn(argv, dir_ + "/smtp.log", false, 0, 0);
        // A server in TLS from the first byte greets no one in clear: its
        // own start-up check has passed once it says it is ready.
        // Ready once it says so: that follows its own bind, whereas a greeting
        // on the port could come from another test's server that took the
        // port first.
        if (waitForLog(dir_ + "/smtp.log", "READY", pid_, 20000)) return;
        stopChild(pid_);
        if (log().find("in use") == std::string::npos) break;
    }
    throw std::runtime_error("SMTP server did not start:\n" + log());
}

void SmtpServer::stop() { stopChild(pid_); }

std::vector<SmtpServer::Message> SmtpServer::received() const {
    std::vector<std::string> names;
    if (fs::exists(dir_ + "/mail")) {
        for (const auto& e : fs::directory_iterator(dir_ + "/mail")) {
            if (e.path().extension() == ".eml") names.push_back(e.path().stem().string());
        }
    }
    std::sort(names.begin(), names.end());
    std::vector<Message> out;
    for (const auto& n : names) {
        Message m;
        m.data = readFile(dir_ + "/mail/" + n + ".eml");
        std::istringstream env(readFile(dir_ + "/mail/" + n + ".env"));
        std::string line;
        while (std::getline(env, line)) {
            if (line.rfind("MAIL FROM:", 0) == 0)
                m.mailFrom = line.substr(10);
            else if (line.rfind("RCPT TO:", 0) == 0)
                m.rcptTo.push_back(line.substr(8));
            else if (line.rfind("AUTH:", 0) == 0)
                m.authLogin = line.substr(5);
            else if (line == "TLS:yes")
                m.tls = true;
        }
        out.push_back(std::move(m));
    }
    return out;
}

std::vector<std::string> SmtpServer::authAttempts() const {
    std::vector<std::string> out;
    std::istringstream in(readFile(dir_ + "/mail/auth.log"));
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

std::string SmtpServer::log() const { return readFile(dir_ + "/smtp.log"); }

}  // namespace orvx::test
