#pragma once
// The check at the client's exit for merge templates that ask for it
// (NOTSENT 1) and whose data source still holds records that pass the
// template's conditions, so that a send would still mail them.
#include <cstdint>
#include <string>

#include "base/clock.h"
#include "base/interaction.h"
#include "platform/db/database.h"

namespace orvx::sending {

inline constexpr std::string_view kNotSentTitle = "未送信チェック";

// F_CheckNotSent: walks the enabled templates with NOTSENT 1 and, for the
// first one with passing records, asks "未送信のテンプレート(id)があります。
// 終了しますか？". 1 when the answer was No (the exit stops; `templateId`
// names the template); 0 when no template has passing records, every
// question was answered Yes, or the check ended on an error. A Yes for a
// table source ends the check; for CSV and spreadsheet sources it goes on
// with the next template. A source file that is missing is passed over
// (a table source's ends the check). A source path stored with a setting
// name between percent signs is expanded for the check (nothing is written).
// Sends nothing and changes nothing.
std::uint8_t F_CheckNotSent(platform::db::Database& gDB, Interaction& ui, Clock& clock,
                            std::string& templateId);

}  // namespace orvx::sending
