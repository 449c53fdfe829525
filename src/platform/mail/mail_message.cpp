#include "platform/mail/mail_message.h"

#include <fcntl.h>
#include <gmime/gmime.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "base/text.h"
#include "base/utf8.h"
#include "platform/jcode/jcode.h"
#include "platform/mail/local_file.h"
#include "platform/mail/mail_error.h"

namespace orvx::platform::mail {

namespace {

// --------------------------------------------------------------- GLib helpers

template <typename T>
struct GObjectRef {
    T* p = nullptr;
    explicit GObjectRef(T* q = nullptr) : p(q) {}
    ~GObjectRef() {
        if (p) g_object_unref(p);
    }
    GObjectRef(const GObjectRef&) = delete;
    GObjectRef& operator=(const GObjectRef&) = delete;
};

void initParser() {
    static std::once_flag once;
    std::call_once(once, [] {
        g_mime_init();
        // The parser and the code conversions open a converter for a text and
        // close it again; the C library unloads a converter module with its
        // last user and loads it again for the next (most of the time spent
        // on a mail went there). One converter of each module that Japanese
        // mail needs is kept open for the life of the program, so the modules
        // stay loaded. They are held here, so a leak check at exit finds
        // them still in use rather than lost.
        static iconv_t kept[6];
        std::size_t n = 0;
        for (const char* from :
             {"ISO-2022-JP", "SHIFT_JIS", "CP932", "EUC-JP", "EUC-JP-MS", "ISO-8859-1"})
            kept[n++] = iconv_open("UTF-8", from);
    });
}

// ---------------------------------------------------------------- text helpers

bool isAscii(std::string_view s) {
    for (unsigned char c : s) {
        if (c >= 0x80) return false;
    }
    return true;
}

// Header bytes to UTF-8: 7-bit text (encoded words, raw ISO-2022-JP escapes)
// stays as it is; 8-bit text is converted by detection.
std::string headerBytesToUtf8(std::string_view bytes) {
    return isAscii(bytes) ? std::string(bytes) : jcode::autoToUtf8(bytes);
}

// Removes the line breaks of a folded header value and the blanks around it.
std::string unfold(std::string_view raw) {
    std::string out;
    out.reserve(raw.size());
    for (char c : raw) {
        if (c != '\r' && c != '\n') out += c;
    }
    return orvx::trimBlanks(out);
}

// Every line end becomes CR LF.
std::string toCrLf(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 40);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            out += "\r\n";
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            out += c;
        }
    }
    return out;
}

HeaderList readHeaders(GMimeObject* object) {
    HeaderList out;
    GMimeHeaderList* list = g_mime_object_get_header_list(object);
    const int n = list ? g_mime_header_list_get_count(list) : 0;
    for (int i = 0; i < n; ++i) {
        GMimeHeader* h = g_mime_header_list_get_header_at(list, i);
        const char* name = g_mime_header_get_name(h);
        const char* raw = g_mime_header_get_raw_value(h);
        out.emplace_back(name ? name : "", headerBytesToUtf8(unfold(raw ? raw : "")));
    }
    return out;
}

// Splits an address list at the commas that stand outside quotes, angle
// brackets, comments and ISO-2022-JP double-byte runs.
std::vector<std::string> splitAddressList(std::string_view value) {
    std::vector<std::string> out;
    std::string cur;
    bool quoted = false, jis = false;
    int angle = 0, comment = 0;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '\x1b' && i + 2 < value.size()) {
            if (value[i + 1] == '$')
                jis = true;
            else if (value[i + 1] == '(')
                jis = false;
            cur += c;
            continue;
        }
        if (!jis) {
            if (quoted) {
                if (c == '\\' && i + 1 < value.size()) {
                    cur += c;
                    cur += value[++i];
                    continue;
                }
                if (c == '"') quoted = false;
            } else if (c == '"') {
                quoted = true;
            } else if (c == '(') {
                ++comment;
            } else if (c == ')' && comment > 0) {
                --comment;
            } else if (c == '<' && comment == 0) {
                ++angle;
            } else if (c == '>' && angle > 0) {
                --angle;
            } else if (c == ',' && angle == 0 && comment == 0) {
                std::string item = orvx::trimBlanks(cur);
                if (!item.empty()) out.push_back(std::move(item));
                cur.clear();
                continue;
            }
        }
        cur += c;
    }
    std::string item = orvx::trimBlanks(cur);
    if (!item.empty()) out.push_back(std::move(item));
    return out;
}

