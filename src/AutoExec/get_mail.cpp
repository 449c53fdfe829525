// The receive job: the shared receive engine with the runner's policy, on
// the runner's own POP3 object.
#include <exception>

#include "AutoExec/jobs.h"
#include "AutoExec/mail_wrappers.h"
#include "base/text.h"
#include "core/password_crypt.h"
#include "core/settings.h"
#include "platform/mail/mail_error.h"
#include "reception/pop3_session.h"
#include "reception/receive_adapters.h"
#include "reception/receive_policy.h"
#include "reception/receive_run.h"

namespace orvx::autoexec {

namespace db = platform::db;
namespace mail = platform::mail;
namespace rcv = reception;

namespace {

// The receive engine's view of the runner's POP3 object.
class PopMailConnection : public rcv::PopConnection {
  public:
    PopMailConnection(cPopMail& pop, int port) : pop_(pop), port_(port) {}

    void setTimeout(int ms) override {
        pop_.Preview(0);
        pop_.Timeout(ms);
    }
    void login(const std::string& server, const std::string& user, const std::string& password,
               int) override {
        pop_.Login(server, user, password, port_);
    }
    long count() override { return pop_.Count(); }
    std::string command(const std::string& text, bool multiline) override {
        std::string reply;
        pop_.Command(text, reply, multiline);
        return reply;
    }
    int state() override { return pop_.State(); }
    bool logout() override { return pop_.Logout(); }
    bool pipelining() override { return pop_.Pipelining(); }

  protected:
    void write(const std::string& text) override { pop_.SendCommand(text); }
    std::string read(bool multiline) override {
        std::string reply;
        pop_.ReadReply(reply, multiline);
        return reply;
    }
    void drop() override { pop_.Abort(); }

  private:
    cPopMail& pop_;
    int port_;
};

}  // namespace

bool S_GetAllMail(JobContext& job) {
    bool ok = true;
    try {
        cPopMail gobjPop(&job.ui);
        rcv::ReceiveSettings settings = rcv::ReceiveSettings::read();
        // Messages are written out whether or not "/ms" was given; the
        // receive asks no question in the runner.
        const rcv::ReceivePolicy policy = rcv::ReceivePolicy::runner(true);

        // The client's receive query; every account is received as it stands,
        // one without an address too.
        for (const core::AccountRow& row :
             core::readRows<core::AccountRow>(job.gDB, rcv::kReceiveAccountsSql)) {
            // S_GetMail: the account's values, then one session.
            const rcv::Pop3Account account =
                rcv::pop3AccountOf(rcv::receiveAccountOf(row, /*needAddress=*/false));

            if (job.options.gbytTracePop3) {
                std::string trace = settings.programFolder + "/pop3.log";
                gobjPop.Trace(trace, true, true, "Send:", "Recv:");
            }
            PopMailConnection connection(gobjPop, job.popPort);
            rcv::DbMailStore store(job.gDB, settings.noAttach ? "" : settings.attachPath);
            rcv::Pop3Session session(connection, store, rcv::parseMailMessage,
                                     rcv::standardDecoders(), job.ui, job.clock, policy, settings);
            session.revealPassword = [](const std::string& stored) {
                return core::decryptPassword(stored);
            };
            session.headerReader = rcv::parseMailHeader;
            const rcv::SessionOutcome outcome = session.S_POP3(account);
            if (outcome.end != rcv::SessionEnd::Finished || outcome.skipped > 0) ok = false;
        }
    } catch (const std::exception& e) {
        job.ui.notify(e.what(), "Orvelle4", Icon::Critical);
        return false;
    }
    return ok;
}

}  // namespace orvx::autoexec
