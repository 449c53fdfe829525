#pragma once
// Automatic item setup: a sample body (a stored mail the operator picks, or
// pasted text) is cut by the sorting engine's own parsers with the separator
// settings the condition page shows, in the engine's setup mode (goods lines
// that fit the cart-line template are recognised but give no items). The
// grid then receives one row per item name, one per placeholder of the
// cart-line template, and the five reserved words. Nothing is written and no
// mail is marked.
#include <optional>
#include <string>
#include <vector>

#include "base/clock.h"
#include "format_editor/format_model.h"
#include "format_editor/item_grid.h"
#include "platform/db/database.h"
#include "sorting/engine.h"

namespace orvx::format_editor {

// One mail of the picker's list.
struct PickerMail {
    std::string sentDate;  // "yyyy/mm/dd hh:mm:ss"
    std::string from;      // display part of FROM_NAME
    std::string to;        // display part of TO_NAME
    std::string subject;
    std::string messId;
    std::string fromName;  // FROM_NAME as stored
    std::string toName;    // TO_NAME as stored
    std::string recvDate;  // RECV_DATE as stored
};

// The mails that match the page's three conditions (sorted and unsorted
// alike), newest first.
std::vector<PickerMail> pickerMails(platform::db::Database& db, const ConditionValues& page,
                                    Clock& clock);

// The body of the chosen mail; std::nullopt when it is no longer stored.
std::optional<std::string> pickedBody(platform::db::Database& db, const PickerMail& mail);

// The names the Rakuten and UniKart layouts produce, appended with empty
// values when the list lacks them.
void S_RakutenSiwake(sorting::ItemList& items);
void S_UnikartSiwake(sorting::ItemList& items);

// The five reserved-word rows, in the order the grid receives them.
inline constexpr std::string_view kReservedWords[] = {"#SENT_DATE", "#FROM_ADDRESS", "#TO_ADDRESS",
                                                      "#SUBJECT", "#BODY"};

struct SetupResult {
    // False when the parser found no item in the body (or failed): the grid
    // stays empty and gets no reserved rows.
    bool found = false;
    // The grid rows from row 1: item names (an empty name leaves its row
    // empty), placeholders, then the reserved words. Never more rows than
    // the grid holds: the reserved words always stay.
    std::vector<GridRow> rows;
    // Item and placeholder rows that did not fit into the grid.
    std::size_t dropped = 0;
};

// S_FieldDisplay's cut of the sample body with the page's unsaved settings.
// The free layout is not set up automatically (the caller refuses it).
SetupResult S_FieldDisplay(const ConditionValues& page, const std::string& body);

}  // namespace orvx::format_editor
