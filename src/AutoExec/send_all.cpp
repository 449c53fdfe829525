// The merge-send job: the shared merge build and SMTP session with the
// runner's send policy, on the runner's own SMTP object and a POP3 object
// of its own for each POP before SMTP.
#include <algorithm>
#include <exception>
#include <memory>

#include "AutoExec/jobs.h"
#include "AutoExec/mail_wrappers.h"
#include "AutoExec/stop_signals.h"
#include "base/text.h"
#include "sending/merge_build.h"
#include "sending/send_errors.h"
#include "sending/send_folder.h"
#include "sending/send_log.h"
#include "sending/smtp_session.h"
#include "sending/template_record.h"

namespace orvx::autoexec {

namespace db = platform::db;
namespace snd = sending;

namespace {

// The session's view of the runner's SMTP object.
class SmtpMailLink : public snd::SmtpLink {
  public:
    explicit SmtpMailLink(cSmtpMail& smtp) : smtp_(smtp) {}

    void setTimeout(int ms) override { smtp_.Timeout(ms); }
    void trace(const std::string& path) override {
        std::string file = path;
        smtp_.Trace(file, true, true, "Send: ", "Recv: ");
    }
    // The session authenticates itself afterwards through commands.
    void login(const std::string& server, int port) override {
        smtp_.Login(server, "", "", 0, port);
    }
    long capabilityCount() override { return smtp_.Capabilities.count(); }
    std::string capability(const std::string& keyword) override {
        return smtp_.Capabilities.entry(keyword);
    }
    void clearCapabilities() override { smtp_.Capabilities.clear(); }
    std::string command(const std::string& text) override {
        std::string reply;
        smtp_.Command(text, reply);
        return reply;
    }
    int state() override { return smtp_.State(); }
    void logout() override { smtp_.Logout(); }
    void drop() override {
        smtp_.Abort();
        smtp_.Logout();
    }

  private:
    cSmtpMail& smtp_;
};

// A POP3 object of its own for one POP before SMTP login.
class PopMailLink : public snd::PopLink {
  public:
    explicit PopMailLink(Interaction* ui) : pop_(ui) {}

    void setTimeout(int ms) override { pop_.Timeout(ms); }
    void trace(const std::string& path) override {
        std::string file = path;
        pop_.Trace(file, true, true, "Sent: ", "Recv: ");
    }
    void login(const std::string& server, const std::string& user, const std::string& password,
               int port) override {
        pop_.Login(server, user, password, port);
    }
    int state() override { return pop_.State(); }
    void logout() override { pop_.Logout(); }

