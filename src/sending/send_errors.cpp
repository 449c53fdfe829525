/*
 * Maps a caught exception to its error number and description, and chooses the failure message's
 * icon from that number.
 */
#include "sending/send_errors.h"

namespace orvx::sending {

ErrorInfo errorInfo(const std::exception& e) {
    if (auto p = dynamic_cast<const orvx::Error*>(&e)) return {p->number(), p->description()};
    return {0, e.what()};
}

Icon errorIcon(const ErrorInfo& e) {
    return e.number == kErrBookOpen ? Icon::Exclamation : Icon::Critical;
}

}  // namespace orvx::sending
