#pragma once
// The mail error number a call raises; 0 when it raises none.
#include <functional>

#include "platform/mail/mail_error.h"

namespace orvx::test {

inline int errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const platform::mail::MailError& e) {
        return e.number();
    }
    return 0;
}

}  // namespace orvx::test
