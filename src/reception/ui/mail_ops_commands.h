#pragma once
// The received-mail window's commands on stored mail: deleting (the
// selected mails, all mails, or by age), printing the mail shown, and saving
// or opening its attachments.
#include <QString>
#include <functional>
#include <memory>
#include <string>

#include "base/clock.h"
#include "core/file_dialog.h"
#include "base/interaction.h"
#include "platform/db/database.h"
#include "reception/print_layout.h"
#include "reception/ui/frm_get_mail.h"

class QDialog;
class QPrinter;

namespace orvx::reception::ui {

class MailOpsCommands : public MailListCommands {
  public:
    MailOpsCommands(core::ui::frmOrvex& main, platform::db::Database& db, Interaction& ui,
                    Clock& clock);

    // The delete command (button, Delete key, popup item).
    void cmdRowDelete_Click(frmGetMail& w) override;
    // Prints the mail shown.
    void S_PrintMail(frmGetMail& w) override;
    // Saves or opens one attachment of the mail shown in the detail boxes.
    void S_SaveAttach(frmGetMail& w, const std::string& displayName) override;
    // Saves chosen attachments of the mail shown into one folder.
    void S_SaveAll_Attach(frmGetMail& w) override;

    // What the commands show and start; tests replace them.
    std::function<void(QDialog&)> execDialog;
    std::shared_ptr<core::FileDialog> fileDialog;
    std::function<std::int32_t(const std::string& path)> shellOpen;
    std::function<bool()> printerExists;
    std::function<bool(QWidget* owner, QPrinter& printer)> showPrinter;
    std::function<void(QPrinter& printer, const PrintRecord& record)> printOut;

  private:
    void deleteSelected(frmGetMail& w, const std::vector<MailKey>& keys, int row);
    void deleteAll(frmGetMail& w);
    void deleteByAge(frmGetMail& w, int row);
    // Runs one deletion with the window marked busy; false (after showing
    // the error) when it failed.
    bool runDeletion(frmGetMail& w, const std::function<void()>& deletion);
    void showRow(frmGetMail& w, int row);

    core::ui::frmOrvex& main_;
    platform::db::Database& db_;
    Interaction& ui_;
    Clock& clock_;
};

}  // namespace orvx::reception::ui
