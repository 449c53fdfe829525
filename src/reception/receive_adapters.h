#pragma once
// The receive session's interfaces on the program's own layers: the POP3
// client, the mail message parser, the MAILDATA table and the Japanese text
// helpers.
#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "base/interaction.h"
#include "platform/db/database.h"
#include "platform/mail/pop3_client.h"
#include "reception/attach_store.h"
#include "reception/pop3_session.h"

namespace orvx::reception {

// The POP3 client as the session sees it. With a policy that honours Esc, a
// running transfer is aborted once the person asked to cancel; other
// progress texts go to the status line with the account name.
class Pop3ClientConnection : public PopConnection {
  public:
    Pop3ClientConnection(platform::mail::Pop3Client& client, Interaction& ui,
                         const ReceivePolicy& policy, std::string accountId);
    void setTimeout(int ms) override;
    void login(const std::string& server, const std::string& user, const std::string& password,
               int port) override;
    long count() override;
    std::string command(const std::string& text, bool multiline) override;
    int state() override;
    bool logout() override;
    bool pipelining() override;

  protected:
    void write(const std::string& text) override;
    std::string read(bool multiline) override;
    void drop() override;

  private:
    platform::mail::Pop3Client& client_;
};

// Reads the header block of fetched bytes without the MIME parser.
ParsedMail parseMailHeader(std::string_view bytes);

// Parses fetched bytes with the mail message reader.
ParsedMail parseMailMessage(std::string_view bytes, platform::mail::AttachmentSink* attachments);

// MAILDATA rows in the program's database. Rows are committed in small
// batches (at most kBatchRows rows or kBatchTime of work, and at every
// flush), so a large mailbox does not pay for one disk sync per mail. The
// rows of a batch are kept in memory and written in one short transaction
// when it is committed: the database is never held while the session waits
// on the network.
class DbMailStore : public MailStore {
  public:
    static constexpr int kBatchRows = 500;
    static constexpr std::chrono::milliseconds kBatchTime{1000};

    // Attachments go to `attachmentFolder` (none kept when it is ""): into
    // its pending folder first, moved in once their rows are committed.
    explicit DbMailStore(platform::db::Database& db, const std::string& attachmentFolder = "");
    ~DbMailStore() override;
    bool exists(const std::string& recvDate, const std::string& fromName,
                const std::string& messId) override;
    void add(const core::MailDataRow& row, const MailIdentity& identity) override;
    std::optional<MailIdentity> identityOf(const std::string& recvDate, const std::string& fromName,
                                           const std::string& messId) override;
    std::vector<StoredMailKey> findByUid(const std::string& uidKey) override;
    std::vector<StoredMailKey> findByDigest(const std::string& digest) override;
    std::set<std::string> uidsKept(const std::vector<std::string>& uidKeys) override;
    bool sameAsStored(const core::MailDataRow& row, const MailIdentity& identity) override;
    platform::mail::AttachmentSink* attachments() override;
    void flush() override;
    bool pending() const override { return inBatch_; }

    // Rows per batch (tests make it small). The marked points where kill
    // tests stop the process (base/fault_point.h) are "mail-stored" (a row
    // added, its batch not committed) and "batch-committed" (rows
    // committed, their attachment files not yet moved in).
    int batchRows = kBatchRows;

    // The table of identities beside MAILDATA, created with the first mail
    // stored; its rows go with their mails when these are deleted.
    static constexpr char kIdentityTable[] = "MAILDIGEST";

  private:
    platform::db::Recordset& table();
    void keepIdentity(const std::string& isoDate, const std::string& fromName,
                      const std::string& messId, const MailIdentity& identity);
    void writeRow(const core::MailDataRow& row, const MailIdentity& identity);
    // The row of the open batch with this key, or null.
    const std::pair<core::MailDataRow, MailIdentity>* held(const std::string& recvDate,
                                                           const std::string& fromName,
                                                           const std::string& messId) const;
    std::vector<StoredMailKey> findBy(const char* column, const std::string& value);
    bool identitiesKept();
    // True when two attachment lists name the same attachments in the same
    // order with the same bytes.
    bool sameAttachments(const std::string& storedList, const std::string& newList);
    // Every attachment file a stored mail lists.
    std::set<std::string> listedFiles();
    platform::db::Database& db_;
    platform::db::Recordset table_;  // MAILDATA, opened once on first use
    bool identityTable_ = false;     // known to exist
    std::unique_ptr<AttachmentStore> files_;
    std::vector<std::string> batchFiles_;  // attachment files of the open batch
    std::vector<std::pair<core::MailDataRow, MailIdentity>> held_;  // rows of the open batch
    bool inBatch_ = false;
    int pending_ = 0;
    std::chrono::steady_clock::time_point batchStart_;
};

// The Japanese text helpers the session uses on header texts.
HeaderDecoders standardDecoders();

// One POP3 session for one account on the program's database with a new
// POP3 client; with `trace` the protocol goes to "pop3.log" in the program
// folder (passwords masked). The account's password is the stored form: the
// session decrypts it for the login. `batchRows`: rows per committed batch
// of the mail store (tests make it small).
SessionOutcome receiveAccount(platform::db::Database& db, const Pop3Account& account,
                              const ReceivePolicy& policy, const ReceiveSettings& settings,
                              Interaction& ui, Clock& clock, bool trace = false,
                              int batchRows = DbMailStore::kBatchRows);

}  // namespace orvx::reception