// ------------------------------------------------------------ file names

// Percent-decoding of an extended parameter value.
std::string percentDecode(std::string_view s) {
    const auto hex = orvx::hexDigitValue;
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && hex(s[i + 1]) >= 0 && hex(s[i + 2]) >= 0) {
            out += static_cast<char>(hex(s[i + 1]) * 16 + hex(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// The value of parameter `name` of a structured header value, decoded to
// UTF-8: extended values (name*=charset'lang'%XX, and continuations
// name*0*=, name*1=...) in their charset, quoted or plain values with their
// encoded words or 8-bit text. "" when the parameter is missing.
std::string parameterValue(std::string_view header, std::string_view name) {
    struct Piece {
        int index;
        bool extended;
        std::string value;
    };
    std::vector<Piece> pieces;
    std::string plain;
    bool havePlain = false;
    std::size_t i = header.find(';');
    while (i != std::string_view::npos && i < header.size()) {
        ++i;
        while (i < header.size() && (header[i] == ' ' || header[i] == '\t')) ++i;
        const std::size_t eq = header.find('=', i);
        if (eq == std::string_view::npos) break;
        std::string key = orvx::trimBlanks(std::string(header.substr(i, eq - i)));
        std::size_t v = eq + 1;
        while (v < header.size() && (header[v] == ' ' || header[v] == '\t')) ++v;
        std::string value;
        std::size_t next;
        if (v < header.size() && header[v] == '"') {
            std::size_t k = v + 1;
            while (k < header.size() && header[k] != '"') {
                if (header[k] == '\\' && k + 1 < header.size()) ++k;
                value += header[k];
                ++k;
            }
            next = header.find(';', k);
        } else {
            next = header.find(';', v);
            value = orvx::trimBlanks(std::string(header.substr(
                v, next == std::string_view::npos ? std::string_view::npos : next - v)));
        }
        // key forms: name, name*, name*N, name*N*
        const std::string lowerKey = orvx::asciiLower(key);
        const std::string lowerName = orvx::asciiLower(name);
        if (lowerKey == lowerName) {
            if (!havePlain) plain = value;
            havePlain = true;
        } else if (lowerKey.size() > lowerName.size() &&
                   lowerKey.compare(0, lowerName.size(), lowerName) == 0 &&
                   lowerKey[lowerName.size()] == '*') {
            std::string rest = lowerKey.substr(lowerName.size() + 1);
            bool extended = false;
            if (!rest.empty() && rest.back() == '*') {
                extended = true;
                rest.pop_back();
            }
            if (rest.empty()) {
                pieces.push_back({0, true, value});
            } else if (rest.find_first_not_of("0123456789") == std::string::npos &&
                       rest.size() < 5) {
                pieces.push_back({std::stoi(rest), extended, value});
            }
        }
        i = next;
    }
    if (!pieces.empty()) {
        std::sort(pieces.begin(), pieces.end(),
                  [](const Piece& a, const Piece& b) { return a.index < b.index; });
        std::string charset, bytes;
        for (std::size_t k = 0; k < pieces.size(); ++k) {
            std::string value = pieces[k].value;
            if (pieces[k].extended) {
                if (k == 0) {
                    const std::size_t q1 = value.find('\'');
                    const std::size_t q2 = q1 == std::string::npos ? q1 : value.find('\'', q1 + 1);
                    if (q2 != std::string::npos) {
                        charset = value.substr(0, q1);
                        value = value.substr(q2 + 1);
                    }
                }
                bytes += percentDecode(value);
            } else {
                bytes += value;
            }
        }
        return jcode::toUtf8(bytes, charset);
    }
    if (havePlain) return jcode::mimeHeaderDecode(plain);
    return "";
}

// ------------------------------------------------------------ part contents

// The bytes of a part, transfer-decoded when `decode` is set or as they
// stand in the message otherwise. They are decoded straight into the result,
// which has room for them at once (decoded bytes are never longer).
std::string partBytes(GMimePart* part, bool decode) {
    GMimeDataWrapper* content = g_mime_part_get_content(part);
    GMimeStream* raw = content ? g_mime_data_wrapper_get_stream(content) : nullptr;
    if (!raw) return "";
    GObjectRef<GMimeFilter> decoder(nullptr);
    switch (decode ? g_mime_data_wrapper_get_encoding(content) : GMIME_CONTENT_ENCODING_DEFAULT) {
        case GMIME_CONTENT_ENCODING_BASE64:
        case GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE:
        case GMIME_CONTENT_ENCODING_UUENCODE:
            decoder.p = g_mime_filter_basic_new(g_mime_data_wrapper_get_encoding(content), FALSE);
            break;
        default:
            break;
    }
    std::string out;
    const gint64 size = g_mime_stream_length(raw);
    if (size > 0) out.reserve(static_cast<std::size_t>(size));
    g_mime_stream_reset(raw);
    char buffer[16384];
    char* decoded = nullptr;
    std::size_t decodedLength = 0, prespace = 0;
    for (;;) {
        const ssize_t n = g_mime_stream_read(raw, buffer, sizeof buffer);
        if (n <= 0) break;
        if (!decoder.p) {
            out.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        g_mime_filter_filter(decoder.p, buffer, static_cast<std::size_t>(n), 0, &decoded,
                             &decodedLength, &prespace);
        out.append(decoded, decodedLength);
    }
    if (decoder.p) {
        g_mime_filter_complete(decoder.p, buffer, 0, 0, &decoded, &decodedLength, &prespace);
        out.append(decoded, decodedLength);
    }
    g_mime_stream_reset(raw);
    return out;
}

std::string contentBytes(GMimePart* part) { return partBytes(part, true); }

// The transfer-encoded bytes of a part, as they stand in the message.
std::string encodedBytes(GMimePart* part) { return partBytes(part, false); }

std::string objectBytes(GMimeObject* object) {
    GObjectRef<GMimeStream> mem(g_mime_stream_mem_new());
    g_mime_object_write_to_stream(object, nullptr, mem.p);
    GByteArray* array = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(mem.p));
    return std::string(reinterpret_cast<const char*>(array->data), array->len);
}

std::string mediaTypeOf(GMimeObject* object) {
    GMimeContentType* ct = g_mime_object_get_content_type(object);
    if (!ct) return "text/plain";
    const char* type = g_mime_content_type_get_media_type(ct);
    const char* sub = g_mime_content_type_get_media_subtype(ct);
    return orvx::asciiLower(std::string(type ? type : "text") + "/" + (sub ? sub : "plain"));
}

std::string textOf(GMimePart* part) {
    const char* charset = g_mime_object_get_content_type_parameter(GMIME_OBJECT(part), "charset");
    return toCrLf(jcode::toUtf8(contentBytes(part), charset ? charset : ""));
}

// ------------------------------------------------------------ attachments

// Decodes the uuencoded block of a part: a "begin" line (which a mailer may
// have folded onto following lines that start with a blank), data lines up
// to a line of no data or "end". Data lines cut short (blanks lost at the
// line end) read as zero bits, as uudecode does. False when there is no
// "begin" line or a data line holds characters outside the code.
bool uudecode(std::string_view text, std::string& out) {
    std::vector<std::string_view> lines;
    for (std::size_t pos = 0; pos < text.size();) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        pos = end + 1;
    }
    std::size_t k = 0;
    while (k < lines.size() && lines[k].rfind("begin ", 0) != 0) ++k;
    if (k == lines.size()) return false;
    ++k;
    // The folded rest of the begin line: a blank, then more of the name.
    while (k < lines.size() && !lines[k].empty() && (lines[k][0] == ' ' || lines[k][0] == '\t') &&
           lines[k].find_first_not_of(" \t") != std::string_view::npos)
        ++k;
    out.clear();
    for (; k < lines.size(); ++k) {
        const std::string_view line = lines[k];
        if (line.empty()) continue;
        if (line == "end") break;
        const auto value = [](char c) { return (static_cast<unsigned char>(c) - 0x20) & 0x3F; };
        for (char c : line)
            if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x60)
                return false;
        const std::size_t count = value(line[0]);
        if (count == 0) break;
        std::size_t at = 1;
        const auto next = [&]() -> unsigned { return at < line.size() ? value(line[at++]) : 0; };
        for (std::size_t done = 0; done < count;) {
            const unsigned a = next(), b = next(), c = next(), d = next();
            const unsigned char bytes[3] = {static_cast<unsigned char>(a << 2 | b >> 4),
                                            static_cast<unsigned char>((b << 4 | c >> 2) & 0xFF),
                                            static_cast<unsigned char>((c << 6 | d) & 0xFF)};
            for (int i = 0; i < 3 && done < count; ++i, ++done) out += static_cast<char>(bytes[i]);
        }
    }
    return true;
}

// Attachments written straight into a folder, each under a new name made
// from the name the mail gives it (never over an existing file).
class FolderSink : public AttachmentSink {
  public:
    explicit FolderSink(std::string dir) : dir_(std::move(dir)) {}

    std::string store(const std::string& name, const std::string& bytes) override {
        std::string base = safeAttachmentName(name);
        if (base.empty()) base = "attachment";
        for (long n = 0;; ++n) {
            const std::string path =
                (std::filesystem::path(dir_) / numberedFileName(base, n)).string();
            const int fd =
                ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd < 0) {
                if (errno == EEXIST) continue;
                throw Error(kErrLocalFile, path + ": " + std::strerror(errno));
            }
            writeOpenedFile(fd, path, bytes);
            return path;
        }
    }
    void unstore(const std::string& path) override { ::unlink(path.c_str()); }

  private:
    std::string dir_;
};

