#pragma once
// The error number a call raises; 0 when it raises none.
#include <functional>
#include <string>

#include "base/error.h"

namespace orvx::test {

inline int errorOf(const std::function<void()>& f, std::string* message = nullptr) {
    try {
        f();
    } catch (const orvx::Error& e) {
        if (message) *message = e.what();
        return e.number();
    }
    return 0;
}

}  // namespace orvx::test
