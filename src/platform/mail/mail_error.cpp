/*
 * Turns socket errno values and getaddrinfo results into mail error numbers with Japanese
 * descriptions, and builds a failed login's message text from a number. socketError and
 * resolverError end in describeError, so each mapped number carries one standard text;
 * loginErrorText puts other wording for some network failures.
 */
#include "platform/mail/mail_error.h"

#include <netdb.h>

#include <cerrno>
#include <cstring>

namespace orvx::platform::mail {

std::string loginErrorText(int number, const std::string& description) {
    // A failure without a number shows its description alone, with no "0" prefix.
    if (number == 0) return description;
    std::string text;
    switch (number) {
        case kErrNetUnreachable:
            text = "メールサーバーに接続できません。(到達できません。)";
            break;
        case kErrNetReset:
        case kErrConnAborted:
            text = "サーバーが接続を切断しました。";
            break;
        case kErrTimedOut:
            text = "タイムアウトが発生しました。";
            break;
        case kErrConnRefused:
            text = "サーバーが接続を拒否しました。";
            break;
        case kErrHostNotFound:
        case kErrNoAddress:
            text = "メールサーバーが見つかりません。";
            break;
        // Numbers without text of their own keep the caller's description, e.g. 20001 with the
        // server's reply gives "20001  " followed by that reply.
        default:
            text = description;
            break;
    }
    return std::to_string(number) + "  " + text;
}

std::string describeError(int number) {
    switch (number) {
        case kErrNetUnreachable:
            return "ネットワークに到達できません。";
        case kErrNetReset:
            return "ネットワークが接続をリセットしました。";
        case kErrConnAborted:
            return "サーバーが接続を切断しました。";
        case kErrNotConnected:
            return "サーバーに接続されていません。";
        case kErrTimedOut:
            return "タイムアウトが発生しました。";
        case kErrConnRefused:
            return "サーバーが接続を拒否しました。";
        case kErrHostNotFound:
            return "メールサーバーが見つかりません。";
        case kErrNoAddress:
            return "メールサーバーのアドレスがありません。";
        case kErrMessageUnreadable:
            return "メールを読み取れません。";
        case kErrProtocol:
            return "サーバーの応答が不正です。";
        default:
            return "";
    }
}

Error socketError(int err) {
    int number;
    switch (err) {
        case ENETUNREACH:
        case EHOSTUNREACH:
        case ENETDOWN:
        case EHOSTDOWN:
            number = kErrNetUnreachable;
            break;
        case ENETRESET:
            number = kErrNetReset;
            break;
        case ECONNRESET:
        case ECONNABORTED:
        case EPIPE:
            number = kErrConnAborted;
            break;
        case ETIMEDOUT:
            number = kErrTimedOut;
            break;
        case ECONNREFUSED:
            number = kErrConnRefused;
            break;
        case ENOTCONN:
        case EBADF:
            number = kErrNotConnected;
            break;
        // An errno with no mapping still reports kErrNotConnected but keeps the system's own text.
        default:
            return Error(kErrNotConnected, std::strerror(err));
    }
    return Error(number, describeError(number));
}

Error resolverError(int gaiResult) {
    int number = kErrHostNotFound;
#ifdef EAI_NODATA
    if (gaiResult == EAI_NODATA) number = kErrNoAddress;
#endif
#ifdef EAI_ADDRFAMILY
    if (gaiResult == EAI_ADDRFAMILY) number = kErrNoAddress;
#endif
    // EAI_SYSTEM puts the real cause in errno, so it is mapped as a socket error.
    if (gaiResult == EAI_SYSTEM) return socketError(errno);
    return Error(number, describeError(number));
}

}  // namespace orvx::platform::mail
