/*
 * Attaches the send window and the exit check to the main window. The registered factory builds
 * each frmSendMail with the shared file dialog and a dial-up callback, and a NotSentCheck becomes
 * the main window's unsent check. sendThroughConnector fills the connector from the template and
 * blocks until the connector is no longer active.
 */
#include "sending/ui/send_windows.h"

#include <QObject>

#include "core/ui/frm_orvex.h"
#include "core/ui/frm_ras.h"
#include "sending/ui/frm_send_mail.h"
#include "sending/unsent_check.h"

namespace orvx::sending::ui {

namespace {

// The exit road's check, owned by the main window.
class NotSentCheck : public QObject, public core::ui::UnsentCheck {
  public:
    NotSentCheck(QObject* parent, platform::db::Database& gDB, Interaction& ui, Clock& clock)
        : QObject(parent), gDB_(gDB), ui_(ui), clock_(clock) {}
    void F_CheckNotSent(bool& stop) override {
        // The exit stops only on 1, the answer No; the template asked about is then left in
        // pstrNotSent_templateid.
        stop = sending::F_CheckNotSent(gDB_, ui_, clock_, pstrNotSent_templateid) == 1;
    }

  private:
    platform::db::Database& gDB_;
    Interaction& ui_;
    Clock& clock_;
};

}  // namespace

void sendThroughConnector(core::ui::RasService& ras, const TemplateRecord& t) {
    core::RasConnector& c = ras.connector();
    c.Mode = 1;
    c.Pop3_or_smtp = 0;
    c.Pop3_server = t.POP3_SERVER;
    c.Smtp_server = t.SMTP_SERVER;
    c.Login_name = t.LOGIN_NAME;
    c.Passwd = t.PASSWD;  // as stored; only the session decrypts it
    c.Ras_entry = t.RAS_ENTRY;
    c.Expire = 0;
    c.Ras_caution = static_cast<std::uint8_t>(t.RAS_CAUTION);
    c.cmdConnect_Click();
    // The connector is unloaded only after its session has ended.
    c.waitWhileActive();
    c.unload();
}

void attachSendWindows(core::ui::frmOrvex& main, platform::db::Database& gDB, Interaction& ui,
                       Clock& clock, core::FileDialog& files) {
    // The factory keeps references, so every object it captures must outlive the registration.
    main.registerForm(core::ui::FormId::SendMail, [&main, &gDB, &ui, &clock, &files] {
        auto* w = new frmSendMail(main, gDB, ui, clock);
        w->fileDialog = &files;
        w->dialUpSend = [&main](const TemplateRecord& t) {
            // Without a connector that is a RasService, a dial-up account's send does nothing.
            if (auto* ras = dynamic_cast<core::ui::RasService*>(main.rasConnector))
                sendThroughConnector(*ras, t);
        };
        return w;
    });
    main.unsentCheck = new NotSentCheck(&main, gDB, ui, clock);
}

}  // namespace orvx::sending::ui