// ------------------------------------------------------------ header

// The header block of a message: everything before the first empty line.
std::string_view headerBlock(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '\n') continue;
        if (i + 1 < bytes.size() && bytes[i + 1] == '\n') return bytes.substr(0, i + 1);
        if (i + 2 < bytes.size() && bytes[i + 1] == '\r' && bytes[i + 2] == '\n') {
            return bytes.substr(0, i + 1);
        }
    }
    return bytes;
}

// "Name: value" lines of a header block with their continuation lines,
// values unfolded and still in their bytes. Lines without a colon (an
// mbox "From " line) are skipped.
HeaderList parseHeaderBlock(std::string_view block) {
    HeaderList out;
    std::string name, value;
    bool open = false;
    auto flush = [&] {
        if (open) out.emplace_back(name, orvx::trimBlanks(value));
        open = false;
    };
    std::size_t pos = 0;
    while (pos < block.size()) {
        std::size_t end = block.find('\n', pos);
        if (end == std::string_view::npos) end = block.size();
        std::string_view line = block.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        pos = end + 1;
        if (!line.empty() && (line[0] == ' ' || line[0] == '\t')) {
            if (open) value.append(line);
            continue;
        }
        flush();
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos || colon == 0) continue;
        name = orvx::trimBlanks(std::string(line.substr(0, colon)));
        if (name.find(' ') != std::string::npos) continue;
        value = std::string(line.substr(colon + 1));
        open = true;
    }
    flush();
    return out;
}

}  // namespace

