#include "core/ui/frm_ras.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include "qt_app.h"

namespace orvx::core::ui {
namespace {

struct Book : platform::dialup::DialUpBackend {
    std::vector<std::string> book{"home", "isp"};
    void reload() override {}
    std::vector<std::string> entries() const override { return book; }
    bool isActive(const std::string&) override { return false; }
    std::string userName(const std::string& e) override { return "user-" + e; }
    std::string password(const std::string&) override { return {}; }
    int connect(const std::string&) override { return platform::dialup::kDialNoEntry; }
    std::optional<platform::dialup::DialEvent> poll() override { return std::nullopt; }
    void hangUp(const std::string&) override {}
};

TEST(FrmRas, EntryChoiceSetsOrCancels) {
    test::qtApp();
    Book book;
    ScriptedInteraction ui;
    std::uint8_t mailCheck = 0;
    {
        frmRas dialog(book, ui, mailCheck);
        dialog.connector().Mode = 0;
        dialog.connector().Ras_entry = "ISP";
        dialog.loadWindow();
        EXPECT_EQ(dialog.cmdConnect->text(), QStringLiteral("設定"));
        EXPECT_EQ(dialog.cboRas_entry->currentText(), QStringLiteral("isp"));
        EXPECT_EQ(dialog.txtRas_user->text(), QStringLiteral("user-isp"));
        EXPECT_TRUE(dialog.txtRas_pass->text().isEmpty());
        dialog.cboRas_entry->setCurrentIndex(0);
        dialog.cmdConnect->click();
        EXPECT_EQ(dialog.connector().pCancel, 0);
        EXPECT_EQ(dialog.connector().Ras_entry, "home");
    }
    {
        frmRas dialog(book, ui, mailCheck);
        dialog.connector().Ras_entry = "isp";
        dialog.loadWindow();
        dialog.cboRas_entry->setCurrentIndex(0);
        dialog.cmdCancel->click();
        EXPECT_EQ(dialog.connector().pCancel, 1);
        EXPECT_EQ(dialog.connector().Ras_entry, "isp");
    }
}

TEST(FrmRasActive, CountdownDecidesWithTheSelectedChoice) {
    test::qtApp();
    frmRas_active prompt;
    prompt.Timer->stop();  // the ticks are driven here
    prompt.Timer_Timer();
    EXPECT_EQ(prompt.windowTitle(), QStringLiteral("ﾀﾞｲﾔﾙｱｯﾌﾟ接続(接続切り替えまであと29秒)"));
    for (int i = 1; i < 30; ++i) prompt.Timer_Timer();
    EXPECT_EQ(prompt.windowTitle(), QStringLiteral("ﾀﾞｲﾔﾙｱｯﾌﾟ接続(接続切り替えまであと0秒)"));
    EXPECT_EQ(prompt.result(), QDialog::Accepted);
    EXPECT_EQ(prompt.pHangUp, 1);
    EXPECT_EQ(prompt.pCancel, 0);

    frmRas_active keep;
    keep.optMode[1]->setChecked(true);
    keep.cmdOK->click();
    EXPECT_EQ(keep.pHangUp, 0);

    frmRas_active cancel;
    cancel.cmdCancel->click();
    EXPECT_EQ(cancel.pCancel, 1);
}

}  // namespace
}  // namespace orvx::core::ui
