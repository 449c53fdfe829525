/*
 * Implements the zip side of saving and reading a book. Parts made anew are deflated as they are
 * produced, into memory or an unnamed spool file, and can be read back through InflateSource;
 * package entries are read through libzip by EntrySource, counted against the size limits.
 * ZipWriter writes one local header per entry through begin and then the entry's bytes, keeping
 * offset_ equal to the file position so that finish can write a central directory with matching
 * offsets. finish must follow every add call. Failures of the output file, the spool, deflate or
 * inflate raise the save error through raiseIo, while EntrySource raises not-a-workbook or
 * too-large instead.
 */
#include "platform/workbook/zip_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "platform/files/replace_file.h"
#include "platform/workbook/book.h"

namespace orvx::platform::workbook {

namespace {

// Every byte into the file, or the save error of the workbook.
void writeOrRaise(int fd, const char* data, std::size_t size, const std::string& path) {
    // The reason given is strerror(errno), read right after writeAll returns false.
    if (!files::writeAll(fd, std::string_view(data, size))) raiseIo(path, std::strerror(errno));
}

// An unnamed file in `dir`: O_TMPFILE where the file system has it, else a
// named file removed at once.
int unnamedFile(const std::string& dir) {
#ifdef O_TMPFILE
    // O_TMPFILE makes a file with no name in dir that vanishes when its descriptor closes; if the
    // flag is undefined or the open fails, the named fallback below is used.
    const int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
#endif
    // mkostemp replaces the six X's with a unique suffix and opens the file exclusively; unlinking
    // it at once leaves only the descriptor. On failure -1 comes back with errno set for the
    // caller's message.
    std::string name = dir + "/.orvx-spool-XXXXXX";
    const int named = ::mkostemp(name.data(), O_CLOEXEC);
    if (named >= 0) ::unlink(name.c_str());
    return named;
}

// Little-endian field writers: put16 keeps the low 16 bits of v, so put32 of 0x04034b50 emits the
// bytes 50 4b 03 04.
void put16(std::string& out, std::uint32_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}
void put64(std::string& out, std::uint64_t v) {
    put32(out, static_cast<std::uint32_t>(v));
    put32(out, static_cast<std::uint32_t>(v >> 32));
}

// A size or offset at or above this value is written as 0xFFFFFFFF in the classic field, with the
// true value in a zip64 extra field.
constexpr std::uint64_t kMax32 = 0xFFFFFFFFu;

}  // namespace

void raiseIo(const std::string& path, const std::string& why) {
    raise(kErrSaveFailed, "ファイル " + inQuotes(path) + " を保存できません。" + why);
}

// ------------------------------------------------------------------ Spool

Spool::Spool(const std::string& nearPath) : path_(nearPath) {
    namespace fs = std::filesystem;
    const fs::path target(nearPath);
    // A bare name such as "book.xlsx" has no parent path, so the spool goes in the current
    // directory.
    const std::string dir =
        target.has_parent_path() ? target.parent_path().string() : std::string(".");
    fd_ = unnamedFile(dir);
    // When the book's folder gives no unnamed file, the system temporary folder is tried; if that
    // lookup fails, fd_ stays negative and the errno of the last failure is reported.
    if (fd_ < 0) {
        std::error_code ec;
        const fs::path tmp = fs::temp_directory_path(ec);
        if (!ec) fd_ = unnamedFile(tmp.string());
    }
    if (fd_ < 0) raiseIo(path_, std::strerror(errno));
}

Spool::~Spool() {
    if (fd_ >= 0) ::close(fd_);
}

void Spool::append(const char* data, std::size_t size) {
    writeOrRaise(fd_, data, size, path_);
    // size_ grows only after a complete write, since writeOrRaise throws before this line
    // otherwise.
    size_ += size;
}

void Spool::readAt(std::uint64_t offset, char* out, std::size_t size) const {
    // Retries on EINTR and continues after short reads; reaching end of file before `size` bytes
    // raises an error.
    while (size > 0) {
        const ssize_t n = ::pread(fd_, out, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) raiseIo(path_, std::strerror(errno));
        if (n == 0) raiseIo(path_, "(spool)");
        out += n;
        offset += static_cast<std::uint64_t>(n);
        size -= static_cast<std::size_t>(n);
    }
}

// --------------------------------------------------------------- Deflater

Deflater::Deflater(const std::string& path, bool spool) : path_(path) {
    // windowBits -15 makes raw deflate with no zlib header or trailer, the form a zip entry of
    // method 8 holds.
    if (deflateInit2(&z_, kDeflateLevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::bad_alloc();
    if (spool) result_.spool = std::make_unique<Spool>(path);
    // flushIfFull compresses only once in_ has reached kChunk, so in_ can hold somewhat more than
    // kChunk.
    in_.reserve(kChunk + 4096);
    out_.resize(kChunk);
}

Deflater::~Deflater() { deflateEnd(&z_); }

void Deflater::compress(bool last) {
    // The CRC and uncompressed size are accumulated over each chunk before compressing, so after
    // finish they describe the whole part for its zip headers.
    result_.crc = static_cast<std::uint32_t>(
        crc32_z(result_.crc, reinterpret_cast<const Bytef*>(in_.data()), in_.size()));
    result_.size += in_.size();
    z_.next_in = reinterpret_cast<Bytef*>(in_.data());
    z_.avail_in = static_cast<uInt>(in_.size());
    for (;;) {
        z_.next_out = reinterpret_cast<Bytef*>(out_.data());
        z_.avail_out = static_cast<uInt>(out_.size());
        const int rc = deflate(&z_, last ? Z_FINISH : Z_NO_FLUSH);
        if (rc == Z_STREAM_ERROR) raiseIo(path_, "(deflate)");
        const std::size_t made = out_.size() - z_.avail_out;
        if (made > 0) {
            if (result_.spool)
                result_.spool->append(out_.data(), made);
            else
                result_.memory.append(out_.data(), made);
            result_.compressed += made;
        }
        // With Z_NO_FLUSH the chunk is done once all input is taken and out_ was not filled (a
        // full out_ may mean more output is pending); with Z_FINISH, only at Z_STREAM_END.
        if (last ? rc == Z_STREAM_END : z_.avail_in == 0 && z_.avail_out != 0) break;
    }
    // Clearing keeps in_'s capacity for the next chunk.
    in_.clear();
}

Compressed Deflater::finish() {
    compress(true);
    // The zlib stream is finished here; the moved-from result_ is left empty.
    return std::move(result_);
}

// ----------------------------------------------------------- InflateSource

InflateSource::InflateSource(const Compressed& part, const std::string& path)
    : part_(part), path_(path) {
    // -15 again reads raw deflate, matching what Deflater produces.
    if (inflateInit2(&z_, -15) != Z_OK) throw std::bad_alloc();
}

InflateSource::~InflateSource() { inflateEnd(&z_); }

std::size_t InflateSource::read(char* out, std::size_t size) {
    // After the stream has ended every call returns 0, the ByteSource end signal.
    if (done_ || size == 0) return 0;
    z_.next_out = reinterpret_cast<Bytef*>(out);
    // zlib counts are uInt, so one call fills at most 1 GiB and a larger request gets a partial
    // read.
    z_.avail_out = static_cast<uInt>(std::min<std::size_t>(size, 1u << 30));
    const uInt asked = z_.avail_out;
    while (z_.avail_out > 0 && !done_) {
        // Input is refilled only when zlib has taken all of the previous piece: a spooled part is
        // read 64 KiB at a time into in_, a memory part is handed over in place, up to 1 GiB. No
        // compressed bytes left before Z_STREAM_END means the data ends early.
        if (z_.avail_in == 0) {
            const std::uint64_t left = part_.compressed - offset_;
            if (left == 0) raiseIo(path_, "(inflate)");
            if (part_.spool) {
                in_.resize(std::min<std::uint64_t>(left, 1u << 16));
                part_.spool->readAt(offset_, in_.data(), in_.size());
                z_.next_in = reinterpret_cast<Bytef*>(in_.data());
                z_.avail_in = static_cast<uInt>(in_.size());
            } else {
                z_.next_in =
                    reinterpret_cast<Bytef*>(const_cast<char*>(part_.memory.data()) + offset_);
                z_.avail_in = static_cast<uInt>(std::min<std::uint64_t>(left, 1u << 30));
            }
            // offset_ advances by the bytes handed to zlib; refilling only at avail_in == 0 keeps
            // it in step with what was consumed.
            offset_ += z_.avail_in;
        }
        const int rc = inflate(&z_, Z_NO_FLUSH);
        if (rc == Z_STREAM_END)
            done_ = true;
        else if (rc != Z_OK && rc != Z_BUF_ERROR)
            raiseIo(path_, "(inflate)");
    }
    return asked - z_.avail_out;
}

// Takes bytes from the front of the view and shrinks it, so an empty view returns 0.
std::size_t MemorySource::read(char* out, std::size_t size) {
    const std::size_t n = std::min(size, data_.size());
    std::memcpy(out, data_.data(), n);
    data_.remove_prefix(n);
    return n;
}

// ------------------------------------------------------------- EntrySource

EntrySource::EntrySource(zip_t* zip, zip_uint64_t index, const std::string& path,
                         std::uint64_t& expanded)
    : path_(path), expanded_(expanded) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(zip, index, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
        raiseNotWorkbook(path_);
    // The declared size is kept only for the check at the end of the entry.
    declared_ = st.size;
    file_ = zip_fopen_index(zip, index, 0);
    if (!file_) raiseNotWorkbook(path_);
}

EntrySource::~EntrySource() {
    if (file_) zip_fclose(file_);
}

std::size_t EntrySource::read(char* out, std::size_t size) {
    const zip_int64_t n = zip_fread(file_, out, size);
    if (n < 0) raiseNotWorkbook(path_);
    const auto got = static_cast<std::uint64_t>(n);
    got_ += got;
    expanded_ += got;
    // Each read is counted before the checks, so a part past kMaxPartBytes, or the book past
    // kMaxBookBytes over all its EntrySources, fails within one read's worth of bytes.
    if (got_ > kMaxPartBytes || expanded_ > kMaxBookBytes) raiseTooLarge(path_);
    // At the end the bytes seen must equal the declared size: declared 1000 with 998 delivered
    // raises not-a-workbook.
    if (n == 0 && got_ != declared_) raiseNotWorkbook(path_);
    return static_cast<std::size_t>(n);
}

// --------------------------------------------------------------- ZipWriter

void ZipWriter::put(const void* data, std::size_t size) {
    buf_.append(static_cast<const char*>(data), size);
    // offset_ counts buffered bytes too, so it is always the file offset of the next byte, which
    // begin records as an entry's offset. The buffer is written out once it reaches 1 MiB.
    offset_ += size;
    if (buf_.size() >= (1u << 20)) flush();
}

void ZipWriter::flush() {
    writeOrRaise(fd_, buf_.data(), buf_.size(), path_);
    buf_.clear();
}

ZipWriter::Entry& ZipWriter::begin(const std::string& name, std::uint16_t method, std::uint32_t crc,
                                   std::uint64_t compressed, std::uint64_t size,
                                   std::int64_t mtime) {
    Entry e;
    e.name = name;
    e.method = method;
    e.crc = crc;
    e.compressed = compressed;
    e.size = size;
    e.offset = offset_;
    for (unsigned char c : name)
        if (c >= 0x80) e.flags |= 1u << 11;  // the name is UTF-8
    std::tm t{};
    const std::time_t when = static_cast<std::time_t>(mtime);
    localtime_r(&when, &t);
    // DOS dates start in 1980 (tm_year 80), so earlier times become 1 January 1980, 00:00. Seconds
    // are kept in 2-second units: 14:37:51 packs as 14<<11 | 37<<5 | 25.
    if (t.tm_year < 80) t = std::tm{0, 0, 0, 1, 0, 80, 0, 0, 0, 0, nullptr};
    e.time = static_cast<std::uint16_t>(t.tm_hour << 11 | t.tm_min << 5 | t.tm_sec / 2);
    e.date = static_cast<std::uint16_t>((t.tm_year - 80) << 9 | (t.tm_mon + 1) << 5 | t.tm_mday);
    // The high 16 bits hold the Unix mode, here a regular file with permissions 0644.
    e.external = 0100644u << 16;

    // When either size reaches 0xFFFFFFFF the local header uses version 45, 0xFFFFFFFF in both
    // size fields, and an extra field of tag 1 and length 16 holding the uncompressed, then the
    // compressed size.
    const bool zip64 = size >= kMax32 || compressed >= kMax32;
    std::string h;
    put32(h, 0x04034b50);
    put16(h, zip64 ? 45 : 20);
    put16(h, e.flags);
    put16(h, method);
    put16(h, e.time);
    put16(h, e.date);
    put32(h, crc);
    put32(h, zip64 ? kMax32 : static_cast<std::uint32_t>(compressed));
    put32(h, zip64 ? kMax32 : static_cast<std::uint32_t>(size));
    put16(h, static_cast<std::uint32_t>(name.size()));
    put16(h, zip64 ? 20 : 0);
    h += name;
    if (zip64) {
        put16(h, 1);
        put16(h, 16);
        put64(h, size);
        put64(h, compressed);
    }
    put(h.data(), h.size());
    entries_.push_back(std::move(e));
    return entries_.back();
}

void ZipWriter::addCompressed(const std::string& name, const Compressed& part) {
    // New parts are always deflate (method 8), stamped with the current time. A spooled part's
    // chunks go straight to fd_, so the buffer is flushed first to keep the header before them,
    // and offset_ is advanced by hand.
    begin(name, 8, part.crc, part.compressed, part.size, std::time(nullptr));
    if (!part.spool) {
        put(part.memory.data(), part.memory.size());
        return;
    }
    flush();
    constexpr std::size_t kChunk = 1 << 18;
    std::unique_ptr<char[]> chunk(new char[kChunk]);
    for (std::uint64_t done = 0; done < part.compressed;) {
        const std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, part.compressed - done));
        part.spool->readAt(done, chunk.get(), n);
        writeOrRaise(fd_, chunk.get(), n, path_);
        done += n;
        offset_ += n;
    }
}

void ZipWriter::addStored(const std::string& name, zip_t* source, zip_uint64_t index) {
    zip_stat_t st;
    zip_stat_init(&st);
    // These four values rebuild the headers, since the data is copied compressed and nothing is
    // recomputed.
    constexpr zip_uint64_t need =
        ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC | ZIP_STAT_COMP_METHOD;
    if (zip_stat_index(source, index, 0, &st) != 0 || (st.valid & need) != need)
        raiseIo(path_, "(" + name + ": " + zip_strerror(source) + ")");
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
        raiseIo(path_, "(" + name + ")");
    Entry& e = begin(name, st.comp_method, st.crc, st.comp_size, st.size,
                     (st.valid & ZIP_STAT_MTIME) ? st.mtime : std::time(nullptr));
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    // Unix permissions are carried over only from an entry made on Unix; otherwise the 0100644 set
    // by begin stays.
    if (zip_file_get_external_attributes(source, index, 0, &system, &attributes) == 0 &&
        system == ZIP_OPSYS_UNIX)
        e.external = attributes;
    // ZIP_FL_COMPRESSED reads the stored bytes without decompressing them, so the copy keeps the
    // source's method and CRC.
    zip_file_t* f = zip_fopen_index(source, index, ZIP_FL_COMPRESSED);
    if (!f) raiseIo(path_, "(" + name + ": " + zip_strerror(source) + ")");
    std::uint64_t copied = 0;
    char chunk[1 << 16];
    for (;;) {
        const zip_int64_t n = zip_fread(f, chunk, sizeof chunk);
        if (n < 0) {
            // The reason is the entry's own (a file changed under the open
            // book reads back wrong); the archive's error says "No error".
            const std::string why = zip_file_strerror(f);
            zip_fclose(f);
            raiseIo(path_, "(" + name + ": " + why + ")");
        }
        if (n == 0) break;
        put(chunk, static_cast<std::size_t>(n));
        copied += static_cast<std::uint64_t>(n);
    }
    zip_fclose(f);
    // A count that differs from comp_size means the stored data did not match its header.
    if (copied != st.comp_size) raiseIo(path_, "(" + name + ")");
}

void ZipWriter::addDirectory(const std::string& name) {
    Entry& e = begin(name, 0, 0, 0, 0, std::time(nullptr));
    // Unix directory mode 040755 in the high bits and the MS-DOS directory attribute 0x10 in the
    // low bits.
    e.external = (040755u << 16) | 0x10;
}

void ZipWriter::finish() {
    // The central directory starts at the current offset and goes through the same buffer.
    const std::uint64_t start = offset_;
    for (const Entry& e : entries_) {
        // Sizes and offset get zip64 independently, and the extra field carries only the values
        // needed, 8 bytes each: an offset alone beyond 4 GiB gives a data length of 8.
        const bool sizes64 = e.size >= kMax32 || e.compressed >= kMax32;
        const bool offset64 = e.offset >= kMax32;
        std::string extra;
        if (sizes64 || offset64) {
            put16(extra, 1);
            put16(extra, (sizes64 ? 16 : 0) + (offset64 ? 8 : 0));
            if (sizes64) {
                put64(extra, e.size);
                put64(extra, e.compressed);
            }
            if (offset64) put64(extra, e.offset);
        }
        const std::uint32_t version = sizes64 || offset64 ? 45 : 20;
        std::string h;
        put32(h, 0x02014b50);
        // A high byte of 3 marks the entry as made on Unix, so readers take the external
        // attributes as Unix modes.
        put16(h, 3u << 8 | version);  // made on Unix
        put16(h, version);
        put16(h, e.flags);
        put16(h, e.method);
        put16(h, e.time);
        put16(h, e.date);
        put32(h, e.crc);
        put32(h, sizes64 ? kMax32 : static_cast<std::uint32_t>(e.compressed));
        put32(h, sizes64 ? kMax32 : static_cast<std::uint32_t>(e.size));
        put16(h, static_cast<std::uint32_t>(e.name.size()));
        put16(h, static_cast<std::uint32_t>(extra.size()));
        put16(h, 0);  // comment
        put16(h, 0);  // disk
        put16(h, 0);  // internal attributes
        put32(h, e.external);
        put32(h, offset64 ? kMax32 : static_cast<std::uint32_t>(e.offset));
        h += e.name;
        h += extra;
        put(h.data(), h.size());
    }
    const std::uint64_t size = offset_ - start;
    const std::uint64_t count = entries_.size();
    std::string t;
    // The zip64 end record and its locator are added when the count reaches 0xFFFF or the
    // directory's start or size reaches 0xFFFFFFFF; 44 is the record's size after its first 12
    // bytes, and the locator points at `record` on disk 0 of 1.
    if (count >= 0xFFFF || start >= kMax32 || size >= kMax32) {
        const std::uint64_t record = offset_;
        put32(t, 0x06064b50);
        put64(t, 44);
        put16(t, 3u << 8 | 45);
        put16(t, 45);
        put32(t, 0);
        put32(t, 0);
        put64(t, count);
        put64(t, count);
        put64(t, size);
        put64(t, start);
        put32(t, 0x07064b50);
        put32(t, 0);
        put64(t, record);
        put32(t, 1);
    }
    // The classic end record is always written; values clamped to 0xFFFF or 0xFFFFFFFF send
    // readers to the zip64 record.
    put32(t, 0x06054b50);
    put16(t, 0);
    put16(t, 0);
    put16(t, static_cast<std::uint32_t>(std::min<std::uint64_t>(count, 0xFFFF)));
    put16(t, static_cast<std::uint32_t>(std::min<std::uint64_t>(count, 0xFFFF)));
    put32(t, static_cast<std::uint32_t>(std::min(size, kMax32)));
    put32(t, static_cast<std::uint32_t>(std::min(start, kMax32)));
    put16(t, 0);
    put(t.data(), t.size());
    // Writes out what remains in the buffer; the package is then complete in the file.
    flush();
}

}  // namespace orvx::platform::workbook
