#pragma once
// The attachment files of mail being received. A file is written into the
// pending folder ".pending" inside the attachment folder and moved in only
// once the row of its mail is committed, so the attachment folder never holds
// a file that no stored mail lists. A session killed between the two leaves
// its files in the pending folder; the next session moves in those that a
// stored mail lists and removes the others.
//
// File names: the safe base name of the name the mail gives, then
// "name(1).ext", "name(2).ext", ...; the next free number of every name is
// kept from one scan of the folder, so storing costs the same with ten or
// ten thousand files of one name.
#include <functional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/mail/mail_message.h"

namespace orvx::reception {

// The pending folder inside every attachment folder a receive has used; it
// also marks a folder as one that holds stored attachments.
inline constexpr char kPendingFolderName[] = ".pending";

class AttachmentStore : public platform::mail::AttachmentSink {
  public:
    // `folder`: the attachment folder (either separator, with or without a
    // final one).
    explicit AttachmentStore(const std::string& folder);
    ~AttachmentStore() override;
    AttachmentStore(const AttachmentStore&) = delete;
    AttachmentStore& operator=(const AttachmentStore&) = delete;

    // Paths of files that stored mails list, asked only when a killed
    // session left files behind.
    using ListedFiles = std::function<std::set<std::string>()>;

    // Makes the folder ready for a session: creates it and the pending
    // folder (mode 0700) when missing; when no other session receives into
    // it, finishes what a killed one left (see above); then reads the names
    // in use. Throws orvx::Error (kErrLocalFile) when the folder cannot be
    // used (also when its path holds ";").
    void open(const ListedFiles& listed);

    // Writes one attachment into the pending folder (mode 0600) under a name
    // free in both folders; returns the path the file gets in the attachment
    // folder. Opens the folder first when open() failed.
    std::string store(const std::string& name, const std::string& bytes) override;
    // Removes the pending file of a path store() gave (not one publish()
    // failed to move: its mail is committed).
    void unstore(const std::string& path) override;
    // Makes the pending files written so far durable (before the commit
    // that lists them). Throws orvx::Error (kErrLocalFile) when it fails.
    void syncPending();
    // Moves the files of committed mails into the attachment folder (synced
    // first when not done yet). Throws orvx::Error (kErrLocalFile) when a
    // file cannot be moved; it stays pending for the next session.
    void publish(const std::vector<std::string>& paths);
    // Removes the pending files of mails that were not committed.
    void discard(const std::vector<std::string>& paths);
    // Where the bytes of a path store() gave can be read now: the file
    // itself once moved in, else its pending file.
    std::string readablePath(const std::string& path) const;

    const std::string& folder() const { return folder_; }
    const std::string& pendingFolder() const { return pending_; }

  private:
    std::string pendingPath(const std::string& path) const;
    void recover(const ListedFiles& listed);
    void seedNumbers(const std::string& dir);

    std::string folder_;     // no final separator
    std::string pending_;    // folder_ + "/.pending"
    bool unsynced_ = false;  // pending files written since the last sync
    int lockFd_ = -1;
    ListedFiles listed_;
    std::unordered_map<std::string, long> next_;  // base name -> next number to try
    std::set<std::string> stranded_;  // files of committed mails publish() could not move
};

}  // namespace orvx::reception
