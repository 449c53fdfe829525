#pragma once
// Errors of the POP3 and SMTP clients and the mail message object. Callers
// tell failures apart by number, with the classic socket-layer numbers for
// network conditions, so that their retry and message rules keep working.
#include <string>

#include "base/error.h"

namespace orvx::platform::mail {

// Numbers of the errors (orvx::Error) the mail layer raises.
enum MailErrorNumber : int {
    kErrNetUnreachable = 10051,     // no route to the server
    kErrNetReset = 10052,           // the network dropped the connection
    kErrConnAborted = 10053,        // the server closed or reset the connection
    kErrNotConnected = 10057,       // no connection (closed, never opened, or aborted)
    kErrTimedOut = 10060,           // no answer within the time-out
    kErrConnRefused = 10061,        // nothing listens on the port
    kErrHostNotFound = 11001,       // the server name is unknown
    kErrNoAddress = 11004,          // the name exists but has no address
    kErrMessageUnreadable = 11102,  // a retrieved message could not be read
    kErrLoginRefused = 20001,       // the server refused the login; description = its reply
    kErrProtocol = 20002,           // the server answered outside the protocol
    kErrLocalFile = 20003,          // a local file (trace, message, attachment) failed
    kErrDataEndUnanswered = 20004,  // the end of a mail's data went out and no reply came back:
                                    // the server may have taken the mail
    kErrTlsCertificate = 20010,     // the server's certificate failed verification
    kErrTlsFailed = 20011,          // TLS could not be started with the server
};

// The standard description of an error number ("" for numbers without one).
std::string describeError(int number);

// The message text of a failed login (POP3 or SMTP): the number, two blanks
// and the text for that number (the description for numbers without one;
// the description alone for a failure without a number).
std::string loginErrorText(int number, const std::string& description);

// Error for a failed socket call (`errno` value).
Error socketError(int err);
// Error for a failed name lookup (`getaddrinfo` result).
Error resolverError(int gaiResult);

}  // namespace orvx::platform::mail
