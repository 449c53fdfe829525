#pragma once
// A dial-up account's receive through the client's dial-up connector: the
// connector gets the account's values, connects (reusing, switching or
// dialling a line) and runs the POP3 session in its connected handling.
#include <functional>

#include "reception/receive_run.h"

namespace orvx::core::ui {
class RasService;
}

namespace orvx::reception::ui {

// The receive of one dial-up account through `ras`; `session` is the POP3
// session of the account once the line is up.
AccountReceive receiveThroughConnector(
    core::ui::RasService& ras, const ReceiveAccount& account,
    const std::function<AccountReceive(const ReceiveAccount&)>& session);

}  // namespace orvx::reception::ui
