#pragma once
// Reading and writing the zip package of an .xlsx book (internal to the
// layer).
//
// Parts are read through libzip, in pieces, counted against the limits of
// book.h. Parts written anew are compressed as they are produced, into a
// spool (an unnamed temporary file) or into memory; the package is then put
// together by our own zip writer, which copies every unchanged entry as it is
// stored (compressed bytes and all) and each new part's compressed bytes as
// they were made.
#include <zip.h>
#include <zlib.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/workbook/xml_pull.h"

namespace orvx::platform::workbook {

// A file of the book that could not be written or read back: raises the
// "cannot save" error naming `path`.
[[noreturn]] void raiseIo(const std::string& path, const std::string& why);

// An unnamed temporary file for compressed data, made in the folder of the
// book when the file system allows it (so that large books do not fill a
// memory-backed temporary folder), else in the temporary folder. It
// disappears when closed, also when the program is killed.
class Spool {
  public:
    // `nearPath`: the book, named in errors.
    explicit Spool(const std::string& nearPath);
    ~Spool();
    Spool(const Spool&) = delete;
    Spool& operator=(const Spool&) = delete;

    void append(const char* data, std::size_t size);
    void readAt(std::uint64_t offset, char* out, std::size_t size) const;
    std::uint64_t size() const { return size_; }

  private:
    std::string path_;
    int fd_ = -1;
    std::uint64_t size_ = 0;
};

// The compressed form of a part (raw deflate), with what its zip entry needs.
struct Compressed {
    std::uint32_t crc = 0;
    std::uint64_t size = 0;        // uncompressed
    std::uint64_t compressed = 0;  // bytes of deflate data
    std::unique_ptr<Spool> spool;  // the data, when not in `memory`
    std::string memory;
};

// Compresses what is written to it. Producers append to buffer() and call
// flushIfFull(), or write().
class Deflater {
  public:
    // Into a spool near the book at `path`, or into memory.
    Deflater(const std::string& path, bool spool);
    ~Deflater();
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    std::string& buffer() { return in_; }
    void flushIfFull() {
        if (in_.size() >= kChunk) compress(false);
    }
    void write(std::string_view s) {
        in_ += s;
        flushIfFull();
    }
    // Ends the data; the deflater is done.
    Compressed finish();

  private:
    static constexpr std::size_t kChunk = 128 * 1024;
    void compress(bool last);
    const std::string& path_;
    z_stream z_{};
    std::string in_;
    std::string out_;
    Compressed result_;
};

// The uncompressed bytes of a compressed part.
class InflateSource : public ByteSource {
  public:
    InflateSource(const Compressed& part, const std::string& path);
    ~InflateSource() override;
    std::size_t read(char* out, std::size_t size) override;

  private:
    const Compressed& part_;
    const std::string& path_;
    z_stream z_{};
    std::uint64_t offset_ = 0;
    std::string in_;
    bool done_ = false;
};

// The bytes of a part held in memory.
class MemorySource : public ByteSource {
  public:
    explicit MemorySource(std::string_view data) : data_(data) {}
    std::size_t read(char* out, std::size_t size) override;

  private:
    std::string_view data_;
};

// A package entry, decompressed by libzip. The entry may give no more bytes
// than kMaxPartBytes, and `expanded` (the book's count of bytes read from all
// its parts) may not pass kMaxBookBytes; the size the package declares is
// checked at the end, never trusted before.
class EntrySource : public ByteSource {
  public:
    EntrySource(zip_t* zip, zip_uint64_t index, const std::string& path, std::uint64_t& expanded);
    ~EntrySource() override;
    std::size_t read(char* out, std::size_t size) override;

  private:
    zip_file_t* file_ = nullptr;
    const std::string& path_;
    std::uint64_t& expanded_;
    std::uint64_t declared_ = 0;
    std::uint64_t got_ = 0;
};

// Writes a zip package to an open file, entry after entry.
class ZipWriter {
  public:
    ZipWriter(int fd, const std::string& path) : fd_(fd), path_(path) {}
    void addCompressed(const std::string& name, const Compressed& part);
    // Copies entry `index` of `source` as it is stored.
    void addStored(const std::string& name, zip_t* source, zip_uint64_t index);
    void addDirectory(const std::string& name);
    // Writes the central directory and flushes.
    void finish();

  private:
    struct Entry {
        std::string name;
        std::uint16_t method = 8;
        std::uint16_t flags = 0;
        std::uint16_t time = 0;
        std::uint16_t date = 0;
        std::uint32_t crc = 0;
        std::uint64_t compressed = 0;
        std::uint64_t size = 0;
        std::uint64_t offset = 0;
        std::uint32_t external = 0;
    };
    Entry& begin(const std::string& name, std::uint16_t method, std::uint32_t crc,
                 std::uint64_t compressed, std::uint64_t size, std::int64_t mtime);
    void put(const void* data, std::size_t size);
    void flush();

    int fd_;
    const std::string& path_;
    std::uint64_t offset_ = 0;
    std::string buf_;
    std::vector<Entry> entries_;
};

}  // namespace orvx::platform::workbook
