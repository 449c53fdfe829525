// Our side of the receive benchmark, as a whole program: bench/receive.sh
// sets an installation up once with
//   bench_receive account DATABASE USER PASSWORD
// (run with ORVX_HOME and XDG_CONFIG_HOME naming the installation made by
// orvx-setup, so the password is encrypted with its key: the main account then receives from 127.0.0.1 as USER, keeps
// the mails on the server and keeps no seen-mail list, so every session
// fetches the whole mailbox), and times every session with
//   bench_receive runner PORT [runner options, default /r]
// which is the runner's own program (start-up, database open, receive,
// close) with the server's port given, as its tests give it; the runner
// itself always speaks to port 110. mpop, the reference, is timed as the
// process it is by the script.
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <string>

#include "AutoExec/runner.h"
#include "base/clock.h"
#include "base/memory.h"
#include "core/password_crypt.h"
#include "platform/db/database.h"

namespace {

using namespace orvx;

int usage() {
    std::cerr << "usage: bench_receive account DATABASE USER PASSWORD | runner PORT [options]\n"
                 "(bench/receive.sh runs it)\n";
    return 2;
}

int account(const std::string& database, const std::string& user, const std::string& password) {
    platform::db::Database db = platform::db::Database::open(database);
    db.execute(
        "UPDATE [ACCOUNT] SET [MAIL_ID] = 'bench@example.jp', [POP3_SERVER] = '127.0.0.1', "
        "[LOGIN_NAME] = ?1, [PASSWD] = ?2, [EXPIRE] = 0, [UIDL_CHECK] = 0 "
        "WHERE [ACCOUNT_ID] = '_main'",
        {platform::db::Value(user), platform::db::Value(core::encryptPassword(password))});
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 5 && std::string(argv[1]) == "account") return account(argv[2], argv[3], argv[4]);
    if (argc < 3 || std::string(argv[1]) != "runner") return usage();
    const int port = std::atoi(argv[2]);
    std::string options;
    for (int i = 3; i < argc; ++i) options += std::string(options.empty() ? "" : " ") + argv[i];
    if (options.empty()) options = "/r";
    // What the runner's main does, but for the port.
    keepFreedMemoryAtHand();
    SystemClock clock;
    return autoexec::Main(options, {std::cin, std::cout, std::cerr, ::isatty(0) == 1}, clock, port);
}