// ------------------------------------------------------------ reader

class MessageReader {
  public:
    MessageReader(MailMessage& msg, AttachmentSink* sink) : msg_(msg), sink_(sink) {}

    void read(GMimeObject* body, std::string_view bytes) {
        MailHeader header = readMailHeader(bytes);
        msg_.headers_ = std::move(header.headers);
        msg_.rawHeader_ = std::move(header.rawHeader);
        msg_.from_ = std::move(header.from);
        msg_.subject_ = std::move(header.subject);
        msg_.to_ = std::move(header.to);

        if (!body) return;
        if (GMIME_IS_MULTIPART(body)) {
            msg_.multipart_ = true;
            walk(body);
            pickText();
        } else if (GMIME_IS_PART(body) && !isAttachment(body)) {
            msg_.text_ = textOf(GMIME_PART(body));
        } else {
            // A message that is one attachment (or an enclosed message). Its
            // body stays readable as text when it travels unencoded, so that
            // uuencoded blocks inside it can still be found.
            addLeaf(body);
            msg_.multipart_ = true;
            if (GMIME_IS_PART(body)) {
                const GMimeContentEncoding enc = g_mime_part_get_content_encoding(GMIME_PART(body));
                if (enc == GMIME_CONTENT_ENCODING_DEFAULT || enc == GMIME_CONTENT_ENCODING_7BIT ||
                    enc == GMIME_CONTENT_ENCODING_8BIT || enc == GMIME_CONTENT_ENCODING_BINARY) {
                    msg_.text_ = toCrLf(jcode::autoToUtf8(contentBytes(GMIME_PART(body))));
                }
            }
        }
    }

