// The message reader against an independent MIME parser (GMime): every real
// mail, every input that once broke the reader, the fuzz seeds and a table of
// odd messages are read both ways, and every field of the result and the
// bytes of every attachment must agree, except for the listed cases where
// the other parser loses or changes data and ours keeps it.
#include <gmime/gmime.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "base/text.h"
#include "platform/jcode/jcode.h"
#include "platform/mail/mail_error.h"
#include "platform/mail/mail_message.h"
#include "platform/mail/mime_reader.h"
#include "support/nested_mails.h"

namespace mail = orvx::platform::mail;
namespace mime = orvx::platform::mail::mime;
namespace fs = std::filesystem;

namespace {

// What a reader makes of a message, in one comparable shape.
struct Result {
    int error = 0;
    std::string from, subject, rawHeader, text;
    std::vector<std::string> to;
    mail::HeaderList headers;
    std::vector<mail::MailPart> parts;
    std::vector<std::pair<std::string, std::string>> stored;  // name, bytes
};

// Renders every field in a fixed order, values in brackets so empty values and leading or trailing
// blanks stay visible. Two readings count as equal exactly when these strings are equal, and a
// failing comparison then prints both renderings side by side.
std::string describe(const Result& r) {
    std::ostringstream out;
    out << "error " << r.error << "\nfrom [" << r.from << "] subject [" << r.subject << "]\n";
    for (const auto& t : r.to) out << "to [" << t << "]\n";
    for (const auto& [n, v] : r.headers) out << "header [" << n << "] [" << v << "]\n";
    out << "raw [" << r.rawHeader << "]\ntext [" << r.text << "]\n";
    for (const auto& p : r.parts) {
        out << "part " << p.mediaType << " attachment " << p.attachment << " name [" << p.fileName
            << "] stored [" << p.storedFile << "] text [" << p.text << "]\n";
        for (const auto& [n, v] : p.headers) out << "  header [" << n << "] [" << v << "]\n";
    }
    for (const auto& [n, b] : r.stored) out << "stored [" << n << "] [" << b << "]\n";
    return out.str();
}

// Records each attachment our reader hands over in Result::stored and returns "stored-N", N being
// the count after adding, so the first store gives "stored-1". addLeaf numbers the other parser's
// attachments the same way, so storedFile values compare equal. unstore does nothing, so what was
// stored stays in the record.
class RecordingSink : public mail::AttachmentSink {
  public:
    explicit RecordingSink(Result& r) : r_(r) {}
    std::string store(const std::string& name, const std::string& bytes) override {
        r_.stored.emplace_back(name, bytes);
        return "stored-" + std::to_string(r_.stored.size());
    }
    void unstore(const std::string&) override {}

