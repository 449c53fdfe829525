#pragma once
// The sorting engine's working state and the item-cutting procedures that
// read it. A sorting run creates one SortingEngine, copies the format's
// SIWAKE row into its format record, and every parser, layout, item adder and
// writer of the run reads and writes the flags, counters and tables kept here.
// The format editor's sample parsing and validation create engines of their
// own, so no state is shared between runs or windows.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "core/rows.h"

namespace orvx::platform::db {
class Database;
class Recordset;
}  // namespace orvx::platform::db

namespace orvx::sorting {

// Section name of items that stand outside any section.
inline constexpr std::string_view kNoSection = "#NOTHING#";
// Line break inside mail bodies and item values.
inline constexpr std::string_view kCrLf = "\r\n";

// Numbers of the errors (orvx::Error) that end the cutting of one body and
// reach the calling writer's error handling.
enum SortingErrorNumber : int {
    kErrSeparatorMismatch = 31201,  // the body gave no item with the format's separator
    kErrItemLineSeparator = 31202,  // an item line of a marked block lacks the separator
    kErrItemNamePosition = 31203,   // the separator stands before the item name's start
    kErrMarkerNotClosed = 31204,    // an item name line without its closing marker
    kErrCartLine = 31205,           // a goods line that does not fit the cart item form
    kErrAddressLines = 31206,       // an address of fewer than three lines
    kErrDeliveryBlocks = 31207,     // a multi-delivery body without its "*" line
    kErrCompositeItem = 31208,      // a malformed composite item
    kErrGoodsColumns = 31209,       // a goods line with too few columns
    kErrFieldNumber = 31210,        // a field definition number out of its range
    kErrNoWorkbook = 31211,         // workbook output without a workbook to write
};

// The description of kErrSeparatorMismatch.
inline constexpr const char* kSeparatorMismatchText =
    "指定した区切り文字と抽出条件に該当するメールの区切り文字とが異なっています。";

// The item list of one output record: two parallel lists, element i of one
// belonging to element i of the other. Names may repeat.
struct ItemList {
    std::vector<std::string> names;
    std::vector<std::string> values;

