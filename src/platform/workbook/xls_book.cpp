// .xls books (the binary format of older Excel versions). They are read by
// the helper program orvx-xls-read in a process of its own, which sends the
// whole book back (xls_frames.h): the reading library crashes on some
// damaged files, and a crash there must not take the program down. Such
// books are never written: the Workbook refuses before a book of this kind
// is opened for update or created.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <string>
#include <vector>

#include "platform/workbook/book.h"
#include "platform/workbook/cell_store.h"
#include "platform/workbook/xls_frames.h"

// The process environment, handed unchanged to the helper by posix_spawn.
extern char** environ;

namespace orvx::platform::workbook {
namespace {

// The longest a book may take to be read, and the most the helper may send.
constexpr int kReadSeconds = 60;
// 1 << 30 bytes, that is 1 GiB; FrameReader counts every byte the helper sends against it, and a
// larger answer is taken as a damaged book.
constexpr std::uint64_t kMaxBookBytes = std::uint64_t(1) << 30;

// The helper stands beside the running program; tools of the build tree
// (tests, benchmarks) find it in the build folder.
std::string helperPath() {
    // readlink does not end the name with '\0', so one byte is kept free and only the n bytes it
    // returns are used; the folder part below keeps its trailing '/'.
    char self[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) {
        std::string dir(self, static_cast<std::size_t>(n));
        dir.resize(dir.rfind('/') + 1);
        const std::string beside = dir + xls::kHelperName;
        // Only an executable file beside the program is taken; otherwise the folder given at build
        // time, or the bare name, is used.
        if (::access(beside.c_str(), X_OK) == 0) return beside;
    }
#ifdef ORVX_HELPER_DIR
    return std::string(ORVX_HELPER_DIR) + "/" + xls::kHelperName;
#else
    return xls::kHelperName;
#endif
}

// Every answer from the helper that cannot be taken ends here, as kErrNotWorkbook with the reason
// in brackets after the message.
[[noreturn]] void raiseDamaged(const std::string& path, const std::string& why) {
    raise(kErrNotWorkbook,
          "ファイル " + inQuotes(path) + " はExcelのブックではないか、壊れています。(" + why + ")");
}

struct XlsSheet {
    std::string name;
    CellStore cells;
};

// Builds the book from the frames as they arrive.
class FrameReader {
  public:
    // Holds references to the book's path, sheets and string table, so a reader must not outlive
    // the XlsBook that owns them.
    FrameReader(const std::string& path, std::vector<XlsSheet>& sheets, StringTable& texts)
        : path_(path), sheets_(sheets), texts_(texts) {}

    // Takes the bytes read so far; returns true when the book is complete.
    bool take(const char* data, std::size_t size) {
        // The limit counts every byte received, including those of frames not yet complete.
        total_ += size;
        if (total_ > kMaxBookBytes) raiseDamaged(path_, "大きすぎます");
        buffer_.append(data, size);
        std::size_t pos = 0;
        // Frames are taken one by one while a whole header is buffered; parsing stops at the kDone
        // frame even when more bytes follow it.
        while (!done_ && buffer_.size() - pos >= xls::kHeaderSize) {
            const char kind = buffer_[pos];
            const std::uint32_t length = xls::getU32(buffer_.data() + pos + 1);
            if (length > xls::kMaxPayload) raiseDamaged(path_, "読み取り処理の応答が不正です");
            // A frame whose payload has not fully arrived stays in the buffer for the next call.
            if (buffer_.size() - pos - xls::kHeaderSize < length) break;
            frame(kind, std::string_view(buffer_.data() + pos + xls::kHeaderSize, length));
            pos += xls::kHeaderSize + length;
        }
        // Consumed frames are dropped from the front, so a partial frame moves to the start of the
        // buffer.
        buffer_.erase(0, pos);
        return done_;
    }

  private:
    // Turns one frame into the book; any kind, size or order the protocol does not allow ends at
    // the damage error after the switch.
    void frame(char kind, std::string_view payload) {
        switch (kind) {
            case xls::kSheet:
                endSheet();
                sheets_.push_back({std::string(payload), {}});
                return;
            case xls::kCell: {
                // A cell needs a sheet before it and at least the 6 bytes of row and column;
                // otherwise it falls through to the damage error.
                if (sheets_.empty() || payload.size() < 6) break;
                const std::uint32_t row = xls::getU32(payload.data());
                // The column is two bytes, low byte first: bytes 0x05 0x01 give column 261.
                const std::int32_t col = static_cast<unsigned char>(payload[4]) |
                                         static_cast<unsigned char>(payload[5]) << 8;
                if (row >= static_cast<std::uint32_t>(kMaxRows) || col >= kMaxColumns) break;
                CellStore& cells = sheets_.back().cells;
                // The helper sends cells row by row, so a new row is begun only when the row
                // differs from the previous cell's.
                if (static_cast<std::int32_t>(row) != row_) {
                    cells.endRow();
                    cells.beginRow(static_cast<std::int32_t>(row));
                    row_ = static_cast<std::int32_t>(row);
                }
                bool added = false;
                // The text goes into the book's one string table; the cell keeps only its index.
                cells.addSharedString(col, texts_.intern(payload.substr(6), added));
                return;
            }
            case xls::kDone:
                endSheet();
                // A finished book without any sheet is answered as damaged.
                if (sheets_.empty()) break;
                done_ = true;
                return;
            case xls::kFailed:
                // The single reason byte selects the message; any other reason is reported as not
                // a workbook.
                if (payload.size() == 1 && payload[0] == xls::kCannotOpen)
                    raise(kErrCannotOpen, "ファイル " + inQuotes(path_) + " を開けません。");
                if (payload.size() == 1 && payload[0] == xls::kPassword)
                    raise(kErrCannotOpen, "ファイル " + inQuotes(path_) +
                                              " はパスワードで保護されているため読めません。");
                raiseNotWorkbook(path_);
            default:
                break;
        }
        raiseDamaged(path_, "読み取り処理の応答が不正です");
    }