  private:
    Result& r_;
};

// Parses with a RecordingSink bound to r, then copies each field the message exposes.
Result readOurs(std::string_view bytes) {
    Result r;
    RecordingSink sink(r);
    try {
        const auto m = mail::MailMessage::parse(bytes, &sink);
        r.from = m.from();
        r.subject = m.subject();
        r.to = m.to();
        r.headers = m.headers();
        r.rawHeader = m.rawHeader();
        r.text = m.text();
        r.parts = m.parts();
    } catch (const orvx::Error& e) {
        // On an orvx::Error the whole Result is replaced, so attachments stored before the failure
        // are dropped too and only the error number remains. readGMime resets the same way, so a
        // failure on both sides renders identically.
        r = Result{};
        r.error = e.number();
    }
    return r;
}

// ------------------------------------------------------------ GMime side

template <typename T>
struct Ref {
    // Holds one GObject reference and drops it in the destructor; copying is deleted so no two
    // Refs release the same reference.
    T* p = nullptr;
    explicit Ref(T* q = nullptr) : p(q) {}
    ~Ref() {
        if (p) g_object_unref(p);
    }
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
};

std::string streamBytes(GMimeStream* s) {
    std::string out;
    char buffer[16384];
    // Rewinds first so a stream that has just been written or read is read from its start, and
    // again at the end so the caller may read it once more.
    g_mime_stream_reset(s);
    // Reads 16384-byte chunks until a read returns zero (end) or a negative value (failure).
    for (ssize_t n; (n = g_mime_stream_read(s, buffer, sizeof buffer)) > 0;)
        out.append(buffer, static_cast<std::size_t>(n));
    g_mime_stream_reset(s);
    return out;
}

std::string partBytes(GMimePart* part, bool decode) {
    GMimeDataWrapper* content = g_mime_part_get_content(part);
    // A part with no content, or content without a stream, reads as empty bytes.
    if (!content || !g_mime_data_wrapper_get_stream(content)) return "";
    // Without decoding, the content stream is returned as it is held, still in its transfer
    // encoding; addLeaf needs this for uudecode.
    if (!decode) return streamBytes(g_mime_data_wrapper_get_stream(content));
    Ref<GMimeStream> mem(g_mime_stream_mem_new());
    // Writing through the data wrapper into a memory stream yields the bytes with the transfer
    // encoding undone.
    g_mime_data_wrapper_write_to_stream(content, mem.p);
    return streamBytes(mem.p);
}

// Gives "type/subtype" in lower case. A missing content type gives text/plain, a missing type
// "text" and a missing subtype "plain"; type Text with subtype HTML gives text/html.
std::string mediaTypeOf(GMimeObject* object) {
    GMimeContentType* ct = g_mime_object_get_content_type(object);
    if (!ct) return "text/plain";
    const char* type = g_mime_content_type_get_media_type(ct);
    const char* sub = g_mime_content_type_get_media_subtype(ct);
    return orvx::asciiLower(std::string(type ? type : "text") + "/" + (sub ? sub : "plain"));
}

// Our rule, not the other parser's: a byte order mark opening a text is
// dropped.
std::string textOf(GMimePart* part) {
    // An absent charset parameter passes an empty charset to jcode::toUtf8.
    const char* charset = g_mime_object_get_content_type_parameter(GMIME_OBJECT(part), "charset");
    std::string text =
        mime::toCrLf(orvx::jcode::toUtf8(partBytes(part, true), charset ? charset : ""));
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
    return text;
}

// Checks in order: an enclosed message is always an attachment, then a disposition of attachment,
// then a filename parameter on the raw Content-Disposition or a name parameter on the raw
// Content-Type. Failing those, any part whose media type is not text/ counts as one. Thus "inline;
// filename=b.txt" is an attachment, while a plain inline text/plain is not.
bool isAttachment(GMimeObject* object) {
    if (GMIME_IS_MESSAGE_PART(object)) return true;
    GMimeContentDisposition* d = g_mime_object_get_content_disposition(object);
    if (d && g_mime_content_disposition_is_attachment(d)) return true;
    const char* cd = g_mime_object_get_header(object, "Content-Disposition");
    const char* ct = g_mime_object_get_header(object, "Content-Type");
    if (cd && !mime::parameterValue(cd, "filename").empty()) return true;
    if (ct && !mime::parameterValue(ct, "name").empty()) return true;
    return mediaTypeOf(object).rfind("text/", 0) != 0;
}

// Our rule: a single-part text is the message's text whatever name it
// carries, unless it is marked an attachment.
bool namedText(GMimeObject* object) {
    // Unlike isAttachment it ignores name and filename parameters, so text/plain; name=a.txt is a
    // named text although isAttachment says it is an attachment.
    GMimeContentDisposition* d = g_mime_object_get_content_disposition(object);
    return !(d && g_mime_content_disposition_is_attachment(d)) &&
           mediaTypeOf(object).rfind("text/", 0) == 0;
}

// Builds one MailPart from a non-multipart object and appends it to r.parts. A part that is not an
// attachment gets its decoded text; otherwise its bytes go to r.stored under a "stored-N" name. A
// uuencoded block that cannot be decoded is kept as a part with no stored file.
void addLeaf(Result& r, GMimeObject* object) {
    mail::MailPart part;
    GMimeHeaderList* list = g_mime_object_get_header_list(object);
    const int n = list ? g_mime_header_list_get_count(list) : 0;
    // Headers are kept in their order and raw form, each value unfolded and then made UTF-8. A
    // null name or value becomes an empty string.
    for (int i = 0; i < n; ++i) {
        GMimeHeader* h = g_mime_header_list_get_header_at(list, i);
        const char* name = g_mime_header_get_name(h);
        const char* raw = g_mime_header_get_raw_value(h);
        part.headers.emplace_back(name ? name : "",
                                  mime::headerBytesToUtf8(mime::unfold(raw ? raw : "")));
    }
    part.mediaType = mediaTypeOf(object);
    // The Content-Disposition filename wins, and the Content-Type name is only the fallback.
    part.fileName = mime::parameterValue(part.header("Content-Disposition"), "filename");
    if (part.fileName.empty())
        part.fileName = mime::parameterValue(part.header("Content-Type"), "name");
    part.attachment = isAttachment(object);
    // Only GMimePart leaves carry text; every attachment, enclosed messages included, goes to the
    // stored branch.
    if (!part.attachment && GMIME_IS_PART(object)) {
        part.text = textOf(GMIME_PART(object));
    } else {
        std::string bytes, name = part.fileName;
        // An enclosed message is stored as the other parser writes it out again from what it
        // parsed, named message.eml when it has no name of its own.
        if (GMIME_IS_MESSAGE_PART(object)) {
            GMimeMessage* inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(object));
            if (inner) {
                Ref<GMimeStream> mem(g_mime_stream_mem_new());
                g_mime_object_write_to_stream(GMIME_OBJECT(inner), nullptr, mem.p);
                bytes = streamBytes(mem.p);
            }
            if (name.empty()) name = "message.eml";
        } else if (GMIME_IS_PART(object)) {
            GMimePart* leaf = GMIME_PART(object);
            // Uuencoded content is taken undecoded and handed to mime::uudecode, so both readers
            // decode uuencode by the same rule.
            if (g_mime_part_get_content_encoding(leaf) == GMIME_CONTENT_ENCODING_UUENCODE) {
                // Our rule: a block that cannot be decoded is not stored.
                if (!mime::uudecode(partBytes(leaf, false), bytes)) {
                    // Returning here skips storing, so the part has an empty storedFile and takes
                    // no number.
                    r.parts.push_back(std::move(part));
                    return;
                }
            } else {
                bytes = partBytes(leaf, true);
            }
        }
        // The name may be empty for an attachment without filename or name. A leaf that is neither
        // an enclosed message nor a GMimePart stores empty bytes.
        r.stored.emplace_back(name, bytes);
        // Numbered like RecordingSink: the second stored attachment becomes "stored-2".
        part.storedFile = "stored-" + std::to_string(r.stored.size());
    }
    r.parts.push_back(std::move(part));
}