    std::vector<std::string> written;

  private:
    static bool isAttachment(GMimeObject* object) {
        if (GMIME_IS_MESSAGE_PART(object)) return true;
        GMimeContentDisposition* d = g_mime_object_get_content_disposition(object);
        if (d && g_mime_content_disposition_is_attachment(d)) return true;
        const char* cd = g_mime_object_get_header(object, "Content-Disposition");
        const char* ct = g_mime_object_get_header(object, "Content-Type");
        if (cd && !parameterValue(cd, "filename").empty()) return true;
        if (ct && !parameterValue(ct, "name").empty()) return true;
        return mediaTypeOf(object).rfind("text/", 0) != 0;
    }

    void walk(GMimeObject* object) {
        if (GMIME_IS_MULTIPART(object)) {
            GMimeMultipart* mp = GMIME_MULTIPART(object);
            const int n = g_mime_multipart_get_count(mp);
            for (int i = 0; i < n; ++i) walk(g_mime_multipart_get_part(mp, i));
            return;
        }
        addLeaf(object);
    }

    void addLeaf(GMimeObject* object) {
        MailPart part;
        part.headers = readHeaders(object);
        part.mediaType = mediaTypeOf(object);
        const std::string cd = part.header("Content-Disposition");
        part.fileName = parameterValue(cd, "filename");
        if (part.fileName.empty())
            part.fileName = parameterValue(part.header("Content-Type"), "name");
        part.attachment = isAttachment(object);
        if (!part.attachment && GMIME_IS_PART(object)) {
            part.text = textOf(GMIME_PART(object));
        } else if (sink_) {
            std::string bytes;
            std::string name = part.fileName;
            if (GMIME_IS_MESSAGE_PART(object)) {
                GMimeMessage* inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(object));
                if (inner) bytes = objectBytes(GMIME_OBJECT(inner));
                if (name.empty()) name = "message.eml";
            } else if (GMIME_IS_PART(object)) {
                GMimePart* leaf = GMIME_PART(object);
                if (g_mime_part_get_content_encoding(leaf) == GMIME_CONTENT_ENCODING_UUENCODE) {
                    // Decoded here: the parser's own decoder gives nothing
                    // for a block whose "begin" line was folded.
                    if (!uudecode(encodedBytes(leaf), bytes))
                        throw Error(kErrMessageUnreadable,
                                    "添付ファイル「" + name + "」のuuencodeを復号できません。");
                } else {
                    bytes = contentBytes(leaf);
                }
            }
            part.storedFile = sink_->store(name, bytes);
            written.push_back(part.storedFile);
        }
        msg_.parts_.push_back(std::move(part));
    }

    // The text of a multipart message: the first text/plain part, else the
    // last text/html part.
    void pickText() {
        const MailPart* html = nullptr;
        for (const auto& p : msg_.parts_) {
            if (p.attachment) continue;
            if (p.mediaType == "text/plain") {
                msg_.text_ = p.text;
                return;
            }
            if (p.mediaType == "text/html") html = &p;
        }
        if (html) msg_.text_ = html->text;
    }

    MailMessage& msg_;
    AttachmentSink* sink_;
};

