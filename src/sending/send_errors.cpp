#include "sending/send_errors.h"

namespace orvx::sending {

ErrorInfo errorInfo(const std::exception& e) {
    if (auto p = dynamic_cast<const orvx::Error*>(&e)) return {p->number(), p->description()};
    return {0, e.what()};
}

}  // namespace orvx::sending