// Goes depth-first through multiparts, visiting subparts in order, so nested multiparts flatten
// into one list in document order. An enclosed message is a leaf here, so a multipart inside it is
// not walked.
void walk(Result& r, GMimeObject* object) {
    if (GMIME_IS_MULTIPART(object)) {
        GMimeMultipart* mp = GMIME_MULTIPART(object);
        for (int i = 0; i < g_mime_multipart_get_count(mp); ++i)
            walk(r, g_mime_multipart_get_part(mp, i));
        return;
    }
    addLeaf(r, object);
}

// The first non-attachment text/plain part supplies the text. Failing that, the last
// non-attachment text/html does, since html is overwritten on every match. In the "nested" case
// "plain" wins over "<p>".
void pickText(Result& r) {
    const mail::MailPart* html = nullptr;
    for (const auto& p : r.parts) {
        if (p.attachment) continue;
        if (p.mediaType == "text/plain") {
            r.text = p.text;
            return;
        }
        if (p.mediaType == "text/html") html = &p;
    }
    if (html) r.text = html->text;
}

Result readGMime(std::string_view bytes) {
    // A function-local static runs g_mime_init exactly once, on the first call.
    static const bool init = (g_mime_init(), true);
    (void)init;
    Result r;
    // Empty input is reported unreadable before any parsing.
    if (bytes.empty()) {
        r.error = mail::kErrMessageUnreadable;
        return r;
    }
    Ref<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(bytes.data(), bytes.size()));
    Ref<GMimeParser> parser(g_mime_parser_new_with_stream(stream.p));
    Ref<GMimeObject> body;
    if (bytes.rfind("From ", 0) == 0) {
        // A message kept in an archive: the other parser passes over the
        // archive's "From " line when told the bytes come from one.
        g_mime_parser_set_format(parser.p, GMIME_FORMAT_MBOX);
        // The MIME part is borrowed from the message, so an extra reference is taken for body
        // before message's Ref releases the message at the end of this block; without it body
        // would dangle.
        Ref<GMimeMessage> message(g_mime_parser_construct_message(parser.p, nullptr));
        if (message.p && (body.p = g_mime_message_get_mime_part(message.p))) g_object_ref(body.p);
    } else {
        // Otherwise the bytes are parsed as a bare MIME part whose header is the mail's header.
        body.p = g_mime_parser_construct_part(parser.p, nullptr);
    }
    // No part constructed means the input counts as unreadable.
    if (!body.p) {
        r.error = mail::kErrMessageUnreadable;
        return r;
    }
    try {
        // The header fields come from our own readMailHeader, so only the body structure is
        // compared with the other parser. An error thrown here is caught below, as in readOurs.
        const mail::MailHeader header = mail::readMailHeader(bytes);
        r.headers = header.headers;
        r.rawHeader = header.rawHeader;
        r.from = header.from;
        r.subject = header.subject;
        r.to = header.to;
        // Three body shapes. A multipart yields its flattened parts plus the chosen text. A single
        // part that is no attachment, or is a named text, yields only the message text. Anything
        // else yields one leaf part.
        if (GMIME_IS_MULTIPART(body.p)) {
            walk(r, body.p);
            pickText(r);
        } else if (GMIME_IS_PART(body.p) && (!isAttachment(body.p) || namedText(body.p))) {
            r.text = textOf(GMIME_PART(body.p));
        } else {
            addLeaf(r, body.p);
            // A single attachment whose encoding is none, 7bit, 8bit or binary is also given as
            // text, converted by jcode::autoToUtf8 without its charset. The "single attachment as
            // text" case thus gets both a stored part and the uuencoded lines as text.
            if (GMIME_IS_PART(body.p)) {
                const auto enc = g_mime_part_get_content_encoding(GMIME_PART(body.p));
                if (enc == GMIME_CONTENT_ENCODING_DEFAULT || enc == GMIME_CONTENT_ENCODING_7BIT ||
                    enc == GMIME_CONTENT_ENCODING_8BIT || enc == GMIME_CONTENT_ENCODING_BINARY)
                    r.text =
                        mime::toCrLf(orvx::jcode::autoToUtf8(partBytes(GMIME_PART(body.p), true)));
            }
        }
    } catch (const orvx::Error& e) {
        r = Result{};
        r.error = e.number();
    }
    return r;
}

