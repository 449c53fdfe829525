#include "platform/mail/mail_message.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/text.h"
#include "base/utf8.h"
#include "platform/jcode/jcode.h"
#include "platform/mail/local_file.h"
#include "platform/mail/mail_error.h"
#include "platform/mail/mime_reader.h"

namespace orvx::platform::mail {

namespace {

using mime::headerBytesToUtf8;
using mime::parameterValue;
using mime::toCrLf;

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

// ------------------------------------------------------------ attachments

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
// values unfolded and still in their bytes. Lines that are no header line
// are skipped.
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

    void read(const mime::Structure& structure, std::string_view bytes) {
        MailHeader header = readMailHeader(bytes);
        msg_.headers_ = std::move(header.headers);
        msg_.rawHeader_ = std::move(header.rawHeader);
        msg_.from_ = std::move(header.from);
        msg_.subject_ = std::move(header.subject);
        msg_.to_ = std::move(header.to);

        if (structure.multipart) {
            msg_.multipart_ = true;
            for (const auto& leaf : structure.leaves) addLeaf(leaf);
            pickText();
            return;
        }
        if (structure.leaves.empty()) return;
        const mime::Leaf& body = structure.leaves.front();
        if (!isAttachment(body) || isNamedText(body)) {
            msg_.text_ = textOf(body);
            return;
        }
        // A message that is one attachment (or an enclosed message). Its
        // body stays readable as text when it travels unencoded, so that
        // uuencoded blocks inside it can still be found.
        addLeaf(body);
        msg_.multipart_ = true;
        using mime::Encoding;
        if (!body.message &&
            (body.encoding == Encoding::kDefault || body.encoding == Encoding::k7Bit ||
             body.encoding == Encoding::k8Bit || body.encoding == Encoding::kBinary)) {
            msg_.text_ = toCrLf(jcode::autoToUtf8(body.content));
        }
    }

    std::vector<std::string> written;

  private:
    static bool isAttachment(const mime::Leaf& leaf) {
        if (leaf.message || leaf.dispositionAttachment) return true;
        const std::string cd = headerValue(leaf.rawHeaders, "Content-Disposition");
        if (!cd.empty() && !parameterValue(cd, "filename").empty()) return true;
        const std::string ct = headerValue(leaf.rawHeaders, "Content-Type");
        if (!ct.empty() && !parameterValue(ct, "name").empty()) return true;
        return leaf.mediaType.rfind("text/", 0) != 0;
    }

    // A text whose only mark of an attachment is a file name: the text of a
    // message that is nothing else.
    static bool isNamedText(const mime::Leaf& leaf) {
        return !leaf.message && !leaf.dispositionAttachment &&
               leaf.mediaType.rfind("text/", 0) == 0;
    }

    // The text of a part in UTF-8, CR LF line ends, without a byte order
    // mark at its start.
    static std::string textOf(const mime::Leaf& leaf) {
        std::string text = toCrLf(
            jcode::toUtf8(mime::decodeContent(leaf.content, leaf.encoding), leaf.charset));
        if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
        return text;
    }

    void addLeaf(const mime::Leaf& leaf) {
        MailPart part;
        part.headers.reserve(leaf.rawHeaders.size());
        for (const auto& [name, value] : leaf.rawHeaders)
            part.headers.emplace_back(name, headerBytesToUtf8(value));
        part.mediaType = leaf.mediaType;
        part.fileName = parameterValue(part.header("Content-Disposition"), "filename");
        if (part.fileName.empty())
            part.fileName = parameterValue(part.header("Content-Type"), "name");
        part.attachment = isAttachment(leaf);
        if (!part.attachment) {
            part.text = textOf(leaf);
        } else if (sink_) {
            std::string bytes;
            std::string name = part.fileName;
            if (leaf.message) {
                bytes = mime::enclosedMessageBytes(leaf.content);
                if (name.empty()) name = "message.eml";
            } else if (leaf.encoding == mime::Encoding::kUuencode) {
                // A block that cannot be decoded is reported and left out;
                // the rest of the message is read as usual.
                if (!mime::uudecode(leaf.content, bytes)) {
                    msg_.problems_.push_back("添付ファイル「" + name +
                                             "」のuuencodeを復号できません。");
                    msg_.parts_.push_back(std::move(part));
                    return;
                }
            } else {
                bytes = mime::decodeContent(leaf.content, leaf.encoding);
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
    std::string lines;
    if (mime::bareCrLineEnds(bytes)) bytes = lines = toCrLf(bytes);
    // The header lines come from the header block as it stands, so that
    // their order and the Content fields stay together. Whatever stands
    // before its first field line (an archive's "From " line, a blank line)
    // is no part of it.
    MailHeader out;
    const std::string_view block = headerBlock(bytes.substr(mime::headerStart(bytes)));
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
    if (bytes.empty()) throw Error(kErrMessageUnreadable, describeError(kErrMessageUnreadable));
    // A message whose lines end with a CR alone is read with CR LF line ends.
    std::string lines;
    if (mime::bareCrLineEnds(bytes)) bytes = lines = toCrLf(bytes);
    const mime::Structure structure = mime::readStructure(bytes);
    if (!structure.readable)
        throw Error(kErrMessageUnreadable, describeError(kErrMessageUnreadable));

    MailMessage msg;
    MessageReader reader(msg, sink);
    try {
        reader.read(structure, bytes);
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

std::string withoutControlCharacters(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    std::size_t pos = 0;
    while (pos < name.size()) {
        const std::size_t start = pos;
        const char32_t cp = orvx::nextCodePoint(name, pos);
        if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0) || cp == orvx::kInvalid) continue;
        out.append(name.substr(start, pos - start));
    }
    return out;
}

std::string safeAttachmentName(std::string_view mailName) {
    const std::string cleaned = withoutControlCharacters(mailName);
    std::string_view name = cleaned;
    // Only the last path element counts, whichever separator the sender used.
    const std::size_t slash = name.find_last_of("/\\");
    if (slash != std::string_view::npos) name = name.substr(slash + 1);
    std::string out;
    std::size_t pos = 0;
    while (pos < name.size()) {
        const std::size_t start = pos;
        const char32_t cp = orvx::nextCodePoint(name, pos);
        if (cp == ':' || cp == '*' || cp == '?' || cp == '"' || cp == '<' || cp == '>' ||
            cp == '|') {
            out += '_';
            continue;
        }
        // ";" separates the elements of a mail's attachment list: a stored
        // file's name never holds one, so the path listed is the file on disk.
        if (cp == ';') {
            out += "；";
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
