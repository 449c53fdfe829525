#pragma once
// The client's main window: the parent of every work window, with the menus,
// toolbar, side menu, status line and meter, the popup menus the work windows
// show and the scroll bar that switches the editors' pages.
#include <QMainWindow>
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "core/command_line.h"
#include "core/ui/work_windows.h"
#include "platform/db/database.h"

class QAction;
class QFrame;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QProgressBar;
class QScrollBar;
class QTimer;
class QToolBar;

namespace orvx::core::ui {

class frmOrvex;

// The one main window (set by its constructor, cleared by its destructor).
extern frmOrvex* gMainForm;
// 1 while that work window is open (index: FormId).
extern std::array<std::uint8_t, kFormCount> bytFormOpen;

class frmOrvex : public QMainWindow {
    Q_OBJECT
  public:
    explicit frmOrvex(QWidget* parent = nullptr);
    ~frmOrvex() override;

    // Public flags.
    std::uint8_t bytLabelForeColor = 0;  // a side-menu label is highlighted
    std::uint8_t bytBatch = 0;           // a batch save of pending edits runs
    // True while every work window is closed after their pending edits were
    // settled (exit, restore): windows then close without asking again.
    bool unloadingAll = false;
    std::uint8_t bytCount = 0;           // minutes counted by the automatic check
    std::uint8_t bytCheck = 0;           // minutes between automatic checks
    std::uint8_t bytMailCheck = 0;       // an automatic check or the start-up receive runs
    // The start-up receive runs (read by the dial-up connector).
    std::uint8_t bytStartupGetMail = 0;
    // Play the new-mail sound (the largest BEEP of the receiving accounts):
    // set at the start and when a restored data store is opened.
    std::uint8_t bytBeep = 0;
    // The data store of this run: opened by the client's start-up before any
    // work window is attached, closed by the exit road (and when the window
    // goes, with its last copy).
    platform::db::Database db;
    // The command-line switches of this run: set by the client's start-up
    // before any work window opens, read by the windows that use them.
    ClientSwitches switches;

    // Work windows: a factory creates the window's widget on first use. A
    // window without a factory cannot be opened yet.
    using FormFactory = std::function<QWidget*()>;
    void registerForm(FormId id, FormFactory factory);
    // The loaded window, or nullptr.
    QWidget* form(FormId id) const;
    // Loads the window as a child of the work area when it is not loaded.
    QWidget* loadForm(FormId id);
    // The same, out of sight (a page that another page of its editor brings
    // up later, the receive window of an automatic check): loading it neither
    // activates it nor lets it take the maximized state of the active window.
    QWidget* loadFormHidden(FormId id);
    // The active work window, or nullptr.
    QWidget* activeForm() const;

    // The service of a window: the open window's own, or a default object
    // that reports nothing pending and does nothing.
    FormatConditionPage& siwake();
    FormatItemPage& field();
    TemplatePatternPage& patern();
    TemplateTextPage& templateText();
    TemplateOptionPage& templateOption();
    SendMailWindow& sendMail();
    ReceiveWindow& getMail();
    AccountWindow& login();

    // Brings a work window up (loading it when needed); nothing when it is
    // the active window already.
    void S_FormShow(FormId id);
    // Brings a work window up to take over from the window `before` (the
    // page before it of an editor): it takes that window's place and size,
    // and is maximized exactly when that window was.
    void S_FormShowInPlaceOf(FormId id, const QWidget* before);
    // Closes a work window.
    void S_FormUnload(FormId id);
    // Side-menu highlight and hint (index 0: none).
    void S_LabelForeColorEdit(const QString& hint, int index);
    // Enables or disables every text box, combo box, list and grid of a window.
    void S_Enabled(QWidget* window, bool flag);
    // Progress meter.
    void S_Meter_Display(std::int32_t current, std::int32_t total);
    void S_Meter_Reset(bool visible);
    // True while a job runs that the exit and the automatic check must not
    // interrupt.
    void F_Busy(bool& busy);
    // The toolbar's Save: commits the focused control and saves the active
    // editor or account window.
    void S_ToolBarSave();
    // The page-switch scroll bar's command for a value.
    void S_PageSwitch(int value);