std::string readFile(const fs::path& path) {
    // Binary mode, so CR bytes reach both readers unchanged.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Compares whole renderings so a mismatch shows every field of both readings, labelled with what.
void expectSame(const std::string& what, std::string_view bytes) {
    const std::string ours = describe(readOurs(bytes));
    const std::string theirs = describe(readGMime(bytes));
    EXPECT_EQ(ours, theirs) << what;
}

}  // namespace

TEST(MimeReaderOracle, FilesReadAsTheOtherParserReadsThem) {
    // ORVX_SOURCE_DIR is expected to name the source tree.
    const fs::path root = ORVX_SOURCE_DIR;
    int files = 0;
    for (const char* dir :
         {"tests/data/mails", "tests/data/crashes", "fuzz/corpus/mail", "fuzz/corpus/header"}) {
        for (const auto& e : fs::directory_iterator(root / dir)) {
            const std::string ext = e.path().extension().string();
            // Directories and .md, .xls and .xlsx files are skipped; everything else is read as a
            // mail.
            if (!e.is_regular_file() || ext == ".md" || ext == ".xls" || ext == ".xlsx") continue;
            expectSame(e.path().string(), readFile(e.path()));
            ++files;
        }
    }
    // Guards against a wrong root or emptied directories, which would otherwise let the test pass
    // having compared nothing.
    EXPECT_GT(files, 40);
}