    std::size_t size() const { return names.size(); }
    bool empty() const { return names.empty(); }
    void add(std::string name, std::string value) {
        names.push_back(std::move(name));
        values.push_back(std::move(value));
    }
    void clear() {
        names.clear();
        values.clear();
    }
};

// One record of the free-specification field list.
struct FreeField {
    std::string ITEM_NAME;
    std::string DB_ITEM_NAME;
    std::uint8_t ITEM_TYPE = 0;
    std::uint8_t MULTILINE = 0;
    std::int32_t ORD = 0;
    std::string SECTION;
    std::string Value;
    std::uint8_t Matched = 0;
};

// One repeated output column (name "*" N) met in the current record.
struct RepeatColumn {
    std::string name;        // column name without the "*" part
    std::int16_t count = 0;  // occurrences so far in this record
    std::uint8_t itemType = 1;
    std::uint8_t multiLine = 0;
};

// One field of the output table's primary index.
struct KeyField {
    std::string name;
    std::string typeCode;  // the field's type code as decimal digits
    std::string value;     // the value the current record gives the field
};

// One FIELD row of the format being run, as the data store holds it; a Null
// column is an empty optional. Numbers are kept as their text and read the
// way the classic engine read them (leading number, empty = 0). FMT_NAME is
// kept for completeness; the rows are those of one format already.
struct FieldRow {
    std::optional<std::string> FMT_NAME;
    std::optional<std::string> ITEM_NAME;
    std::optional<std::string> DB_ITEM_NAME;
    std::optional<std::string> ITEM_TYPE;
    std::optional<std::string> MULTILINE;
    std::optional<std::string> SECTION;
    std::optional<std::string> ORD;
};

// One compiled line of a cart-line template (filled by the cart matcher).
struct KartLine {
    std::string leading;              // literal before the first placeholder
    std::vector<std::string> tokens;  // "<@name@>", literal, "<@name@>", literal, ...
    std::uint8_t optional = 0;        // 1 for a "##" line
};

// Where a format writes its records: SIWAKE.DB_OR_CSV, read once. A stored
// code the program does not know is Unknown (the run refuses it).
enum class OutputTarget : std::uint8_t { Unknown = 0, Table = 1, CsvFile = 2, Workbook = 3 };
OutputTarget outputTargetOf(std::int64_t code);

// A copy of one SIWAKE row: the input of a sorting run.
struct FormatRecord {
    std::string strFmt_name;
    OutputTarget outputTarget = OutputTarget::Unknown;  // DB_OR_CSV
    std::string strDb_path;
    std::string strTbl_name;
    bool bytOverWrite = false;
    std::string strCsv_path;
    bool bytCsv_tout = false;
    bool bytCsv_append = false;
    std::string strSplit_char;
    std::string strKart_item;
    std::string strCond_from, strOpe_from;
    std::string strCond_to, strOpe_to;
    std::string strCond_subject, strOpe_subject;
};

// The format record of a stored SIWAKE row: the codes and flags read once.
FormatRecord formatRecordOf(const core::SiwakeRow& row);

class SortingEngine;

// Entry points of the cart matcher and the shop layouts. The parsers call
// them at the points where those rules hook in; an empty hook does nothing
// (a cart line is never taken, a layout adds nothing).
struct LayoutHooks {
    // Offers one body line to the cart matcher. `line` is the line (changed
    // in place by the matcher's blank collapse), `lines` all lines of the
    // body and `index` this line's position, which the matcher may move on
    // over further lines it consumed. True: the line was taken.
    std::function<bool(SortingEngine&, std::string& line, ItemList& items,
                       std::vector<std::string>& lines, std::size_t& index)>
        kartMatchLine;
    // Compiles the template in effect (strKartTemplate); true when it holds
    // at least one placeholder line.
    std::function<bool(SortingEngine&)> parseKartItem;
    // Start of the Rakuten and UniKart layouts (marker lookup of codes 10, 11).
    std::function<void(SortingEngine&)> rakutenInit;
    std::function<void(SortingEngine&)> unikartInit;
    // Post-processing of one cut body.
    std::function<void(SortingEngine&, ItemList&)> rakutenItems;
    std::function<void(SortingEngine&, ItemList&)> unikartItems;
    // True when a line (with its line break) is the UniKart goods header.
    std::function<bool(SortingEngine&, const std::string& lineWithBreak)> isUnikartHeader;
    // The Yahoo layout's body cut.
    std::function<void(SortingEngine&, const std::string& body, ItemList&)> yahooParse;
    // The free specification's body reading: sections, field list, values.
    std::function<void(SortingEngine&, const std::string& body, std::vector<FreeField>&)> freeSpec;
};

class SortingEngine {
  public:
    SortingEngine() = default;
    explicit SortingEngine(FormatRecord format) : fmt(std::move(format)) {}

    // ---- format record (set by the caller before a run) -----------------
    FormatRecord fmt;

    // ---- result of a run --------------------------------------------------
    bool bytSiwakeErr = false;
    std::int32_t lngSiwakeCount = 0;

    // ---- mode flags -------------------------------------------------------
    bool bytMarkerStyle = false;
    bool bytSameLine = false;
    bool bytFreeSpec = false;
    bool bytYahoo = false;
    bool bytRakuten = false;
    bool bytUniKart = false;
    bool bytKartMode = false;
    bool bytAutoSetting = false;
    bool bytYahooSetting = false;
    bool bytNeedHeader = false;
    bool bytHasKey = false;
    bool bytSkip = false;

    // ---- run values -------------------------------------------------------
    std::int16_t intSepLen = 0;
    std::int32_t lngXlsRow = 0;
    std::string strCrlfReplace = "\t";
    std::string strKartTemplate;
    std::int16_t intExcelVersion = 0;

    // ---- repeat columns ---------------------------------------------------
    // The table of the current record; its size is the classic last index
    // plus one, so an empty table stands for a last index of -1.
    std::vector<RepeatColumn> udtRepeat;
    std::int16_t intRepeatMax = 0;
    std::int32_t lngRepeatLast() const { return static_cast<std::int32_t>(udtRepeat.size()) - 1; }

