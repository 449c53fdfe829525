#pragma once
// Real mail servers for tests, each run on 127.0.0.1 on a free port by the
// test that needs it and stopped when the object goes away:
//
//   DovecotServer pop;                      // Dovecot POP3
//   pop.addUser("shop", "secret");
//   pop.addMessage("shop", bytes);          // Maildir, in the order added
//   pop.start();                            // pop.port()
//   ... pop.mailbox("shop") gives what is left on the server
//
//   SmtpServer smtp;                        // aiosmtpd, AUTH PLAIN and LOGIN
//   smtp.addUser("shop", "secret");
//   smtp.refuseRecipient("nobody@example.jp");
//   smtp.start();                           // smtp.port()
//   ... smtp.received() gives every accepted message with its envelope
//
// Both serve TLS with a certificate of a TestCa when given one before start()
// (useTls): Dovecot offers STLS on port() and speaks TLS from the start on
// tlsPort(); aiosmtpd offers STARTTLS, or speaks TLS from the start.
//
// Dovecot does not serve mail as root: under root the server runs as the
// unprivileged user "orvxpop", created when missing.
#include <sys/types.h>

#include <string>
#include <vector>

#include "support/test_ca.h"

namespace orvx::test {

class DovecotServer {
  public:
    DovecotServer();
    ~DovecotServer();
    DovecotServer(const DovecotServer&) = delete;
    DovecotServer& operator=(const DovecotServer&) = delete;

    // A mailbox user (before start()).
    void addUser(const std::string& user, const std::string& password);
    // Puts a message into the user's Maildir; messages keep the order in
    // which they were added. Works before and after start().
    void addMessage(const std::string& user, const std::string& bytes);
    // Serves TLS with `cert` from the next start() on.
    void useTls(const ServerCert& cert) { tlsCert_ = cert; }
    // Starts Dovecot; throws std::runtime_error with its log when it fails.
    void start();
    void stop();
    // Ends the server and every open session at once, without a word (its
    // processes killed), as a crash or a cut line does: deletions not yet
    // made final stay undone. start() brings it up again.
    void cut();
    int port() const { return port_; }
    // The port that speaks TLS from the start (with useTls).
    int tlsPort() const { return tlsPort_; }
    // Takes the message at `index` (0-based, server order) out of the
    // user's Maildir, as another client deleting it would.
    void removeMessage(const std::string& user, std::size_t index);
    // Removes the index Dovecot keeps of the user's Maildir (while it is
    // stopped), so that it gives every message a new unique id, as a
    // mailbox re-index does.
    void rebuildIndex(const std::string& user);
    // The messages left in the user's Maildir, in server order.
    std::vector<std::string> mailbox(const std::string& user) const;
    std::string log() const;

  private:
    std::string dir_;
    std::string homeOf(const std::string& user) const;
    std::vector<std::pair<std::string, std::string>> users_;
    uid_t uid_ = 0;
    gid_t gid_ = 0;
    std::string runAs_;
    pid_t pid_ = -1;
    int port_ = 0;
    int tlsPort_ = 0;
    int nextStamp_ = 0;
    ServerCert tlsCert_;
};

class SmtpServer {
  public:
    struct Message {
        std::string mailFrom;
        std::vector<std::string> rcptTo;
        std::string authLogin;  // "" without AUTH
        std::string data;       // as received, dot-unstuffed
        bool tls = false;       // came inside TLS
    };

    SmtpServer();
    ~SmtpServer();
    SmtpServer(const SmtpServer&) = delete;
    SmtpServer& operator=(const SmtpServer&) = delete;

    void addUser(const std::string& user, const std::string& password);
    // RCPT TO for this address is answered 550.
    void refuseRecipient(const std::string& address);
    // Mail is refused until the client has authenticated.
    void requireAuth(bool on) { authRequired_ = on; }
    // The server does not offer this AUTH mechanism ("PLAIN", "LOGIN").
    void excludeAuth(const std::string& mechanism) {
        args_.push_back("--exclude-auth");
        args_.push_back(mechanism);
    }
    // Serves TLS with `cert` from the next start() on: STARTTLS, or TLS from
    // the first byte when `implicit`.
    void useTls(const ServerCert& cert, bool implicit) {
        tlsCert_ = cert;
        implicitTls_ = implicit;
    }
    void start();
    void stop();
    int port() const { return port_; }
    // Accepted messages in order of arrival.
    std::vector<Message> received() const;
    // The login names of every AUTH attempt, accepted or not.
    std::vector<std::string> authAttempts() const;
    std::string log() const;

  private:
    std::string dir_;
    std::vector<std::string> args_;
    bool authRequired_ = false;
    ServerCert tlsCert_;
    bool implicitTls_ = false;
    pid_t pid_ = -1;
    int port_ = 0;
};

// Bytes of a message from the real test mails (tests/data/mails).
std::string testMail(const std::string& name);

}  // namespace orvx::test
