#pragma once
// Error numbers of merge sending (the 32001-32099 range of orvx::Error), and
// the number of any failure that reaches the sending engine.
#include <exception>
#include <string>

#include "base/error.h"
#include "base/interaction.h"

namespace orvx::sending {

enum SendErrorNumber : int {
    kErrSourceMissing = 32001,     // the data source file does not exist
    kErrSourceUnreadable = 32002,  // the data source cannot be read
    kErrSourceName = 32003,        // a table, sheet or field the source does not have
    kErrSendBoxUnset = 32004,      // the send folder setting is empty
    kErrSendBoxBusy = 32005,       // another build or send works in the send folder
    kErrSendBoxRefused = 32006,    // a send folder path that must not be emptied
    kErrSendBoxWrite = 32007,      // a file of the send folder could not be written
    kErrAddressRefused = 32008,    // a recipient header value that is no address list
    kErrAttachRefused = 32009,     // an attachment value from data that names a path
    kErrAttachMissing = 32010,     // an attachment file that cannot be read
    kErrMailUnreadable = 32011,    // a prepared mail file that cannot be read
    kErrSentMark = 32012,          // a sent mark the source could not take (locked, a write
                                   // error, a full disk): the send stops
    kErrPassword = 32013,          // the account password could not be decrypted
    kErrSentMarkRow = 32014,       // a sent mark that found no row of its own (row deleted)
    kErrSentMarkNever = 32015,     // a source that can never take the sent mark (a view, a
                                   // table without a key, a field it lacks, a value it refuses)
    kErrBookOpen = 32016,          // a workbook another program holds open
    kErrSentMarkLost = 32017,      // a sent mark the source could not take and no journal
                                   // could keep: the send stops
    kErrMergeBound = 32020,        // a mail's merge fields reached the substitution bound
};

// The number and description of a caught failure: the numbered errors of
// every layer keep theirs; anything else is 0 with its what().
struct ErrorInfo {
    int number = 0;
    std::string description;
};
ErrorInfo errorInfo(const std::exception& e);

// The icon of the message that tells a failure: a warning for sent marks
// waiting until a book another program holds open is closed (nothing is
// lost, they go in later), the critical one otherwise.
Icon errorIcon(const ErrorInfo& e);

}  // namespace orvx::sending