  private:
    cPopMail pop_;
};

// Every enabled template ("/sta"), or the named ones whether enabled or not
// ("/st"), with their accounts, in the order the data store returns them.
std::vector<snd::TemplateRecord> selectedTemplates(db::Database& gDB, const RunnerOptions& o) {
    if (o.glngSendMode == kSendAll)
        return snd::selectTemplateRecords(gDB, " AND [SENDTMPL].[ENABLED] = 1");
    if (o.gstrTemplates.empty()) return {};
    std::string where = " AND [SENDTMPL].[TEMPLATE_ID] IN (";
    db::Params params;
    for (std::size_t i = 0; i < o.gstrTemplates.size(); ++i) {
        where += (i ? ", ?" : "?") + std::to_string(i + 1);
        params.emplace_back(o.gstrTemplates[i]);
    }
    where += ")";
    return snd::selectTemplateRecords(gDB, where, params);
}

// A template whose sending account is out of use is sent only when a
// person says so; unattended it is skipped.
bool accountMayBeUsed(JobContext& job, const snd::TemplateRecord& t) {
    if (t.ACC_ENABLED != 0) return true;
    return job.ui.ask("ｱｶｳﾝﾄ：" + t.ACCOUNT_ID + " が有効になっていません。\r\n送信しますか？",
                      "Orvelle4", Buttons::YesNo, kNo, Icon::Question) == kYes;
}

}  // namespace

bool S_SendAll(JobContext& job) {
    const RunnerOptions& o = job.options;
    // Without a person to ask, every question takes its cautious answer; the
    // messages are written out all the same.
    // A stop signal ends the session after the mail in hand, with its marks.
    const StopSignals stopSignals;
    snd::SendPolicy policy = snd::SendPolicy::runner(job.questions);
    policy.honourCancel = true;
    policy.unshownMessage = [&job](const std::string& text, const std::string& title, Icon icon) {
        job.ui.notify(text, title, icon);
    };
    policy.popPort = job.popPort;
    const snd::BuildSettings buildSettings = snd::BuildSettings::read();

    bool ok = true;
    try {
        const std::vector<snd::TemplateRecord> templates = selectedTemplates(job.gDB, o);
        if (templates.empty()) {
            // Nothing to send: the refused-address list and the send folder
            // stay as they are.
            job.ui.notify("テンプレートIDが見つかりません。", "Orvelle4", Icon::Critical);
            return false;
        }
        const snd::SessionSettings sessionSettings =
            snd::SessionSettings::read(o.gbytTraceSmtp != 0, o.gbytTracePop3 != 0);
        snd::S_DeleteErrAddr(sessionSettings.programFolder);
        cSmtpMail gobjSmtp(&job.ui);
        SmtpMailLink smtp(gobjSmtp);
        const snd::PopLinkFactory popLinks = [&job] {
            return std::make_unique<PopMailLink>(&job.ui);
        };
        snd::MessageIdMaker ids;  // one stamp and counter for the whole run

        // Every prepared mail of the run counts once, as sent or not sent;
        // so does a record whose mail could not be written.
        std::int64_t glngSent = 0;
        std::int64_t glngNotSent = 0;
        std::vector<std::string> possiblyDelivered;
        std::vector<std::string> unsendable;
        std::vector<std::string> refused;
        for (const snd::TemplateRecord& stored : templates) {
            if (StopSignals::received() != 0) break;
            // An error in one template ends that template, never the run.
            try {
                snd::TemplateRecord built;
                snd::BuildContext ctx{job.ui, job.clock, policy, buildSettings, ids, nullptr};
                const snd::BuildResult b =
                    snd::buildTemplate(job.gDB, stored.TEMPLATE_ID, built, ctx);
                // Held marks: customers not mailed until a person mends the book.
                if (!b.found || b.failed || !b.held.empty()) ok = false;
                glngNotSent += static_cast<std::int64_t>(b.failures.size());
                // The session sees the template as stored, not as the build
                // changed it (attachments dropped for a missing file).
                if (b.built > 0 && StopSignals::received() == 0 &&
                    accountMayBeUsed(job, stored)) {
                    snd::SmtpSession session(smtp, popLinks, job.ui, job.clock, policy,
                                             sessionSettings);
                    const snd::SendOutcome out = session.sendTemplate(stored, {});
                    glngSent += out.sent;
                    possiblyDelivered.insert(possiblyDelivered.end(),
                                             out.possiblyDelivered.begin(),
                                             out.possiblyDelivered.end());
                    unsendable.insert(unsendable.end(), out.unsendable.begin(),
                                      out.unsendable.end());
                    refused.insert(refused.end(), out.refused.begin(), out.refused.end());
                    // Mails not reached (an early end, a source that could not
                    // be opened for the marks) count as not sent.
                    glngNotSent += std::max(b.built, out.targets) - out.sent;
                    if (out.markFailures > 0 || out.marksKept || out.marksHeld > 0 ||
                        out.end != snd::SessionEnd::Finished)
                        ok = false;
                    if (out.end == snd::SessionEnd::Cancelled) break;
                }
            } catch (const std::exception& e) {
                job.ui.notify(snd::errorInfo(e).description, "Orvelle4", Icon::Critical);
                ok = false;
            }
            job.ui.pump();
        }
        if (const int signo = StopSignals::received()) {
            job.ui.notify("停止の指示(シグナル " + std::to_string(signo) +
                              ")を受けたため、送信を途中で終了しました。",
                          "Orvelle4", Icon::Exclamation);
            ok = false;
        }
        job.ui.notify(
            snd::sendResultText(glngSent, glngNotSent, possiblyDelivered, unsendable, refused),
            "Orvelle4", Icon::Information);
        if (glngNotSent > 0) ok = false;
    } catch (const std::exception& e) {
        job.ui.notify(snd::errorInfo(e).description, "Orvelle4", Icon::Critical);
        ok = false;
    }

    // Prepared mails never outlive the run. A send folder that a build of
    // the client holds by now was emptied by that build.
    if (!trimBlanks(buildSettings.sendBox).empty()) {
        try {
            snd::SendFolder(buildSettings.sendBox).clear();
        } catch (const std::exception& e) {
            const snd::ErrorInfo info = snd::errorInfo(e);
            if (info.number != snd::kErrSendBoxBusy) {
                job.ui.notify(info.description, "Orvelle4", Icon::Critical);
                ok = false;
            }
        }
    }
    return ok;
}

}  // namespace orvx::autoexec
