#pragma once
// The send folder (setting SendBox) and its files. They are the program's
// own, so the side files are UTF-8 (every character of a key or an address
// comes back exactly) with CR LF line ends:
//   "sr_" n ".ovb"   one prepared mail, n from 1
//   "srdef.ovd"      per mail that can get a sent mark: the mail's file name,
//                    then (table source) name, type code and value of each
//                    primary-key field, or (spreadsheet) row, To, "v5",
//                    "1" when that address is on that row only ("0" when
//                    not), what the mark cell held, the columns of the
//                    row's identifying cells and those of its key cells
//                    (from 0, comma separated; key cells only where it has
//                    no identifying cell), the number n of cells and the
//                    row's n cells (the mark column's empty)
//                    (mark_placement.h); a mail standing for several rows
//                    (TO_DISTINCT) has a line for each; a sheet with a
//                    header row has a line "titles" with its headers; each
//                    address of more than one row that a mail went to has a
//                    line "rows", the address's digest (addressDigest) and
//                    per row of it its row, ":" and the digests of its cells
//                    (rowDigests); a line "numbers" with, per identifying
//                    column holding numbers after one same text, the
//                    column (from 0), the text, the largest number, "1"
//                    when its numbers lie far apart and "1" when it was
//                    empty on every row made a mail of ("0" when not),
//                    then the sheet's other columns as one field
//                    (sheetColumnsField, mark_journal.h): the columns
//                    numbering the rows, held alike by every row mailed,
//                    the customer's, the latest of each column of dates,
//                    the last row read and a digest of the cells (written
//                    when the whole sheet was read). TAB separated, TAB,
//                    CR, LF and "\"
//                    inside a field escaped as "\t", "\r", "\n" and "\\";
//                    while the build reads the sheet its lines wait in
//                    "srdef.ovd.tmp"
//   "sratc.ovc"      per mail of a template with attachments: file name, TAB,
//                    attachment text ("sratc.ovc.bak" while the editor
//                    rewrites it)
//   "sentaddr"       the recipients already given a mail in this build
//   "xlsaddr"        per address with skipped duplicate spreadsheet rows: the
//                    address, then TAB and each skipped row number
//   "srbuild"        the process id of the program that built the mails
//   "srmark_*.ovj"   the journal of a workbook's sent marks (mark_journal.h);
//                    it outlives emptying the folder until it is applied
//                    (a new version a kill left beside it, "srmark_*.ovj."
//                    and six characters, goes)
// A build or a send holds the folder's lock for its whole length, so the
// client and the runner never interleave their files.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvx::sending {

inline constexpr std::string_view kSrDef = "srdef.ovd";
inline constexpr std::string_view kSrDefPending = "srdef.ovd.tmp";
inline constexpr std::string_view kSrDefTitles = "titles";    // its line of the header row
inline constexpr std::string_view kSrDefRows = "rows";        // its lines of an address's rows
inline constexpr std::string_view kSrDefNumbers = "numbers";  // its line of numbered columns
inline constexpr std::string_view kDefinitionVersion = "v5";  // a spreadsheet line's third field
// The same line of the builds before, read as they were written: the
// numbered columns' ("numbers" with per column its column, text and largest
// number only) and the identifying cells' (no "numbers" line).
inline constexpr std::string_view kDefinitionNumbered = "v4";
inline constexpr std::string_view kDefinitionIdentifying = "v3";
inline constexpr std::string_view kSrAtc = "sratc.ovc";
inline constexpr std::string_view kSrAtcBak = "sratc.ovc.bak";
inline constexpr std::string_view kSentAddr = "sentaddr";
inline constexpr std::string_view kXlsAddr = "xlsaddr";
inline constexpr std::string_view kSrBuild = "srbuild";

// The whole content of a file; false when it cannot be read.
bool readFileBytes(const std::string& path, std::string& bytes);

// Writes a file of the send folder (mode 0600) whole, or raises orvx::Error
// 32007 and leaves no file behind.
void writeSendFolderFile(const std::string& path, std::string_view bytes);
// Replaces a file of the send folder: the bytes go to `path` + ".tmp", which
// is renamed over `path` only when complete; on failure (orvx::Error 32007)
// the old file stays as it was.
void replaceSendFolderFile(const std::string& path, std::string_view bytes);

