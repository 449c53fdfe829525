/*
 * Adapts the receive session's connection, mail store and header decoders onto the program's POP3
 * client, mail parser, database and Japanese text helpers. Pop3ClientConnection forwards each call
 * to the client and, as the policy asks, hooks the client's progress callback for cancelling and
 * status text. DbMailStore holds added rows with their identities in memory until flush writes
 * them all in one transaction, after the pending attachment files are synced; the files are
 * published only after the commit. Its look-ups check the held batch before the MAILDATA and
 * MAILDIGEST tables, so a mail added but not yet committed is still found. receiveAccount builds
 * these objects for one account and runs S_POP3 on them.
 */
#include "reception/receive_adapters.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include "base/fault_point.h"
#include "base/text.h"
#include "core/password_crypt.h"
#include "core/settings.h"
#include "platform/jcode/jcode.h"
#include "platform/jcode/mime_text.h"
#include "platform/mail/mail_error.h"
#include "platform/mail/mail_message.h"
#include "reception/attach_files.h"
#include "reception/header_decoding.h"

namespace orvx::reception {

namespace mail = platform::mail;
namespace db = platform::db;

// The callback captures `this` and `ui` by reference and `accountId` by value, so the connection
// and the interaction must outlive any progress call the client makes.
Pop3ClientConnection::Pop3ClientConnection(mail::Pop3Client& client, Interaction& ui,
                                           const ReceivePolicy& policy, std::string accountId)
    : client_(client) {
    // With neither progress nor cancelling in the policy, no progress callback is set here.
    if (!policy.showProgress && !policy.honourCancel) return;
    const bool cancel = policy.honourCancel;
    const bool progress = policy.showProgress;
    client_.setProgress(
        [this, &ui, cancel, progress, accountId](int code, std::int64_t, const std::string& text) {
            // Transfer progress only checks for cancelling; aborting from inside the callback
            // stops the running transfer. Any other code with a non-empty text goes to the status
            // line, prefixed with the account id.
            if (code == mail::kProgressTransfer) {
                if (cancel && ui.cancelRequested()) client_.abort();
            } else if (progress && !text.empty()) {
                ui.status("ｱｶｳﾝﾄ：" + accountId + "  " + text);
            }
        });
}

void Pop3ClientConnection::setTimeout(int ms) { client_.setTimeout(ms); }

void Pop3ClientConnection::login(const std::string& server, const std::string& user,
                                 const std::string& password, int port) {
    client_.login(server, user, password, port);
}

bool Pop3ClientConnection::pipelining() { return client_.pipelining(); }

void Pop3ClientConnection::write(const std::string& text) { client_.sendCommand(text); }

std::string Pop3ClientConnection::read(bool multiline) { return client_.readReply(multiline); }

void Pop3ClientConnection::drop() { client_.abort(); }

long Pop3ClientConnection::count() { return client_.count(); }

std::string Pop3ClientConnection::command(const std::string& text, bool multiline) {
    return client_.command(text, multiline);
}

int Pop3ClientConnection::state() { return client_.state(); }

bool Pop3ClientConnection::logout() { return client_.logout(); }

// Only the header fields are filled: body, stored files and problems keep their defaults, and no
// attachment can be stored because no sink is passed.
ParsedMail parseMailHeader(std::string_view bytes) {
    const mail::MailHeader header = mail::readMailHeader(bytes);
    ParsedMail out;
    out.rawHeader = header.rawHeader;
    out.date = header.header("Date");
    out.messageId = header.header("Message-ID");
    out.received = header.header("Received");
    out.from = header.from;
    out.subject = header.subject;
    out.to = header.to;
    return out;
}

ParsedMail parseMailMessage(std::string_view bytes, mail::AttachmentSink* attachments) {
    const mail::MailMessage msg = mail::MailMessage::parse(bytes, attachments);
    ParsedMail out;
    out.rawHeader = msg.rawHeader();
    out.date = msg.header("Date");
    out.messageId = msg.header("Message-ID");
    out.received = msg.header("Received");
    out.from = msg.from();
    out.subject = msg.subject();
    out.to = msg.to();
    // The body counts as MIME whenever a MIME-Version header is present, whatever its value.
    out.body.mime = !msg.header("MIME-Version").empty();
    out.body.contentType = msg.header("Content-Type");
    out.body.messageText = msg.text();
    for (const auto& p : msg.parts()) {
        MailPart part;
        part.contentType = p.header("Content-Type");
        part.contentDisposition = p.header("Content-Disposition");
        part.text = p.text;
        part.storedPath = p.storedFile;
        part.fileName = p.fileName;
        part.attachment = p.attachment;
        part.mediaType = p.mediaType;
        out.body.parts.push_back(std::move(part));
    }
    out.storedFiles = msg.storedFiles();
    out.problems = msg.problems();
    return out;
}

// With an empty folder `files_` stays null, attachments() returns null and every later use of
// `files_` is guarded. The open callback queries MAILDATA through `db_`, so the database must be
// usable at construction.
DbMailStore::DbMailStore(db::Database& db, const std::string& attachmentFolder) : db_(db) {
    if (attachmentFolder.empty()) return;
    files_ = std::make_unique<AttachmentStore>(attachmentFolder);
    // Files a killed session left are settled now; a folder that cannot be
    // used is reported when the first attachment is stored.
    try {
        files_->open([this] { return listedFiles(); });
    } catch (const std::exception&) {
    }
}

// A destructor must not throw, so flush errors are swallowed. A failure here leaves the held rows
// unwritten and their files discarded by flush.
DbMailStore::~DbMailStore() {
    try {
        flush();
    } catch (...) {
    }
}

platform::mail::AttachmentSink* DbMailStore::attachments() { return files_.get(); }

// Each non-empty ATTACH list is split, and only entries that name a stored file are collected; the
// set merges a file listed by several rows.
std::set<std::string> DbMailStore::listedFiles() {
    std::set<std::string> out;
    db::Recordset rs = db_.openRecordset(
        "SELECT [ATTACH] FROM [MAILDATA] WHERE [ATTACH] IS NOT NULL AND [ATTACH] <> ''");
    for (; !rs.eof(); rs.moveNext())
        for (const AttachEntry& e : splitAttachList(rs.text("ATTACH")))
            if (!e.storedFile.empty()) out.insert(e.storedFile);
    return out;
}

void DbMailStore::flush() {
    // The batch state is reset before anything is written, so a flush that fails leaves no open
    // batch: its rows are dropped, its files discarded and the exception rethrown to the caller.
    if (!inBatch_) return;
    inBatch_ = false;
    pending_ = 0;
    std::vector<std::string> files = std::move(batchFiles_);
    // A moved-from vector is valid but unspecified; clear makes it surely empty for the next
    // batch.
    batchFiles_.clear();
    std::vector<std::pair<core::MailDataRow, MailIdentity>> rows = std::move(held_);
    held_.clear();
    // Rollback is tried only once beginTrans has succeeded, and its own error is swallowed so the
    // original exception is the one rethrown.
    bool began = false;
    try {
        // The files the rows list are durable before the rows are.
        if (files_ && !files.empty()) files_->syncPending();
        db_.beginTrans();
        began = true;
        for (const auto& [row, identity] : rows) writeRow(row, identity);
        db_.commitTrans();
    } catch (...) {
        if (began) {
            try {
                db_.rollback();
            } catch (...) {
            }
        }
        if (files_) files_->discard(files);
        throw;
    }
    orvx::faultPoint("batch-committed");
    // Only now do the files of the committed mails appear.
    if (files_) files_->publish(files);
    // The committed hook is optional and runs only after a successful commit and publish.
    if (committed) committed();
}

const std::pair<core::MailDataRow, MailIdentity>* DbMailStore::held(
    const std::string& recvDate, const std::string& fromName, const std::string& messId) const {
    if (held_.empty()) return nullptr;
    // The message id and the sender compare without case, and both dates go through dateTextToIso,
    // so two spellings of the same date match.
    const std::string iso = dateTextToIso(recvDate);
    // The message id tells the rows apart at once; the date is made
    // comparable only for a row that matches on the rest.
    for (const auto& h : held_)
        if (orvx::equalsNoCase(h.first.MESS_ID, messId) &&
            orvx::equalsNoCase(h.first.FROM_NAME, fromName) &&
            dateTextToIso(h.first.RECV_DATE) == iso)
            return &h;
    return nullptr;
}

bool DbMailStore::exists(const std::string& recvDate, const std::string& fromName,
                         const std::string& messId) {
    if (held(recvDate, fromName, messId)) return true;
    // MAILDATA rows store their date in ISO form (see writeRow), so the key is converted before
    // the seek.
    return table().seek({dateTextToIso(recvDate), fromName, messId});
}

namespace {

// Only the date part, the first ten characters, has its dashes turned into slashes: "YYYY-MM-DD
// hh:mm:ss" becomes "YYYY/MM/DD hh:mm:ss", and the time is left as it is.
std::string isoToDateText(std::string iso) {
    for (std::size_t i = 0; i < iso.size() && i < 10; ++i)
        if (iso[i] == '-') iso[i] = '/';
    return iso;
}

}  // namespace

// Only a positive answer is cached; while the table is missing, hasTable is asked again on each
// call.
bool DbMailStore::identitiesKept() {
    if (!identityTable_) identityTable_ = db_.hasTable(kIdentityTable);
    return identityTable_;
}

void DbMailStore::keepIdentity(const std::string& isoDate, const std::string& fromName,
                               const std::string& messId, const MailIdentity& identity) {
    // The table, its two indexes and the trigger are created on first use; IF NOT EXISTS makes a
    // repeat harmless. The trigger deletes an identity row together with its MAILDATA row.
    if (!identitiesKept()) {
        const std::string t = std::string("\"") + kIdentityTable + "\"";
        db_.execute("CREATE TABLE IF NOT EXISTS " + t +
                    " (\"RECV_DATE\" DATETIME, \"FROM_NAME\" TEXT(255) COLLATE NOCASE, "
                    "\"MESS_ID\" TEXT(255) COLLATE NOCASE, \"DIGEST\" TEXT(32), "
                    "\"UID_KEY\" TEXT(32), PRIMARY KEY (\"RECV_DATE\", \"FROM_NAME\", "
                    "\"MESS_ID\"))");
        db_.execute("CREATE INDEX IF NOT EXISTS \"MAILDIGEST_DIGEST\" ON " + t + " (\"DIGEST\")");
        db_.execute("CREATE INDEX IF NOT EXISTS \"MAILDIGEST_UID_KEY\" ON " + t + " (\"UID_KEY\")");
        db_.execute(
            "CREATE TRIGGER IF NOT EXISTS \"MAILDIGEST_GONE\" AFTER DELETE ON "
            "\"MAILDATA\" BEGIN DELETE FROM " +
            t +
            " WHERE \"RECV_DATE\" = old.\"RECV_DATE\" AND \"FROM_NAME\" = "
            "old.\"FROM_NAME\" AND \"MESS_ID\" = old.\"MESS_ID\"; END");
        identityTable_ = true;
    }
    // The primary key is date, sender and message id, so keeping an identity again replaces its
    // digest and uid key instead of adding a row.
    db_.execute("INSERT OR REPLACE INTO \"" + std::string(kIdentityTable) +
                    "\" (\"RECV_DATE\", \"FROM_NAME\", \"MESS_ID\", \"DIGEST\", \"UID_KEY\") "
                    "VALUES (?1, ?2, ?3, ?4, ?5)",
                {db::Value(isoDate), db::Value(fromName), db::Value(messId),
                 db::Value(identity.digest), db::Value(identity.uidKey)});
}

std::optional<MailIdentity> DbMailStore::identityOf(const std::string& recvDate,
                                                    const std::string& fromName,
                                                    const std::string& messId) {
    // A held row answers with its identity at once; otherwise the table is queried with the ISO
    // date, and there is no identity when the table is missing or has no matching row.
    if (const auto* h = held(recvDate, fromName, messId)) return h->second;
    if (!identitiesKept()) return std::nullopt;
    db::Recordset rs = db_.openRecordset(
        "SELECT \"DIGEST\", \"UID_KEY\" FROM \"" + std::string(kIdentityTable) +
            "\" WHERE \"RECV_DATE\" = ?1 AND \"FROM_NAME\" = ?2 AND \"MESS_ID\" = ?3",
        {db::Value(dateTextToIso(recvDate)), db::Value(fromName), db::Value(messId)});
    if (rs.eof()) return std::nullopt;
    return MailIdentity{rs.text("DIGEST"), rs.text("UID_KEY")};
}

// The condition on an identity row `d` that its mail is still stored.
constexpr char kStillStored[] =
    " AND EXISTS (SELECT 1 FROM \"MAILDATA\" AS m WHERE m.\"RECV_DATE\" = d.\"RECV_DATE\" "
    "AND m.\"FROM_NAME\" = d.\"FROM_NAME\" AND m.\"MESS_ID\" = d.\"MESS_ID\")";

std::vector<StoredMailKey> DbMailStore::findBy(const char* column, const std::string& value) {
    std::vector<StoredMailKey> out;
    // An empty value finds nothing, so mails without a uid key or digest never match each other.
    if (value.empty()) return out;
    // The column name is spliced into the SQL text; it comes only from findByUid and findByDigest.
    const bool byUid = std::string_view(column) == "UID_KEY";
    for (const auto& [row, identity] : held_)
        if ((byUid ? identity.uidKey : identity.digest) == value)
            out.push_back({row.RECV_DATE, row.FROM_NAME, row.MESS_ID, identity.uidKey});
    if (!identitiesKept()) return out;
    // Looked up for most mails of a session: a read-only set (DISTINCT),
    // which opens with one statement and no look at the table's fields.
    db::Recordset rs = db_.openRecordset(
        "SELECT DISTINCT d.\"RECV_DATE\", d.\"FROM_NAME\", d.\"MESS_ID\", d.\"UID_KEY\" FROM \"" +
            std::string(kIdentityTable) + "\" AS d WHERE d.\"" + column + "\" = ?1" + kStillStored,
        {db::Value(value)});
    for (; !rs.eof(); rs.moveNext())
        out.push_back({isoToDateText(rs.text("RECV_DATE")), rs.text("FROM_NAME"),
                       rs.text("MESS_ID"), rs.text("UID_KEY")});
    return out;
}

std::set<std::string> DbMailStore::uidsKept(const std::vector<std::string>& uidKeys) {
    std::set<std::string> out;
    for (const auto& h : held_)
        if (std::find(uidKeys.begin(), uidKeys.end(), h.second.uidKey) != uidKeys.end())
            out.insert(h.second.uidKey);
    if (!identitiesKept()) return out;
    // One look-up for a whole batch of mails, a few hundred keys at a time.
    constexpr std::size_t kKeysPerQuery = 200;
    for (std::size_t at = 0; at < uidKeys.size(); at += kKeysPerQuery) {
        const std::size_t n = std::min(kKeysPerQuery, uidKeys.size() - at);
        std::string list;
        db::Params params;
        for (std::size_t k = 0; k < n; ++k) {
            // The placeholders restart at ?1 in each chunk: k = 0 gives "?1", then ", ?2" and so
            // on, matching the order of `params`.
            list += (k ? ", ?" : "?") + std::to_string(k + 1);
            params.emplace_back(uidKeys[at + k]);
        }
        db::Recordset rs = db_.openRecordset(
            "SELECT DISTINCT d.\"UID_KEY\" FROM \"" + std::string(kIdentityTable) +
                "\" AS d WHERE d.\"UID_KEY\" IN (" + list + ")" + kStillStored,
            params);
        for (; !rs.eof(); rs.moveNext()) out.insert(rs.text("UID_KEY"));
    }
    return out;
}

std::vector<StoredMailKey> DbMailStore::findByUid(const std::string& uidKey) {
    return findBy("UID_KEY", uidKey);
}

std::vector<StoredMailKey> DbMailStore::findByDigest(const std::string& digest) {
    return findBy("DIGEST", digest);
}

namespace {

// The whole content of a file; false when it cannot be read.
bool fileBytes(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    // An empty file reads as "" and succeeds; only a stream that went bad while reading fails.
    return !in.bad();
}

}  // namespace

// Entries are compared in order: display name first, then the full bytes of both files. A file
// that cannot be read counts as different. Two empty lists are the same.
bool DbMailStore::sameAttachments(const std::string& storedList, const std::string& newList) {
    const std::vector<AttachEntry> stored = splitAttachList(storedList);
    const std::vector<AttachEntry> fetched = splitAttachList(newList);
    if (stored.size() != fetched.size()) return false;
    for (std::size_t k = 0; k < stored.size(); ++k) {
        if (stored[k].displayName != fetched[k].displayName) return false;
        // With an attachment store, a stored name is resolved through readablePath; without one
        // the name is used as a path directly.
        const auto where = [this](const std::string& path) {
            return files_ ? files_->readablePath(path) : path;
        };
        std::string a, b;
        if (!fileBytes(where(stored[k].storedFile), a) ||
            !fileBytes(where(fetched[k].storedFile), b) || a != b)
            return false;
    }
    return true;
}

bool DbMailStore::sameAsStored(const core::MailDataRow& row, const MailIdentity& identity) {
    std::string body, attach;
    bool identityKept = true;
    // A held row is compared as it is and keeps identityKept true, because writeRow stores its
    // identity when the batch is flushed.
    if (const auto* h = held(row.RECV_DATE, row.FROM_NAME, row.MESS_ID)) {
        body = h->first.BODY;
        attach = h->first.ATTACH;
    } else {
        db::Recordset rs = db_.openRecordset(
            "SELECT \"BODY\", \"ATTACH\" FROM \"MAILDATA\" WHERE \"RECV_DATE\" = ?1 AND "
            "\"FROM_NAME\" = ?2 AND \"MESS_ID\" = ?3",
            {db::Value(dateTextToIso(row.RECV_DATE)), db::Value(row.FROM_NAME),
             db::Value(row.MESS_ID)});
        // No stored row with this key means not the same.
        if (rs.eof()) return false;
        body = rs.text("BODY");
        attach = rs.text("ATTACH");
        rs.close();
        identityKept = identityOf(row.RECV_DATE, row.FROM_NAME, row.MESS_ID).has_value();
    }
    if (body != row.BODY || !sameAttachments(attach, row.ATTACH)) return false;
    // A mail stored before identities were kept is known by this one from
    // now on; one that has an identity keeps it.
    if (!identityKept)
        keepIdentity(dateTextToIso(row.RECV_DATE), row.FROM_NAME, row.MESS_ID, identity);
    return true;
}

void DbMailStore::add(const core::MailDataRow& row, const MailIdentity& identity) {
    const std::vector<AttachEntry> entries = splitAttachList(row.ATTACH);
    // Only entries naming a stored file are tracked; they are published or discarded with the row.
    std::vector<std::string> files;
    for (const AttachEntry& e : entries)
        if (!e.storedFile.empty()) files.push_back(e.storedFile);
    // A transaction of the caller's stays the caller's to commit: the row
    // and its files go in now.
    if (!inBatch_ && db_.inTransaction()) {
        writeRow(row, identity);
        if (files_) files_->publish(files);
        return;
    }
    if (!inBatch_) {
        inBatch_ = true;
        // The batch's age is measured from its first row.
        batchStart_ = std::chrono::steady_clock::now();
    }
    held_.emplace_back(row, identity);
    batchFiles_.insert(batchFiles_.end(), files.begin(), files.end());
    orvx::faultPoint("mail-stored");
    // The age is checked only when a row is added, so an idle batch waits for the next add, an
    // explicit flush or the destructor. With batchRows 3, the third add flushes.
    if (++pending_ >= batchRows || std::chrono::steady_clock::now() - batchStart_ >= kBatchTime)
        flush();
}

void DbMailStore::writeRow(const core::MailDataRow& row, const MailIdentity& identity) {
    // The identity first: one left without its row is never found.
    keepIdentity(dateTextToIso(row.RECV_DATE), row.FROM_NAME, row.MESS_ID, identity);
    // The MAILDATA recordset is opened once and reused for every row.
    db::Recordset& rs = table();
    rs.addNew();
    try {
        core::MailDataRow stored = row;
        stored.RECV_DATE = dateTextToIso(row.RECV_DATE);
        stored.JRNL_FLG = 0;  // not sorted yet
        core::writeRow(rs, stored);
        if (row.ATTACH.empty()) rs.set("ATTACH", db::Value());  // no attachment: Null
        rs.update();
    } catch (...) {
        rs.cancelUpdate();  // a row that cannot be written is never half-written
        throw;
    }
}

db::Recordset& DbMailStore::table() {
    if (!table_.isOpen()) table_ = db_.openTable("MAILDATA");
    return table_;
}

// Each decoder forwards its text to the matching jcode function.
HeaderDecoders standardDecoders() {
    HeaderDecoders d;
    d.convertJapanese = [](std::string_view t) { return jcode::F_ConvertJapanese(t); };
    d.mimeHeaderDecode = [](std::string_view t) { return jcode::mimeHeaderDecode(t); };
    d.stripByWayOf = [](std::string_view t) { return jcode::F_StripByWayOf(t); };
    return d;
}

ReceiveSettings ReceiveSettings::read() {
    using core::F_GetSetting;
    namespace kind = core::SettingKind;
    ReceiveSettings s;
    s.programFolder = core::programFolder();
    // Logging is on only for a positive value, while any non-zero value turns attachments off.
    s.getLog = orvx::val(F_GetSetting(kind::GetLog, "0")) > 0;
    s.logPath = F_GetSetting(kind::LogPath, "");
    s.noAttach = orvx::val(F_GetSetting(kind::NoAttach, "0")) != 0;
    s.timeoutMs = static_cast<int>(orvx::val(F_GetSetting(kind::Timeout, "0")));
    // Attachments go to the program folder when no path is set.
    s.attachPath = F_GetSetting(kind::AttachPath, s.programFolder);
    s.uidlPath = F_GetSetting(kind::UidlPath, "");
    // The count is rounded half to even: 2.5 gives 2 and 3.5 gives 4.
    s.pop3SessCnt =
        static_cast<long>(orvx::roundHalfEven(orvx::val(F_GetSetting(kind::Pop3SessCnt, "0"))));
    return s;
}

SessionOutcome receiveAccount(db::Database& db, const Pop3Account& account,
                              const ReceivePolicy& policy, const ReceiveSettings& settings,
                              Interaction& ui, Clock& clock, bool trace,
                              int batchRows) {
    // The client, connection, store and session live in this frame; they are destroyed in reverse
    // order, so the store flushes any remaining batch when S_POP3 returns or throws, before the
    // connection and the client go.
    mail::Pop3Client client(&ui);
    if (trace) client.trace(settings.programFolder + "/pop3.log", true, true, "Send:", "Recv:");
    Pop3ClientConnection connection(client, ui, policy, account.accountId);
    // With noAttach the store gets no folder, so the session receives a null attachment sink.
    DbMailStore store(db, settings.noAttach ? "" : settings.attachPath);
    store.batchRows = batchRows;
    Pop3Session session(connection, store, parseMailMessage, standardDecoders(), ui, clock, policy,
                        settings);
    session.revealPassword = [](const std::string& stored) {
        return core::decryptPassword(stored);
    };
    session.headerReader = parseMailHeader;
    return session.S_POP3(account);
}

}  // namespace orvx::reception
