/*
 * Runs the client's start-up in a fixed order: wait cursor and splash, open the data store, read
 * the sound flag, run S_FixExcelItemNo, then build the main window and let the caller attach its
 * windows. The window is then sized, shown, and either the account window or the start-up receive
 * follows. A local MainWindowHost adapts frmOrvex, its receive window and its dial-up connector to
 * StartupReceiveHost for S_StartupGetMail. Helpers here size the window from twips, install Qt's
 * Japanese translations and build the lock file's path.
 */
#include "core/ui/client_startup.h"

#include <sys/stat.h>

#include <QApplication>
#include <QCursor>
#include <QLibraryInfo>
#include <QLocale>
#include <filesystem>

#include "core/command_line.h"
#include "core/db_helpers.h"
#include "core/schema.h"
#include "core/settings.h"
#include "core/startup.h"
#include "core/ui/shell.h"
#include "core/ui/splash_about.h"

namespace orvx::core::ui {

namespace {

// The start-up receive's view of the main window, the receive window and the
// dial-up connector.
class MainWindowHost : public StartupReceiveHost {
  public:
    explicit MainWindowHost(frmOrvex& main) : main_(main) {}
    void setMailCheck(std::uint8_t on) override { main_.bytMailCheck = on; }
    void setStartupReceive(std::uint8_t on) override { main_.bytStartupGetMail = on; }
    void openReceiveWindow() override { main_.loadForm(FormId::GetMail); }
    void setAccountId(const std::string& id) override { main_.getMail().pstrAccountId = id; }
    void S_GetMail(const AccountRow& account) override { main_.getMail().S_GetMail(account); }
    bool F_Entry_Active(const std::string& entry) override {
        // The answer is taken before the connector is unloaded, so each query leaves no connector
        // window behind.
        const bool active = main_.ras().F_Entry_Active(entry);
        main_.ras().unload();
        return active;
    }
    int dialUpError() override { return main_.ras().pError(); }
    bool hangUpRequested() override { return main_.getMail().bytHangUp != 0; }
    void S_HangUp() override { main_.ras().S_HangUp(); }
    void clearPop3Active() override { main_.getMail().bytPop3Active = 0; }
    bool newMailStored() override { return main_.getMail().bytBeep != 0; }
    void showNewMail() override {
        ReceiveWindow& rw = main_.getMail();
        rw.S_Display_Mail();
        rw.sprMail_Click(1, 1);
    }
    // The main window's sound flag read at start-up chooses the sound.
    void S_Beep() override { ui::S_Beep(main_.bytBeep); }

  private:
    frmOrvex& main_;
};

// Keeps the override cursor for the length of the start-up.
struct CursorScope {
    CursorScope() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~CursorScope() {
        while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
    }
};

}  // namespace

QSize startupWindowSize(const QWidget& window) {
    // A widget that reports no resolution is treated as 96 dpi.
    const int dpiX = window.logicalDpiX() > 0 ? window.logicalDpiX() : 96;
    const int dpiY = window.logicalDpiY() > 0 ? window.logicalDpiY() : 96;
    // At 1440 twips per inch, adding 720 before dividing rounds to the nearest pixel. At 96 dpi:
    // (11500*96+720)/1440 = 767 wide and (8600*96+720)/1440 = 573 high.
    return QSize((11500 * dpiX + 720) / 1440, (8600 * dpiY + 720) / 1440);
}

QTranslator* installQtTranslations(QCoreApplication& app) {
    auto* translator = new QTranslator(&app);
    if (!translator->load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"),
                          QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        // A failed load frees the translator at once, so nothing is installed and the caller gets
        // nullptr.
        delete translator;
        return nullptr;
    }
    QCoreApplication::installTranslator(translator);
    return translator;
}

std::string singleInstanceLockPath() {
    const std::string folder = programFolder();
    std::error_code ec;
    // The folder is created and set to 0700 only when it is missing, so an existing folder keeps
    // its mode; errors land in ec and are not reported here.
    if (!std::filesystem::exists(folder, ec)) {
        std::filesystem::create_directories(folder, ec);
        ::chmod(folder.c_str(), 0700);
    }
    return folder + "/Orvx40.lock";
}

std::unique_ptr<frmOrvex> Main(Interaction& ui, std::string_view commandText,
                               const std::function<void(frmOrvex&)>& attachWindows,
                               StartupOutcome* outcome) {
    CursorScope cursor;

    auto splash = std::make_unique<frmSplash>();
    splash->show();
    // Lets the splash paint before the data store is opened.
    QCoreApplication::processEvents();

    platform::db::Database db;
    // On failure F_OpenAccess has shown the message, and the caller ends the program on nullptr.
    if (!F_OpenAccess(db, F_GetSetting(SettingKind::DBPath, ""), ui)) {
        if (outcome) *outcome = StartupOutcome::NoDatabase;
        return nullptr;
    }
    std::uint8_t beep = 0;
    try {
        // beep stays 0 when the account table cannot be read.
        beep = S_GetBeep(db);
    } catch (const std::exception&) {
        // No readable account table: no new-mail sound.
    }
    S_FixExcelItemNo(db);

    auto main = std::make_unique<frmOrvex>();
    main->db = db;
    main->switches = S_CheckCommandLine(commandText);
    main->bytBeep = beep;
    // Windows and hooks are attached before the window is sized and shown.
    if (attachWindows) attachWindows(*main);
    main->resize(startupWindowSize(*main));

    // The splash is destroyed before the main window appears, so the two never show together.
    splash.reset();
    main->show();
    QCoreApplication::processEvents();

    // Starts true, so an unreadable account table leads to the account window after its message.
    bool accountWindow = true;
    try {
        std::string mailId, sendMailId;
        const bool exists = readMainAccount(main->db, mailId, sendMailId);
        accountWindow = needsAccountWindow(exists, mailId, sendMailId);
    } catch (const std::exception& e) {
        // A data store without a readable account table: say so and let the
        // operator set up the accounts.
        ui.notify(e.what(), "Orvelle4", Icon::Critical);
    }
    if (accountWindow) {
        if (outcome) *outcome = StartupOutcome::AccountWindow;
        main->S_FormShow(FormId::Login);
    } else {
        if (outcome) *outcome = StartupOutcome::StartupReceive;
        // The wait cursor becomes a busy cursor for the receive; CursorScope removes it when Main
        // returns.
        QApplication::changeOverrideCursor(Qt::BusyCursor);
        MainWindowHost host(*main);
        std::vector<AccountRow> accounts;
        // A failed query leaves the list empty, and S_StartupGetMail then lowers its flags and
        // returns without receiving.
        try {
            accounts = loadStartupAccounts(main->db);
        } catch (const std::exception& e) {
            ui.notify(e.what(), "Orvelle4", Icon::Critical);
        }
        S_StartupGetMail(accounts, host, ui);
    }
    // The main window is returned on both branches; only the data store failure returns nullptr.
    return main;
}

}  // namespace orvx::core::ui