// "sr_" n ".ovb".
std::string mailFileName(std::int64_t n);
// The mail number of a prepared mail's file name; 0 for any other name.
std::int64_t mailNumber(std::string_view fileName);

// A field of "srdef.ovd" with TAB, CR, LF and "\" escaped, and back.
std::string escapeField(std::string_view value);
std::string unescapeField(std::string_view field);
// A line of such fields: `first`, then each of `fields`, TAB separated; and
// a line's fields, unescaped.
std::string fieldsLine(std::string_view first, std::span<const std::string> fields);
std::vector<std::string> splitFields(std::string_view line);

// The send folder, locked for the life of the object. The folder is created
// (mode 0700) when missing. Raises orvx::Error 32004 for an empty setting,
// 32006 for the root or the home folder, 32005 while another build or send
// holds the lock.
class SendFolder {
  public:
    explicit SendFolder(const std::string& folder);
    ~SendFolder();
    SendFolder(const SendFolder&) = delete;
    SendFolder& operator=(const SendFolder&) = delete;

    const std::string& path() const { return path_; }
    // The path of a file in the folder.
    std::string file(std::string_view name) const;
    // Removes the files the program writes here, and nothing else.
    void clear();
    // The names of the prepared mails, by mail number.
    std::vector<std::string> mailFiles() const;
    // Records this process as the builder of the folder's mails.
    void claim();
    // True when the mails here were built by a process that has ended
    // without emptying the folder (a killed run).
    bool builtByEndedProcess() const;

  private:
    std::string path_;
    int lockFd_ = -1;
};

// The side files of one build: lines are appended as mails are written,
// "xlsaddr" is written at finish(). Failures raise orvx::Error 32007.
class BuildFiles {
  public:
    explicit BuildFiles(const SendFolder& folder);
    ~BuildFiles();
    BuildFiles(const BuildFiles&) = delete;
    BuildFiles& operator=(const BuildFiles&) = delete;

    // One "srdef.ovd" line: the mail's file name and the fields.
    void addDefinition(std::int64_t mail, const std::vector<std::string>& fields);
    // The "srdef.ovd" line of a sheet's header row (`titles` from element 1).
    void addTitles(const std::vector<std::string>& titles);
    // The "srdef.ovd" line of the rows of an address (`fields`: its digest,
    // then its rows).
    void addAddressRows(const std::vector<std::string>& fields);
    // The "srdef.ovd" line of the numbered identifying columns (`fields`:
    // per column its number, text and largest number).
    void addNumbered(const std::vector<std::string>& fields);
    // A "srdef.ovd" line whose last fields are known only once every row is
    // read: it waits in "srdef.ovd.tmp".
    void addPendingDefinition(std::int64_t mail, const std::vector<std::string>& fields);
    // Each waiting line's fields made whole by `complete`, then written to
    // "srdef.ovd" in the order they came; "srdef.ovd.tmp" goes.
    void completeDefinitions(const std::function<void(std::vector<std::string>&)>& complete);
    // One "sratc.ovc" line.
    void addAttachments(std::int64_t mail, const std::string& text);
    // F_AddressSent: true when the address (case ignored) already received
    // a mail in this build; otherwise it is recorded in "sentaddr". An empty
    // address is never a duplicate and never recorded.
    bool F_AddressSent(const std::string& address);
    // S_SaveXlsAddr: a spreadsheet row skipped as a duplicate of `address`.
    void S_SaveXlsAddr(const std::string& address, std::int64_t row);
    // Writes "xlsaddr" and closes the files; raises when data was lost.
    void finish();

  private:
    void append(std::FILE*& file, std::string_view name, const std::string& line);
    const SendFolder& folder_;
    std::FILE* def_ = nullptr;
    std::FILE* atc_ = nullptr;
    std::FILE* sent_ = nullptr;
    std::FILE* pending_ = nullptr;
    std::map<std::string, bool> sentAddresses_;
    struct Skipped {
        std::string address;
        std::vector<std::int64_t> rows;
    };
    std::vector<Skipped> skipped_;
    std::map<std::string, std::size_t> skippedIndex_;
};

// The lines of "xlsaddr" as (address, rows); none when the file is missing.
std::vector<std::pair<std::string, std::vector<std::int64_t>>> readXlsAddr(const std::string& path);

}  // namespace orvx::sending