TEST(MimeReaderOracle, OddMessagesReadAsTheOtherParserReadsThem) {
    // A multipart/mixed header with boundary b, in CR LF and LF-only form; each case appends its
    // body to one of them.
    const std::string mp = "Content-Type: multipart/mixed; boundary=b\r\n\r\n";
    const std::string lf = "Content-Type: multipart/mixed; boundary=b\n\n";
    const std::pair<const char*, std::string> cases[] = {
        {"nested",
         mp + "pre\r\n--b\r\nContent-Type: multipart/alternative; boundary=c\r\n\r\n"
              "--c\r\n\r\nplain\r\n--c\r\nContent-Type: text/html\r\n\r\n<p>\r\n--c--\r\n"
              "epi\r\n--b\r\nContent-Type: image/png; name=a.png\r\n"
              "Content-Transfer-Encoding: base64\r\n\r\niVBORw0KGgo=\r\n--b--\r\nafter\r\n"},
        {"missing end boundary",
         mp + "--b\r\n\r\nfirst\r\n--b\r\nContent-Type: text/html\r\n\r\nlast"},
        {"inner ended by outer",
         mp + "--b\r\nContent-Type: multipart/alternative; boundary=c\r\n\r\n"
              "--c\r\n\r\nin\r\n--b\r\n\r\nout\r\n--b--\r\n"},
        {"inner without its own boundary", mp + "--b\r\nContent-Type: multipart/alternative; "
                                                "boundary=c\r\n\r\n--b\r\n\r\nout\r\n--b--\r\n"},
        {"outer end closes inner",
         mp + "--b\r\nContent-Type: multipart/alternative; boundary=c\r\n\r\n"
              "--c\r\n\r\nin\r\n--b--\r\nepi\r\n"},
        {"trailing blanks", mp + "--b \t\r\n\r\none\r\n--b\t\r\n\r\ntwo\r\n--b--  \r\n"},
        {"boundary prefix is no boundary",
         mp + "--b\r\n\r\nx\r\n--bx\r\n--b-\r\n--b\r\n\r\ny\r\n--b--"},
        {"LF only", lf + "--b\nContent-Type: text/plain; charset=iso-2022-jp\n\n\x1b$B$\"\x1b(B\n"
                         "--b\nContent-Disposition: attachment; filename=a.txt\n\nA\n--b--\n"},
        {"mixed line ends", lf + "--b\n\nx\r\n--b\r\n\r\ny\n--b--"},
        {"empty parts", mp + "--b\r\n\r\n--b\r\n\r\n\r\n--b\r\nX: 1\r\n--b\r\n--b--\r\n"},
        {"cut off in a part header", mp + "--b\r\n\r\nx\r\n--b\r\nX: 1\r\nfoo"},
        {"cut off in a part header after a word", mp + "--b\r\n\r\nx\r\n--b\r\nX: 1\r\nfo o"},
        {"cut off in a first part header line", mp + "--b\r\n\r\nx\r\n--b\r\nfoo"},
        {"header lines only", mp + "--b\r\nContent-Type: text/plain\r\n--b\r\n\r\nx\r\n--b--\r\n"},
        {"no boundary parameter", "Content-Type: multipart/mixed\r\n\r\n--b\r\n\r\nx\r\n"},
        {"digest",
         "Content-Type: multipart/digest; boundary=b\r\n\r\n--b\r\n\r\nSubject: one\r\n\r\n"
         "d1\r\n--b\r\nContent-Type: text/plain\r\n\r\nd2\r\n--b\r\nContent-Type: foo\r\n\r\n"
         "Subject: three\r\n\r\nd3\r\n--b--\r\n"},
        {"rfc822 inside multipart", mp + "--b\r\n\r\nsee below\r\n--b\r\n"
                                         "Content-Type: message/rfc822\r\n\r\nSubject: inner\r\n"
                                         "From: a@example.jp\r\nX-Folded: one\r\n  two\r\n\r\n"
                                         "inner body\r\n\r\n--b\r\nContent-Type: message/rfc822; "
                                         "name=x.eml\r\n\r\n--b--\r\n"},
        {"rfc822 multipart inside",
         mp + "--b\r\nContent-Type: message/rfc822\r\n\r\nSubject: s\r\n"
              "Content-Type: multipart/alternative; boundary=c\r\n\r\n"
              "--c\r\n\r\nA\r\n--c\r\nContent-Type: text/html\r\n\r\nB\r\n"
              "--c--\r\n\r\n--b--\r\n"},
        {"rfc822 message", "Content-Type: message/rfc822\r\n\r\nSubject: s\r\n\r\nbody\r\n"},
        {"encoded rfc822",
         "Content-Type: message/rfc822\r\nContent-Transfer-Encoding: base64\r\n\r\n"
         "U3ViamVjdDogcwoKYm9keQo=\r\n"},
        {"message/news and partial",
         mp + "--b\r\nContent-Type: message/news\r\n\r\nSubject: n\r\n\r\n"
              "n\r\n--b\r\nContent-Type: message/partial; id=1\r\n\r\n"
              "Subject: p\r\n\r\np\r\n--b--\r\n"},
        {"base64 junk",
         "Content-Type: application/x\r\nContent-Transfer-Encoding: base64\r\n\r\n"
         "QU*JD\r\n!!QUI=\r\nQUJ\r\n"},
        {"base64 data after padding",
         "Content-Type: application/x\r\nContent-Transfer-Encoding: "
         "BASE64\r\n\r\nQQ==QUJD\r\n"},
        {"base64 padding alone",
         "Content-Type: application/x\r\nContent-Transfer-Encoding: base64\r\n"
         "\r\nQUJD\r\n=\r\nQUJD\r\nQ=\r\n"},
        {"base64 unpadded",
         "Content-Type: application/x\r\nContent-Transfer-Encoding: base64 (x)\r\n"
         "\r\nQUJDQQ\r\n"},
        {"quoted-printable junk",
         "Content-Type: text/plain\r\nContent-Transfer-Encoding: "
         "quoted-printable\r\n\r\na=41=4g=\r\nb= \r\nc=\nd=0\r\ne==3D=3d=ZZ\r\n"
         "end="},
        {"quoted-printable cut",
         "Content-Type: text/plain\r\nContent-Transfer-Encoding: "
         "Quoted-Printable\r\n\r\nab=4"},
        {"unknown transfer encodings",
         mp + "--b\r\nContent-Transfer-Encoding: base64; x\r\n\r\nQUJD\r\n"
              "--b\r\nContent-Transfer-Encoding: (c) base64\r\n\r\nQUJD\r\n"
              "--b\r\nContent-Transfer-Encoding: base64(c)\r\n\r\nQUJD\r\n"
              "--b\r\nContent-Transfer-Encoding: x-uue\r\n"
              "Content-Type: application/x\r\n\r\nbegin 644 a\r\n#86)C\r\n"
              "`\r\nend\r\n--b--\r\n"},
        {"no content type", "Subject: plain\r\n\r\nbody\r\n"},
        {"empty body", "Subject: empty\r\n\r\n"},
        {"header only", "Subject: no body"},
        {"blank line only", "\r\n"},
        {"not a message", "hello world\r\n"},
        {"mbox line", "From someone Mon Jan  1 00:00:00 2024\r\nSubject: s\r\n\r\nb\r\n"},
        {"invalid lines in the header",
         "Subject: s\r\nbad line\r\nX\x01Y: 1\r\nX\x80Y: 2\r\nA B: 3\r\n"
         "Content-Type : text/plain\r\n\r\nbody\r\n"},
        {"no empty line after the header",
         "Content-Type: text/plain\r\nX: 1\r\nbody line\r\nmore\r\n"},
        {"blank continuation", "Subject: s\r\n \r\nbody\r\n"},
        {"content type text", "Content-Type: text\r\n\r\nx"},
        {"content type foo", "Content-Type: foo\r\n\r\nx"},
        {"content type empty", "Content-Type: \r\n\r\nx"},
        {"content type parameters only", "Content-Type: ; charset=x\r\n\r\nx"},
        {"content type no type", "Content-Type: /plain\r\n\r\nx"},
        {"content type comments",
         "Content-Type: (c) Text / HTML (d); charset=us-ascii\r\n\r\n<p>x"},
        {"content type twice", "Content-Type: text/plain\r\nContent-Type: image/png\r\n\r\nx"},
        {"disposition",
         mp + "--b\r\nContent-Disposition:  Attachment \r\n\r\nA\r\n"
              "--b\r\nContent-Disposition: inline; filename=b.txt\r\n\r\nB\r\n"
              "--b\r\nContent-Disposition: inline\r\nContent-Disposition: attachment\r\n"
              "\r\nC\r\n--b\r\nContent-Type: text/plain; name=\"d.txt\"\r\n\r\nD\r\n--b--\r\n"},
        {"text part uuencoded",
         "Content-Type: text/plain\r\nContent-Transfer-Encoding: x-uuencode\r\n\r\n"
         "begin 644 a\r\n#86)C\r\n`\r\nend\r\n"},
        {"single attachment as text",
         "Content-Type: application/octet-stream; name=a.txt\r\n\r\n"
         "begin 644 a.txt\r\n#86)C\r\n`\r\nend\r\n"},
        {"colon lines",
         mp + "--b\r\n:X: 1\r\nContent-Type: text/html\r\n:Y: 2\r\n\r\nx\r\n--b--\r\n"},
        {"tab before the colon",
         mp + "--b\r\nX: 1\r\nContent-Type\t: text/html\r\n\r\nx\r\n--b--\r\n"},
        {"CR inside header values",
         mp + "--b\r\nContent-Type: application/octet-\rstream\r\n"
              "Content-Transfer-Encoding: base64\rx\r\n\r\nQUJD\r\n--b\r\n"
              "Content-Type: mu\rltipart/mixed; boundary=c\r\n\r\n--c\r\n\r\n"
              "in\r\n--c--\r\n--b--\r\n"},
        {"boundary parameters",
         "Content-Type: multipart/mixed junk; x=1 2;; boundary = a=b (c); "
         "boundary=z\r\n\r\n--a=b\r\n\r\nx\r\n--a=b--\r\n"},
        {"unreadable parameter hides the boundary",
         "Content-Type: multipart/mixed; x:y=1; "
         "boundary=b\r\n\r\n--b\r\n\r\nx\r\n--b--\r\n"},
        {"boundary line at the end", mp + "--b\r\n\r\nx\r\n--b\r\n"},
        {"charsets",
         mp + "--b\r\nContent-Type: text/plain; charset=\"Shift_JIS\"\r\n\r\n\x82\xa0\r\n"
              "--b\r\nContent-Type: text/plain; charset=euc-jp\r\n"
              "Content-Transfer-Encoding: base64\r\n\r\npKI=\r\n--b--\r\n"},
    };
    // Every case must render identically under both readers.
    for (const auto& [what, bytes] : cases) expectSame(what, bytes);
}

