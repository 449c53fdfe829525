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

// One record of the free-layout field list: made from the format's
// FIELD rows by the free layout's reading (free_layout.cpp) for each
// body, then filled in as the body's lines are read; valid for that body.
struct FreeField {
    std::string ITEM_NAME;       // the item name looked for in the body
    std::string DB_ITEM_NAME;    // the output column
    std::uint8_t ITEM_TYPE = 0;  // FIELD.ITEM_TYPE: 1 text, 2 number, 3 date, ...
    std::uint8_t MULTILINE = 0;  // 1: the value runs over several lines
    std::int32_t ORD = 0;        // FIELD.ORD: the item's place in the record
    std::string SECTION;         // the section heading it belongs to ("" none)
    std::string Value;           // the value the body gave ("" until found)
    std::uint8_t Matched = 0;    // 1 once a body line gave the value
};

// One repeated output column (name "*" N) met in the current record.
struct RepeatColumn {
    std::string name;            // column name without the "*" part
    std::int16_t count = 0;      // occurrences so far in this record
    std::uint8_t itemType = 1;   // the item type of its definition
    std::uint8_t multiLine = 0;  // 1: the value may run over several lines
};

// One field of the output table's primary index.
struct KeyField {
    std::string name;      // the key column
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

// A copy of one SIWAKE row: the input of a sorting run, set by the caller
// (formatRecordOf) before the run. Only strSplit_char changes during a run.
struct FormatRecord {
    std::string strFmt_name;                            // FMT_NAME: the format's name
    OutputTarget outputTarget = OutputTarget::Unknown;  // DB_OR_CSV
    std::string strDb_path;                             // DB_PATH: output database or workbook
    std::string strTbl_name;                            // TBL_NAME: output table or sheet
    bool bytOverWrite = false;   // OVERWRITE: replace a record of the same key
    std::string strCsv_path;     // CSV_PATH: output CSV file
    bool bytCsv_tout = false;    // CSV_TOUT: a header line in the CSV file
    bool bytCsv_append = false;  // CSV_APPEND: add to an existing CSV file
    // SPLIT_CHAR: the separator code as stored; prepareRun() turns it into
    // the separator itself (F_GetSplitMarker), beforeMail() into "=" in the
    // form-data mode.
    std::string strSplit_char;
    std::string strKart_item;                     // KART_ITEM: the cart-line template
    std::string strCond_from, strOpe_from;        // COND_FROM/OPE_FROM: sender condition
    std::string strCond_to, strOpe_to;            // COND_TO/OPE_TO: recipient condition
    std::string strCond_subject, strOpe_subject;  // COND_SUBJECT/OPE_SUBJECT: subject condition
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
    // The free layout's body reading: sections, field list, values.
    std::function<void(SortingEngine&, const std::string& body, std::vector<FreeField>&)>
        freeLayout;
};

class SortingEngine {
  public:
    SortingEngine() = default;
    explicit SortingEngine(FormatRecord format) : fmt(std::move(format)) {}

    // ---- format record (set by the caller before a run) -----------------
    FormatRecord fmt;

    // ---- result of a run --------------------------------------------------
    // The current mail failed (a body the parsers could not cut, a record
    // the writers could not store). Set by the parsers and writers, read and
    // cleared by the run after each mail (siwake_run.cpp), cleared by
    // prepareRun() and afterSkippedMail().
    bool bytSiwakeErr = false;
    // Mails sorted: set to the number of mails found by the run
    // (siwake_run.cpp), lowered for each mail skipped or failed; valid after
    // endRun(), read by the sorting command.
    std::int32_t lngSiwakeCount = 0;

    // ---- mode flags -------------------------------------------------------
    // How the body is cut. Set from the separator code by F_GetSplitMarker()
    // (called by prepareRun()); valid for the whole run.
    bool bytMarkerStyle = false;  // item names stand in marker lines (codes 1-7, 10, 11)
    bool bytSameLine = false;     // the value follows its item name on the same line
    bool bytFreeLayout = false;   // the free layout reads the body
    bool bytYahoo = false;        // the Yahoo layout cuts the body
    // The Rakuten layout runs: set by its start (rakuten.cpp, through
    // startLayouts()); cleared by startLayouts() before.
    bool bytRakuten = false;
    // The UniKart layout runs: set by its start (unikart.cpp), cleared by the
    // body cut once the goods block ended.
    bool bytUniKart = false;
    // A cart-line template with at least one placeholder line is compiled:
    // set by prepareRun() and the layouts' starts; valid for the run.
    bool bytKartMode = false;
    // The format editor's set-up from a sample mail drives the engine (the
    // cart matcher then collects names instead of values): set by
    // auto_setup.cpp, cleared by prepareRun().
    bool bytAutoSetting = false;
    // The set-up from a sample found the Yahoo layout: set by auto_setup.cpp,
    // read by the Yahoo body cut.
    bool bytYahooSetting = false;
    // The next record written to a CSV file or sheet is the first: a header
    // line or row goes first. Set by prepareRun() and by the run when it
    // opens the output (siwake_run.cpp), cleared by the writer once written.
    bool bytNeedHeader = false;
    // The output table has a primary key (strKeys holds it): set by the run
    // when it opens a table output; valid for the run.
    bool bytHasKey = false;
    // The current mail is skipped (the person chose so after a failure):
    // set by the file writer, cleared by beforeMail().
    bool bytSkip = false;