std::string headerValue(const HeaderList& headers, std::string_view name) {
    for (const auto& [n, v] : headers) {
        if (orvx::equalsNoCase(n, name)) return v;
    }
    return "";
}

MailHeader readMailHeader(std::string_view bytes) {
    // The header lines come from the header block as it stands, so that
    // their order and the Content fields stay together.
    MailHeader out;
    const std::string_view block = headerBlock(bytes);
    const HeaderList raw = parseHeaderBlock(block);
    for (const auto& [name, value] : raw) out.headers.emplace_back(name, headerBytesToUtf8(value));
    out.rawHeader = toCrLf(headerBytesToUtf8(block));
    bool haveFrom = false, haveSubject = false;
    for (const auto& [name, value] : raw) {
        if (!haveFrom && orvx::equalsNoCase(name, "From")) {
            out.from = jcode::mimeHeaderDecode(value);
            haveFrom = true;
        } else if (!haveSubject && orvx::equalsNoCase(name, "Subject")) {
            out.subject = jcode::mimeHeaderDecode(value);
            haveSubject = true;
        } else if (orvx::equalsNoCase(name, "To")) {
            for (const auto& item : splitAddressList(value))
                out.to.push_back(jcode::mimeHeaderDecode(item));
        }
    }
    return out;
}

MailMessage MailMessage::parse(std::string_view bytes, const std::string& attachmentDirectory) {
    if (attachmentDirectory.empty()) return parse(bytes, nullptr);
    std::error_code ec;
    if (!std::filesystem::is_directory(attachmentDirectory, ec)) {
        std::filesystem::create_directories(attachmentDirectory, ec);
        if (ec) throw Error(kErrLocalFile, attachmentDirectory + ": " + ec.message());
        ::chmod(attachmentDirectory.c_str(), 0700);
    }
    FolderSink sink(attachmentDirectory);
    return parse(bytes, &sink);
}

MailMessage MailMessage::parse(std::string_view bytes, AttachmentSink* sink) {
    initParser();
    if (bytes.empty()) throw Error(kErrMessageUnreadable, describeError(kErrMessageUnreadable));
    // The parser reads from a buffer kept for the thread (up to a size):
    // filling it again copies into memory already in use instead of fresh
    // pages every time.
    struct Buffer {
        GByteArray* array = g_byte_array_new();
        ~Buffer() { g_byte_array_unref(array); }
    };
    thread_local Buffer buffer;
    constexpr std::size_t kKeptBuffer = 4 << 20;
    GObjectRef<GMimeStream> stream;
    if (bytes.size() <= kKeptBuffer) {
        g_byte_array_set_size(buffer.array, 0);
        g_byte_array_append(buffer.array, reinterpret_cast<const guint8*>(bytes.data()),
                            static_cast<guint>(bytes.size()));
        stream.p = g_mime_stream_mem_new_with_byte_array(buffer.array);
        g_mime_stream_mem_set_owner(GMIME_STREAM_MEM(stream.p), FALSE);
    } else {
        stream.p = g_mime_stream_mem_new_with_buffer(bytes.data(), bytes.size());
    }
    GObjectRef<GMimeParser> parser(g_mime_parser_new_with_stream(stream.p));
    // The header is read by our own reader: the parser builds only the MIME
    // structure of the message, so it decodes no header text of its own.
    GObjectRef<GMimeObject> message(g_mime_parser_construct_part(parser.p, nullptr));
    if (!message.p) throw Error(kErrMessageUnreadable, describeError(kErrMessageUnreadable));

    MailMessage msg;
    MessageReader reader(msg, sink);
    try {
        reader.read(message.p, bytes);
    } catch (...) {
        for (const auto& f : reader.written) sink->unstore(f);
        throw;
    }
    return msg;
}