TEST(MimeReaderOracle, WhereTheOtherParserLosesDataOursKeepsIt) {
    const std::string mp = "Content-Type: multipart/mixed; boundary=b\r\n\r\n";
    struct Case {
        const char* what;
        std::string bytes;
        std::string stored;  // the one attachment's bytes ("" for none)
        // How many parts our reader must report.
        std::size_t parts;
    };
    const Case cases[] = {
        // A message cut off inside its header: the other parser finds no
        // message at all, ours reads the header it has.
        {"cut off in the header", "From: a@example.jp\r\nSubj", "", 0},
        // It rewrites an enclosed message from its parts: header lines it
        // cannot read are lost, boundary lines lose their trailing blanks
        // and a line end is added. The enclosed message is kept as it came,
        // line ends made LF as before.
        {"enclosed message with a line that is no header",
         mp + "--b\r\nContent-Type: message/rfc822\r\n\r\nbad line\r\nSubject: s\r\n\r\nx\r\n"
              "--b--\r\n",
         "bad line\nSubject: s\n\nx", 1},
        {"enclosed multipart message",
         mp + "--b\r\nContent-Type: message/rfc822\r\n\r\nSubject: s\r\nContent-Type: "
              "multipart/alternative; boundary=c\r\n\r\n--c  \r\n\r\nA\r\n--b--\r\n",
         "Subject: s\nContent-Type: multipart/alternative; boundary=c\n\n--c  \n\nA", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Result ours = readOurs(c.bytes);
        const Result theirs = readGMime(c.bytes);
        // Requires that the readings still differ, so a case the other parser comes to read alike
        // fails here.
        EXPECT_NE(describe(ours), describe(theirs));
        // Ours must read each case without error, even where the other parser finds no message.
        EXPECT_EQ(ours.error, 0);
        ASSERT_EQ(ours.parts.size(), c.parts);
        if (c.stored.empty()) {
            EXPECT_TRUE(ours.stored.empty());
        } else {
            // ASSERT keeps the index below from running on an empty list.
            ASSERT_EQ(ours.stored.size(), 1u);
            // The CR LF before "--b--" belongs to the boundary, so the enclosed message's stored
            // bytes end at "x" with no line end.
            EXPECT_EQ(ours.stored[0].second, c.stored);
        }
    }
}

// A mail with something before its first header line (an escaped archive
// line, a stray line, a continuation line) or with lines ended by CR alone:
// the other parser finds no message or one header line; ours reads the header from its first
// field line, every bare CR a line end, as the other parser reads the mail
// without what stands before and with CR LF line ends.
TEST(MimeReaderOracle, BeforeTheFirstHeaderLineOursStartsReadingAtIt) {
    // The reference mail; each case is this mail with something in front of it, or with bare CR
    // line ends.
    const std::string mail = "Subject: s\r\nContent-Type: text/plain\r\n\r\nb\r\n";
    const std::string cases[] = {
        ">From a@example.jp Tue Feb  3 09:05:07 2026\r\n" + mail,
        "a stray line\r\n" + mail,
        " x: y\r\n" + mail,
        "Subject: s\rContent-Type: text/plain\r\rb\r",  // one header line to the other
    };
    for (const std::string& bytes : cases) {
        SCOPED_TRACE(bytes);
        // The first check proves the other parser is thrown off by the variant. The second shows
        // ours reads the variant as the other parser reads the clean mail. The third pins the raw
        // header to start at "Subject" with CR LF ends, the bare-CR case included.
        EXPECT_NE(describe(readGMime(bytes)), describe(readGMime(mail)));
        EXPECT_EQ(describe(readOurs(bytes)), describe(readGMime(mail)));
        EXPECT_EQ(mail::readMailHeader(bytes).rawHeader, "Subject: s\r\nContent-Type: text/plain\r\n");
    }
}

// Parts nested beyond our bound: the other parser reads on (it stops going
// deeper after 512 enclosed messages or 1024 multiparts and keeps the rest
// as it can), ours reports the mail unreadable, as no real mail nests so
// deep. Neither breaks, also thousands of levels down.
TEST(MimeReaderOracle, BeyondTheNestingBoundOursReportsTheMailUnreadable) {
    using orvx::test::nestedEnclosedMessages;
    using orvx::test::nestedMultiparts;
    // Cases at the bound, one level beyond it and far beyond it, each for enclosed messages and
    // for multiparts.
    const int bound = mime::kMaxNesting;
    const std::pair<std::string, bool> cases[] = {
        {nestedEnclosedMessages(bound), true},      {nestedMultiparts(bound), true},
        {nestedEnclosedMessages(bound + 1), false}, {nestedMultiparts(bound + 1), false},
        {nestedEnclosedMessages(9000), false},      {nestedMultiparts(9000), false},
    };
    for (const auto& [bytes, withinBound] : cases) {
        // The size labels a failure, since the nested bytes are too long to print.
        SCOPED_TRACE(bytes.size());
        const Result ours = readOurs(bytes);
        const Result theirs = readGMime(bytes);
        // The other parser must read every case, however deep, without error.
        EXPECT_EQ(theirs.error, 0);
        // Within the bound both readings must agree entirely; beyond it, ours must report the mail
        // unreadable.
        if (withinBound)
            EXPECT_EQ(describe(ours), describe(theirs));
        else
            EXPECT_EQ(ours.error, mail::kErrMessageUnreadable);
    }
}