    // A backup or restore runs (read by F_Busy).
    void setBackupRunning(bool on) { bytBackup_ = on ? 1 : 0; }

    // The help page opened by the Help menu (empty: no help page).
    QString helpFile;

    // What other parts of the client attach (empty: nothing to do).
    // The exit road; `byProgram` is true when the File menu's exit asked for
    // the close. Returns false to keep the window open.
    std::function<bool(bool byProgram)> exitRoad;
    // The settled pending edits of the exit command (false: stop the exit).
    std::function<bool()> pendingEdits;
    std::function<void(int index)> backUpSub;  // 0 backup, 1 restore
    std::function<void()> mailCheckTick;       // each minute of tmrMail_check
    std::function<void()> showOptions;         // frmOption, modal
    std::function<void()> showExport;          // frmExport, modal
    std::function<void()> showImport;          // frmImport, modal
    // The exit-time check of unsent merge records (none: nothing unsent).
    UnsentCheck* unsentCheck = nullptr;
    // The dial-up connector (none: a default that never dials).
    DialUpConnector* rasConnector = nullptr;
    DialUpConnector& ras();

    // Controls other windows use.
    QMdiArea* mdiArea = nullptr;
    QLabel* lblStatus = nullptr;
    QProgressBar* lblProgress = nullptr;
    QScrollBar* vsbScroll = nullptr;
    QWidget* picScrollBar = nullptr;
    QToolBar* tbToolBar = nullptr;
    QFrame* Picture1 = nullptr;
    QTimer* tmrMail_check = nullptr;
    QMenu* mnuSiwakeSub = nullptr;
    QMenu* mnuFieldSub = nullptr;
    QMenu* mnuSasikomiSub = nullptr;
    QMenu* mnuMailEditSub = nullptr;
    // File menu items of the receive window: on while it is the active
    // window (saving attachments only for a mail that has some).
    QAction* mnuSaveFiles = nullptr;
    QAction* mnuMailPrint = nullptr;
    // Side-menu label by index (1 to 5, 99), or nullptr.
    QLabel* lblMenu(int index) const;
    // The toolbar button's action by key ("Save", "Cut", "Copy", "Paste",
    // "Get", "Send").
    QAction* toolButton(const QString& key) const;

    // Menu commands.
    void mnuFileExit_Click();
    void mnuEditCopy_Click();
    void mnuEditCut_Click();
    void mnuEditPaste_Click();
    void mnuEditDelete_Click();
    void mnuHelpContents_Click();
    void mnuHelpSearch_Click();
    void mnuHelpAbout_Click();
    void tbToolBar_Get();
    void tbToolBar_Send();
    // The side menu's command of a label.
    void lblMenu_Click(int index);

    // The toolbar and the status bar are shown and hidden through the View
    // menu only, whose check marks must tell the truth: the window offers no
    // right-click menu of its own for them.
    QMenu* createPopupMenu() override { return nullptr; }

  protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void buildMenus();
    void buildToolBar();
    void buildSidePanel();
    void buildStatusBar();
    void rebuildWindowMenu();
    QMdiSubWindow* subWindow(FormId id) const;
    QWidget* loadForm(FormId id, bool show);
    bool isActiveForm(FormId id) const;
    QWidget* activeControl() const;
    void openHelp();

    std::array<FormFactory, kFormCount> factories_;
    std::array<QMdiSubWindow*, kFormCount> subWindows_{};
    std::uint8_t bytBackup_ = 0;
    bool closingByProgram_ = false;
    QMenu* mnuWindow_ = nullptr;
    QAction* mnuViewToolBar_ = nullptr;
    QAction* mnuViewStatusBar_ = nullptr;
};

}  // namespace orvx::core::ui