    // ---- sections of the free specification -----------------------------
    std::vector<std::string> strSections;
    std::int16_t intSectionCount = 0;

    // ---- primary key of the output table ----------------------------------
    std::vector<KeyField> strKeys;

    // ---- cart matcher state (compiled by the matcher, reset by the run) ----
    std::vector<KartLine> udtKartLines;
    bool bytKartFirst = false;
    std::int16_t intKartLast = -1;

    // ---- delivery blocks of the Rakuten layout ----------------------------
    std::vector<std::string> strRakutenBlocks;
    // "-multisend" was given: the fees of a mail with several delivery
    // blocks are divided over them (set by the command from its options).
    bool multiSend = false;
    std::int16_t intRakutenBlock = 0;

    // ---- hooks of the cart matcher and the shop layouts -------------------
    LayoutHooks hooks;

    // ---- the format's FIELD rows, read once per run -----------------------
    // In the order the data store returns them for the format; every lookup
    // of the run (item definitions, reserved, fixed and composite items)
    // filters this list the way the data store's own query would.
    std::vector<FieldRow> fieldRows;
    // How the data store compares the two lookup keys of FIELD: true when
    // the column ignores letter case.
    bool fieldItemNameNoCase = true;
    bool fieldSectionNoCase = true;
    // Reads the FIELD rows of fmt.strFmt_name (and the key comparison of
    // their columns) from the data store, once per run.
    void loadFieldRows(platform::db::Database& db);

    // ---- reset steps of a run, in their fixed order -----------------------
    // Before the mail query: the first-run resets, the separator decoding and
    // the cart template. Returns true when the separator is the form-data
    // mode ("Decode").
    bool prepareRun(std::string crlfReplace);
    // After the mail query: the marker lookup that starts the Rakuten or
    // UniKart layout.
    void startLayouts();
    // Before every mail (formData: the run is in the form-data mode).
    void beforeMail(bool formData);
    // After a mail that was skipped.
    void afterSkippedMail();
    // End of a run that got as far as its mail loop.
    void endRun();

    // ---- separator codes --------------------------------------------------
    std::string F_GetSplitMarker();

    // ---- item parsers -----------------------------------------------------
    void S_GetMarkers(std::string& prefix, std::string& suffix);
    void S_SplitSameLine(const std::string& body, ItemList& items);
    void S_SplitBlocks(const std::string& body, ItemList& items);
    // The writers' choice of parser for one body: Yahoo layout, marker
    // modes, literal separator or free specification, or one empty item when
    // the format has no separator.
    void splitBody(const std::string& body, ItemList& items, std::vector<FreeField>& fields);

    // ---- item definition lookup ------------------------------------------
    // True: the item has no output column. See field_def.cpp.
    bool F_GetFieldDef(std::string& name, std::uint8_t& itemType, std::uint8_t& multiLine,
                       std::int32_t& ord, std::string_view section);
    // The lookup table of F_GetFieldDef, made from fieldRows at the first
    // lookup after they were loaded or replaced by another list. Code that
    // changes a row in place after a lookup calls forgetFieldDefIndex().
    struct FieldDefIndex;
    std::shared_ptr<const FieldDefIndex> fieldDefIndex;
    void forgetFieldDefIndex() { fieldDefIndex.reset(); }
    bool F_RepeatCount(std::string_view name, std::int32_t& count);

    // ---- reserved, fixed and composite items ------------------------------
    void S_AddReservedItems(const core::MailDataRow& mail, ItemList& items,
                            std::vector<FreeField>& fields);
    void S_AddCompositeItems(ItemList& items, std::vector<FreeField>& fields);
};

// Cuts a value before its first line break (CR LF); unchanged without one.
void S_FirstLine(std::string& value);

// Splits text at every CR LF; a text ending in CR LF gives an empty last line.
std::vector<std::string> splitCrLf(std::string_view text);

// Sets the first item of that name, or appends it.
void setItem(ItemList& items, std::string_view name, std::string value);

// A number in the general form: digits, "." before a fraction, "-" when
// negative, no grouping.
std::string generalNumber(double v);

}  // namespace orvx::sorting
