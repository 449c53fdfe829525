#include "sending/send_errors.h"

#include "platform/db/database.h"
#include "platform/mail/mail_error.h"
#include "platform/workbook/workbook.h"

namespace orvx::sending {

ErrorInfo errorInfo(const std::exception& e) {
    if (auto p = dynamic_cast<const orvx::Error*>(&e)) return {p->number(), p->description()};
    if (auto p = dynamic_cast<const platform::db::DbError*>(&e)) return {p->number(), p->what()};
    if (auto p = dynamic_cast<const platform::mail::MailError*>(&e))
        return {p->number(), p->what()};
    if (auto p = dynamic_cast<const platform::workbook::WorkbookError*>(&e))
        return {p->number(), p->what()};
    return {0, e.what()};
}

}  // namespace orvx::sending