MailMessage MailMessage::load(const std::string& path, const std::string& attachmentDirectory) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Error(kErrLocalFile, path + ": " + std::strerror(errno));
    std::ostringstream ss;
    ss << in.rdbuf();
    return parse(ss.str(), attachmentDirectory);
}

long MailMessage::attachmentCount() const {
    long n = 0;
    for (const auto& p : parts_) n += p.attachment ? 1 : 0;
    return n;
}

std::vector<std::string> MailMessage::storedFiles() const {
    std::vector<std::string> out;
    for (const auto& p : parts_) {
        if (!p.storedFile.empty()) out.push_back(p.storedFile);
    }
    return out;
}

std::string numberedFileName(std::string_view baseName, long n) {
    if (n == 0) return std::string(baseName);
    const std::size_t dot = baseName.rfind('.');
    const std::size_t cut = dot != std::string_view::npos && dot > 0 ? dot : baseName.size();
    return std::string(baseName.substr(0, cut)) + "(" + std::to_string(n) + ")" +
           std::string(baseName.substr(cut));
}

std::string safeAttachmentName(std::string_view name) {
    // Only the last path element counts, whichever separator the sender used.
    const std::size_t slash = name.find_last_of("/\\");
    if (slash != std::string_view::npos) name = name.substr(slash + 1);
    std::string out;
    std::size_t pos = 0;
    while (pos < name.size()) {
        const std::size_t start = pos;
        const char32_t cp = orvx::nextCodePoint(name, pos);
        if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0) || cp == orvx::kInvalid) continue;
        if (cp == ':' || cp == '*' || cp == '?' || cp == '"' || cp == '<' || cp == '>' ||
            cp == '|') {
            out += '_';
            continue;
        }
        if (cp == '.' && !out.empty() && out.back() == '.') continue;  // no ".."
        out.append(name.substr(start, pos - start));
    }
    // No hidden or dot-only names, no blanks or dots at the ends.
    const std::size_t first = out.find_first_not_of(". ");
    if (first == std::string::npos) return "";
    out.erase(0, first);
    while (!out.empty() && (out.back() == ' ' || out.back() == '.')) out.pop_back();
    // At most 200 bytes, cut on a character boundary, keeping the extension.
    constexpr std::size_t kMax = 200;
    if (out.size() > kMax) {
        std::string ext;
        const std::size_t dot = out.rfind('.');
        if (dot != std::string::npos && out.size() - dot <= 16) ext = out.substr(dot);
        std::string stem = out.substr(0, out.size() - ext.size());
        std::size_t keep = 0, p = 0;
        while (p < stem.size()) {
            std::size_t q = p;
            orvx::nextCodePoint(stem, q);
            if (q + ext.size() > kMax) break;
            p = q;
            keep = q;
        }
        // The kept stem loses dots and blanks at its end, so the cut never
        // reads "name..txt" or "name .txt".
        stem.resize(keep);
        while (!stem.empty() && (stem.back() == ' ' || stem.back() == '.')) stem.pop_back();
        out = stem + ext;
    }
    return out;
}

}  // namespace orvx::platform::mail
