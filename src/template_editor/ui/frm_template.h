#pragma once
// The text page of the merge template editor (差込ﾃﾝﾌﾟﾚｰﾄ作成(件名・本文設定)):
// subject, body, attachment list and the HTML flag, the merge-field menu on
// the body and the attachment picker.
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <string>

#include "base/interaction.h"
#include "core/file_dialog.h"
#include "core/ui/work_windows.h"
#include "template_editor/template_values.h"
#include "sending/ui/attach_list_box.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QMdiSubWindow;
class QPlainTextEdit;
class QPushButton;

namespace orvx::core::ui {
class frmOrvex;
}

namespace orvx::template_editor::ui {

class frmPatern;

class frmTemplate : public QWidget, public core::ui::TemplateTextPage {
    Q_OBJECT
  public:
    frmTemplate(core::ui::frmOrvex& main, Interaction& ui, core::FileDialog& fileDialog,
                QWidget* parent = nullptr);
    ~frmTemplate() override;

    // --- TemplateTextPage ----------------------------------------------------
    void cmdUp_Click() override;
    void cmdDown_Click() override;
    bool setChangeData() override;

    // The pattern page that holds the editor's flags.
    void attachPattern(frmPatern* pattern) { patern_ = pattern; }

    std::uint8_t bytNo_enter = 0;  // the last subject check failed
    std::uint8_t bytUpdate = 0;    // kept for the page's interface; never set

    // The subject check; false (bytNo_enter 1) when the subject is missing.
    bool S_HissuCheck();
    // Inserts the merge field of a menu entry at the body's caret.
    void mnuSasikomiSub_Click(const QString& caption);
    // Selects the attachment entry around the caret (0 before the first
    // character; by default the box's own caret).
    void S_SelectAttachName();
    void S_SelectAttachName(int caret);
    void cmdAttach_Click();
    // The leave check of the attachment list.
    bool txtAttach_file_Validate();
    void allowClose() { closing_ = true; }

    TextValues currentValues() const;
    void showValues(const TextValues& values);
    // The body a save stored: the next save keeps the line ends of the
    // lines left as they are now.
    void bodyStored(const std::string& body) { shownBody_ = body; }

    QLabel* lblSubject = nullptr;
    QLineEdit* txtSubject = nullptr;
    QCheckBox* chkHtml_mail = nullptr;
    QLabel* lblBody = nullptr;
    QPlainTextEdit* txtBody = nullptr;
    QLabel* lblAttachFile = nullptr;
    QLineEdit* txtAttach_file = nullptr;
    QPushButton* cmdAttach = nullptr;

  protected:
    void closeEvent(QCloseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void build();
    void markChanged();
    void trimSubject();
    void activated(QMdiSubWindow* sub);

    core::ui::frmOrvex& main_;
    Interaction& ui_;
    core::FileDialog& fileDialog_;
    QPointer<frmPatern> patern_;
    std::uint8_t mbytPageUp = 0;
    std::uint8_t mbytPageDown = 0;
    bool active_ = false;
    bool closing_ = false;
    sending::ui::AttachListTracker attachTracker_;
    // The body as last stored (shown or saved): lines the operator leaves
    // keep its line ends.
    std::string shownBody_;
};

}  // namespace orvx::template_editor::ui
