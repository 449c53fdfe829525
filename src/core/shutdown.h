#pragma once
// The end of the client's session: the exit command and the main window's
// close request (busy refusal, pending edits of the open editors, the check
// for unsent merge records, unloading the work windows, deleting old mail,
// closing the data store and compacting its file). Written against the
// ClientHost interface, so the whole road runs without windows.
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "base/interaction.h"
#include "platform/db/database.h"

namespace orvx::core {

// The editors whose unsaved edits a window settles, in the order the exit
// asks them.
enum class PendingEditor {
    SortingFormat,  // format editor (settled by the receive window)
    MergeTemplate,  // template editor (settled by the send window)
    Account,        // account window (settles its own)
};

// What the exit road and the backup and restore need of the main window and
// its work windows.
class ClientHost {
  public:
    virtual ~ClientHost() = default;
    // F_Busy: a save, receive, send, deletion, backup or restore runs.
    virtual bool jobRunning() = 0;
    // bytMailCheck: an automatic check or the start-up receive runs.
    virtual bool mailCheckRunning() = 0;
    // Whether the editor is open with edits to settle: the format editor's
    // condition page or the template editor's pattern page open with
    // bytChangeData set; the account window open.
    virtual bool hasPendingEdits(PendingEditor editor) = 0;
    // The settling window's F_Update_batch: asks "未更新のデータを更新しますか？"
    // when `answer` is 0, saves on Yes; returns the answer (2 also for a
    // refused save).
    virtual int F_Update_batch(PendingEditor editor, int answer) = 0;
    // The exit-time check of unsent merge records: true when the operator
    // chose to stay, with the template's name in `templateId`.
    virtual bool F_CheckNotSent(std::string& templateId) = 0;
    // Brings up the send window and selects that template in its list.
    virtual void showNotSent(const std::string& templateId) = 0;
    // Unloads every open work window.
    virtual void S_AllFormUnload() = 0;
    // The main window's backup-or-restore flag (read by F_Busy).
    virtual void setBackupRunning(bool on) = 0;
    // Sets the automatic-check timer up again from the accounts.
    virtual void S_SetMailCheck() {}
    // The main window's new-mail sound flag (bytBeep), read before and set
    // after a restored data store is opened again.
    virtual std::uint8_t beep() { return 0; }
    virtual void setBeep(std::uint8_t /*beep*/) {}
};

// Deletes stored mail older than the days of the setting AutoDelete; with
// atExit set, only when the setting keeps that rule for every exit.
using AutoDeleteMailFn = std::function<void(platform::db::Database& db, std::uint8_t atExit)>;

// The pending-edit questions: each editor with edits is handed the answer
// obtained so far (0 at first), so the operator is asked once. Returns the
// last answer: 0 nothing pending, 6 Yes, 7 No, 2 Cancel (the caller stops).
int S_PendingEdits(ClientHost& host);

// The exit command: true when the main window is to be unloaded (by the
// program itself); false when a job runs or the operator cancelled.
bool mnuFileExit_Click(ClientHost& host);

// The main window's close request. Runs its final steps once; afterwards
// every further request is granted at once.
class ExitRoad {
  public:
    ExitRoad(ClientHost& host, platform::db::Database& gDB, Interaction& ui,
             AutoDeleteMailFn autoDelete = {})
        : autoDeleteMail(std::move(autoDelete)), host_(host), gDB_(gDB), ui_(ui) {}
    // `byProgram`: the exit command unloads the window (its pending edits
    // are settled already). Returns false to keep the window open.
    bool MDIForm_QueryUnload(bool byProgram);
    bool finished() const { return finished_; }

    // The age rule of stored mail run by the final steps: given by the
    // client's start-up (the stored-mail deletion); while empty the exit
    // deletes nothing.
    AutoDeleteMailFn autoDeleteMail;

  private:
    ClientHost& host_;
    platform::db::Database& gDB_;
    Interaction& ui_;
    bool finished_ = false;
};

// Compacts the closed data store file in place (the file never goes away).
// A file another program holds locked is left as it is without a message;
// any other failure shows "MDBの最適化に失敗しました。". An empty path does
// nothing. Returns true when the file was compacted.
bool S_CompactDatabase(const std::string& path, Interaction& ui);

}  // namespace orvx::core
