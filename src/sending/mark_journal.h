#pragma once
// The journal of a workbook's sent marks. A workbook cannot take a mark per
// mail the way a table does (each save rewrites the whole book), so the marks
// of a send go into a journal file in the send folder, made durable (one sync)
// before the next mail goes. The end of the session writes them into the
// book and removes the journal; a session that never got there (killed, a
// failed save) leaves the journal, and the next build or send of the same
// book writes it first, before anything is built or sent.
//
// Writing into the book never overwrites another program's save: the book is
// opened as it is now, and it is replaced only when the file is still the one
// that was opened (identity, size, modification time); otherwise it is
// opened again as it now is.
//
// The journal ("srmark_" + a hash of the book's path + ".ovj", UTF-8, LF):
//   "ORVXMARKS 1", then the book's path TAB the sheet's name, then one line
//   per cell: column TAB row (both from 0) TAB "T" or "N" TAB the value.
//   Fields are escaped as in "srdef.ovd". A last line without its line end
//   (a kill while it was written) is not taken.
#include <cstdint>
#include <string>
#include <vector>

#include "sending/send_folder.h"

namespace orvx::sending {

// One cell of a mark: a text, or a number.
struct CellMark {
    std::int32_t column = 0;
    std::int32_t row = 0;
    bool number = false;
    std::string text;
    double value = 0;
};

// The journal of `book` in the send folder.
std::string markJournalPath(const SendFolder& folder, const std::string& book);

// A new journal for the sheet `sheet` of `book`. Raises orvx::Error
// (kErrSentMark) when it cannot be written.
class MarkJournal {
  public:
    MarkJournal(const std::string& path, const std::string& book, const std::string& sheet);
    ~MarkJournal();
    MarkJournal(const MarkJournal&) = delete;
    MarkJournal& operator=(const MarkJournal&) = delete;

    // The cells of one mail, durable when this returns.
    void add(const std::vector<CellMark>& cells);
    // Closes the file (the journal stays until it is applied).
    void close();
    const std::string& path() const { return path_; }

  private:
    void write(const std::string& bytes);
    std::string path_;
    int fd_ = -1;
};

// Writes the marks of the journal at `path` into its book and removes the
// journal; nothing to do when there is no journal. Raises orvx::Error
// (kErrSentMark) naming the book when they cannot be written; the journal
// then stays for the next try.
void applyMarkJournal(const std::string& path);

}  // namespace orvx::sending