    // Closes the current sheet's last row and its store; resetting row_ makes the next sheet's
    // first cell begin a row.
    void endSheet() {
        if (sheets_.empty()) return;
        sheets_.back().cells.endRow();
        sheets_.back().cells.finish();
        row_ = -1;
    }

    const std::string& path_;
    std::vector<XlsSheet>& sheets_;
    StringTable& texts_;
    std::string buffer_;
    std::uint64_t total_ = 0;
    std::int32_t row_ = -1;
    bool done_ = false;
};

// The helper process of one book; a helper still running when this ends is
// killed, and every helper is waited for.
class Helper {
  public:
    // The pipe is closed first; a helper still running is then killed and reaped, so no zombie
    // process remains.
    ~Helper() {
        if (out_ >= 0) ::close(out_);
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            wait();
        }
    }

    // Starts the helper with stdin and stderr on /dev/null and stdout on a pipe; false when the
    // pipe or the spawn fails.
    bool start(const std::string& path) {
        int fds[2];
        // O_CLOEXEC keeps both ends out of the helper; the dup2 action gives the child its
        // standard output without that flag.
        if (::pipe2(fds, O_CLOEXEC) != 0) return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const std::string helper = helperPath();
        std::vector<char*> argv = {const_cast<char*>(helper.c_str()),
                                   const_cast<char*>(path.c_str()), nullptr};
        const int rc =
            ::posix_spawn(&pid_, helper.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        // With its own copy of the write end closed, the parent sees end of file once the helper
        // exits; the read end is kept even when the spawn failed, for the destructor to close.
        out_ = fds[0];
        if (rc != 0) pid_ = -1;
        return rc == 0;
    }

    int output() const { return out_; }

    // The exit status as waitpid gives it.
    int wait() {
        // Retries when a signal interrupts waitpid; pid_ is cleared afterwards so the destructor
        // does not wait a second time.
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
        return status;
    }

  private:
    pid_t pid_ = -1;
    int out_ = -1;
};

// Holds a whole .xls book in memory as sheets of text cells; every write raises the read-only
// error.
class XlsBook : public Book {
  public:
    explicit XlsBook(const std::string& path) : path_(path) {}

    // Reads the helper's frames until it closes its output or the time runs out, then judges the
    // book by how the helper ended.
    void read() {
        Helper helper;
        if (!helper.start(path_))
            raise(kErrCannotOpen, "ファイル " + inQuotes(path_) +
                                      " を開けません。(.xls 形式を読む補助プログラム " +
                                      xls::kHelperName + " を起動できません)");
        FrameReader reader(path_, sheets_, texts_);
        // One deadline for the whole read; each poll waits only for what is left of it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kReadSeconds);
        bool complete = false;
        char buf[1 << 16];
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  deadline - std::chrono::steady_clock::now())
                                  .count();
            if (left <= 0)
                raiseDamaged(path_, "読み取りが " + std::to_string(kReadSeconds) +
                                        " 秒で終わりませんでした");
            pollfd p{helper.output(), POLLIN, 0};
            const int ready = ::poll(&p, 1, static_cast<int>(left));
            if (ready < 0 && errno != EINTR) raiseDamaged(path_, "読み取り処理と通信できません");
            // A timeout (0) loops back to the deadline check, which then raises; an interrupted
            // poll also retries.
            if (ready <= 0) continue;
            const ssize_t n = ::read(helper.output(), buf, sizeof buf);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            // End of file, or a read error, ends the loop; completeness is judged after the helper
            // is reaped.
            if (n <= 0) break;
            // After the kDone frame further bytes are still read and dropped, so the helper is
            // never left blocked on a full pipe.
            if (!complete) complete = reader.take(buf, static_cast<std::size_t>(n));
        }
        const int status = helper.wait();
        // A helper ended by a signal, which is how a crash in the reading library shows, counts as
        // a damaged book even when all frames came; the exit status itself is not examined.
        if (WIFSIGNALED(status) || !complete) raiseDamaged(path_, "読み取り処理が異常終了しました");
    }

    int sheetCount() const override { return static_cast<int>(sheets_.size()); }
    std::string sheetName(int index) const override { return sheets_.at(index).name; }
    void renameSheet(int, const std::string&) override { raiseXlsReadOnly(path_); }
    // Sheet indexes are checked by at(), which throws std::out_of_range for an index outside the
    // book.
    UsedRange usedRange(int sheet) override { return sheets_.at(sheet).cells.range(); }

    std::string cellText(int sheet, std::int32_t column, std::int32_t row) override {
        CellValue v;
        // Every stored cell holds a string-table index, the only kind FrameReader adds.
        if (!sheets_.at(sheet).cells.find(column, row, v)) return {};
        return std::string(texts_.at(v.index));
    }

    void setCellText(int, std::int32_t, std::int32_t, const std::string&) override {
        raiseXlsReadOnly(path_);
    }
    void setCellNumber(int, std::int32_t, std::int32_t, double) override {
        raiseXlsReadOnly(path_);
    }
    void save(const std::string&) override { raiseXlsReadOnly(path_); }

  private:
    std::string path_;
    std::vector<XlsSheet> sheets_;
    StringTable texts_;
};

}  // namespace

// The book is read whole before it is returned, so any failure raises here and no book is opened.
std::unique_ptr<Book> openXls(const std::string& path) {
    auto book = std::make_unique<XlsBook>(path);
    book->read();
    return book;
}

}  // namespace orvx::platform::workbook