    // ---- run values -------------------------------------------------------
    // Length in characters of the separator in use: set by beforeMail() and
    // by the marker parser; valid while a body is cut.
    std::int16_t intSepLen = 0;
    // The sheet row of the current record (workbook output): set by the run
    // from the sheet's last used row, moved on by beforeMail() and the
    // writer, moved back by afterSkippedMail().
    std::int32_t lngXlsRow = 0;
    // What a line break inside a value becomes in CSV and sheet output (the
    // setting CrlfReplaceChar): set by prepareRun().
    std::string strCrlfReplace = "\t";
    // The cart-line template in effect: the format's KART_ITEM, set by
    // prepareRun(), or the layout's own when the format has none (set by the
    // layouts' starts); compiled into udtKartLines.
    std::string strKartTemplate;
    // File version of a new workbook (97, 2000, 2002, 2003): set by the
    // sorting command from its options before the run.
    std::int16_t intExcelVersion = 0;

    // ---- repeat columns ---------------------------------------------------
    // The table of the current record; its size is the classic last index
    // plus one, so an empty table stands for a last index of -1.
    // Filled by the item definition lookup, cleared by beforeMail().
    std::vector<RepeatColumn> udtRepeat;
    // Columns of a repeated item in CSV and sheet output (the number after
    // "*" of the first such definition met): set by the lookup, cleared by
    // prepareRun().
    std::int16_t intRepeatMax = 0;
    std::int32_t lngRepeatLast() const { return static_cast<std::int32_t>(udtRepeat.size()) - 1; }

    // ---- sections of the free layout -------------------------------------
    // The distinct SECTION values of the format's FIELD rows, in order: set
    // by the free layout's reading (free_layout.cpp) for each body.
    std::vector<std::string> strSections;
    std::int16_t intSectionCount = 0;  // how many of strSections are in use

    // ---- primary key of the output table ----------------------------------
    // The key columns: set with bytHasKey by the run when it opens a table
    // output; each value is set by the table writer for the current record
    // and cleared by the run before the next.
    std::vector<KeyField> strKeys;

    // ---- cart matcher state (compiled by the matcher, reset by the run) ----
    // The compiled template lines: set by the template compiler
    // (kart_item.cpp), cleared by endRun().
    std::vector<KartLine> udtKartLines;
    // The next line offered to the matcher is the first of a body: set by
    // the body cuts before their line loop, cleared by the matcher.
    bool bytKartFirst = false;
    // The template line the last cart line matched (-1 none yet in this
    // body): kept by the matcher between the lines of one body.
    std::int16_t intKartLast = -1;

    // ---- delivery blocks of the Rakuten layout ----------------------------
    // The delivery blocks of the current body: set by the Rakuten body
    // post-processing (rakuten.cpp), read by the record writer.
    std::vector<std::string> strRakutenBlocks;
    // "-multisend" was given: the fees of a mail with several delivery
    // blocks are divided over them (set by the command from its options).
    bool multiSend = false;
    // The block whose record is being written: set by the Rakuten record
    // writer (rakuten_records.cpp) per block, 0 after the last.
    std::int16_t intRakutenBlock = 0;

    // ---- hooks of the cart matcher and the shop layouts -------------------
    // Set by whoever builds the engine (the sorting command, the format
    // editor) before the run; never changed by the run.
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
    // modes, literal separator or free layout, or one empty item when
    // the format has no separator.
    void splitBody(const std::string& body, ItemList& items, std::vector<FreeField>& fields);

    // ---- item definition lookup ------------------------------------------
    // Looks up the format's FIELD row for the item `name` in `section`.
    // Returns true when the item has NO output column: no row defines it
    // (keys compare as the data store compares them, and the row's item name
    // must be exactly `name`), or its row names no output column (`ord` then
    // gets the row's ORD). Returns false when the item is written: `name`
    // becomes the output column (a repeat column "X*n" becomes X with its
    // count, `ord` moved on by one round of the repeat columns for each
    // earlier one), with its type (1 when Null), multi-line flag and ORD.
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
