#include "sending/prepared_mail.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/paths.h"
#include "base/text.h"
#include "platform/jcode/jcode.h"
#include "platform/jcode/mime_text.h"
#include "sending/addresses.h"
#include "sending/send_errors.h"
#include "sending/send_folder.h"

namespace orvx::sending {

namespace {

constexpr std::string_view kCrlf = "\r\n";

// Text with every line end as CR LF.
std::string crlfLines(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 32);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r') {
            out += kCrlf;
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else if (c == '\n') {
            out += kCrlf;
        } else {
            out += c;
        }
    }
    return out;
}

// A header value encoded as RFC 2047 words where it needs them; CR and LF
// are dropped. `fold` joins encoded words.
std::string encoded(std::string_view value, std::string_view fold = "\r\n ",
                    jcode::HeaderText kind = jcode::HeaderText::Addresses) {
    std::string e = jcode::mimeHeaderEncode(value, fold, kind);
    const std::size_t nul = e.find('\0', 1);
    if (nul != std::string::npos) e.resize(nul);
    return e;
}

// Lines of a mail are at most this long, CR LF not counted.
constexpr std::size_t kMaxLine = 998;
// A header line longer than this is folded where a blank allows.
constexpr std::size_t kFoldAt = 78;

// One header field "name: value" CR LF, folded before blanks so that its
// lines keep to kFoldAt characters where the words allow; unfolding gives
// the value back. Encoded words and long words were made to fit a line.
std::string headerLine(std::string_view name, std::string_view value) {
    const std::string field = std::string(name) + ": " + std::string(value);
    std::string out;
    out.reserve(field.size() + field.size() / 32 + 2);
    std::size_t lineStart = 0;  // in `out`
    const std::size_t nameEnd = name.size() + 1;
    for (std::size_t i = 0; i < field.size();) {
        // The next word with the blanks before it.
        std::size_t j = i;
        while (j < field.size() && (field[j] == ' ' || field[j] == '\t')) ++j;
        while (j < field.size() && field[j] != ' ' && field[j] != '\t' && field[j] != '\r') ++j;
        if (j < field.size() && field[j] == '\r') {
            // A fold already made between encoded words.
            out.append(field, i, j + 2 - i);
            lineStart = out.size();
            i = j + 2;
            continue;
        }
        const bool blankFirst = field[i] == ' ' || field[i] == '\t';
        if (blankFirst && i > nameEnd && out.size() - lineStart + (j - i) > kFoldAt &&
            out.size() > lineStart + 1) {
            out += "\r\n";
            lineStart = out.size();
        }
        out.append(field, i, j - i);
        i = j;
    }
    return out + "\r\n";
}

// True when a line of the text (CR LF ends) is longer than a mail line may be.
bool hasLongLine(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();) {
        std::size_t end = text.find("\r\n", pos);
        if (end == std::string_view::npos) end = text.size();
        if (end - pos > kMaxLine) return true;
        pos = end + 2;
    }
    return false;
}

// RFC 5322 date of a local time: "Tue, 05 Mar 2024 09:07:02 +0900".
std::string rfcDate(Clock::time_point t) {
    static const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::tm tm = localTime(t);
    const long off = tm.tm_gmtoff / 60;
    const long aoff = off < 0 ? -off : off;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d %c%02ld%02ld",
                  kDays[tm.tm_wday], tm.tm_mday, kMonths[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour,
                  tm.tm_min, tm.tm_sec, off < 0 ? '-' : '+', aoff / 60, aoff % 60);
    return buf;
}

std::string contentType(const TemplateRecord& t) {
    return std::string(t.HTML_MAIL ? "text/html" : "text/plain") + "; charset=\"ISO-2022-JP\"";
}

// Base64 in lines of 76 characters, each ended by CR LF.
std::string base64Lines(std::string_view bytes) {
    const std::string b = jcode::base64Encode(bytes);
    std::string out;
    out.reserve(b.size() + b.size() / 38 + 2);
    for (std::size_t i = 0; i < b.size(); i += 76) {
        out.append(b, i, 76);
        out += kCrlf;
    }
    return out;
}

std::string readAttachment(const std::string& path) {
    std::string bytes;
    if (!readFileBytes(path, bytes))
        throw Error(kErrAttachMissing, "添付ファイル(" + path + ")を読めません。");
    return bytes;
}

// A quoted MIME parameter value holding the encoded file name.
std::string nameParameter(const std::string& name) {
    std::string e = encoded(name, " ");
    std::string out = "\"";
    for (char c : e) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

void checkAddresses(std::string_view header, std::string_view value, bool mayBeEmpty) {
    if (value.empty() && mayBeEmpty) return;
    if (!isAddressList(value))
        throw Error(kErrAddressRefused, std::string(header) + "のアドレス(" + std::string(value) +
                                            ")が正しくありません。");
}

}  // namespace

std::string MessageIdMaker::F_MakeMessageId(std::string& address, Clock::time_point now) {
    const std::tm tm = localTime(now);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()) % 1000;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d%02d%02d%02d.%03d", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                  static_cast<int>((ms.count() + 1000) % 1000));
    std::string stamp = buf;
    std::string id = stamp;
    if (stamp == lastStamp_) {
        id += std::to_string(counter_++);
    } else {
        lastStamp_ = stamp;
        counter_ = 0;
    }
    for (char& c : address)
        if (c == '@') c = '-';
    return "<" + id + ".Orvelle4@" + address + ">";
}

std::string fromText(std::string_view name, std::string_view address) {
    if (name.empty()) return std::string(address);
    const char q = name.find('"') != std::string_view::npos ? '\'' : '"';
    return std::string(1, q) + std::string(name) + q + " <" + std::string(address) + ">";
}

std::string composeMessage(const TemplateRecord& t, const MailDraft& mail,
                           const std::string& xMailer, const std::string& messageId,
                           Clock::time_point date) {
    checkAddresses("To", mail.to, true);
    if (!t.REPLY_ADDRESS.empty()) checkAddresses("Reply-To", t.REPLY_ADDRESS, false);
    if (!t.CC_ADDRESS.empty()) checkAddresses("Cc", t.CC_ADDRESS, false);
    if (!t.BCC_ADDRESS.empty()) checkAddresses("Bcc", t.BCC_ADDRESS, false);

    std::string m;
    m.reserve(mail.body.size() * 2 + 1024);
    m += headerLine("To", encoded(mail.to));
    m += headerLine("From", encoded(fromText(t.SIMEI, t.SENDMAIL_ID)));
    // The subject is free text: its quotes and brackets are kept.
    m += headerLine("Subject", encoded(mail.subject, "\r\n ", jcode::HeaderText::Text));
    m += headerLine("Date", rfcDate(date));
    m += headerLine("X-Mailer", encoded(xMailer, "\r\n ", jcode::HeaderText::Text));
    m += headerLine("Message-ID", messageId);
    if (!t.REPLY_ADDRESS.empty()) m += headerLine("Reply-To", encoded(t.REPLY_ADDRESS));
    if (!t.CC_ADDRESS.empty()) m += headerLine("Cc", encoded(t.CC_ADDRESS));
    // The session drops the whole field, continuation lines included.
    if (!t.BCC_ADDRESS.empty()) m += headerLine("Bcc", encoded(t.BCC_ADDRESS));
    m += "MIME-Version: 1.0\r\n";

    // A text with a line longer than a mail line may be goes as Base64;
    // any other stays 7bit as it is.
    const std::string jis = jcode::utf8ToJis(crlfLines(mail.body));
    const bool base64 = hasLongLine(jis);
    const std::string text = base64 ? base64Lines(jis) : jis;
    const std::string textHeaders = "Content-Type: " + contentType(t) +
                                    "\r\nContent-Transfer-Encoding: " +
                                    (base64 ? "base64" : "7bit") + "\r\n\r\n";
    if (t.ATTACH_FILE.empty()) {
        m += textHeaders;
        m += text;
        return m;
    }

    // The boundary comes from the unique id and never occurs in the text.
    std::string boundary = "----=_OrvxPart_";
    for (char c : messageId)
        if (std::isalnum(static_cast<unsigned char>(c))) boundary += c;
    while (text.find(boundary) != std::string::npos) boundary += "_";

    std::string parts;
    for (const std::string& path : mail.attachments) {
        const std::string bytes = readAttachment(path);
        const std::string name = nameParameter(
            F_GetFileName(toSlashes(path)).empty() ? path : F_GetFileName(toSlashes(path)));
        parts += "--" + boundary + "\r\n";
        parts += "Content-Type: application/octet-stream; name=" + name + "\r\n";
        parts += "Content-Transfer-Encoding: base64\r\n";
        parts += "Content-Disposition: attachment; filename=" + name + "\r\n\r\n";
        parts += base64Lines(bytes);
    }
    m += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
    m += "This is a multi-part message in MIME format.\r\n\r\n";
    m += "--" + boundary + "\r\n";
    m += textHeaders;
    m += text;
    // The line break before a boundary belongs to the boundary, so a text
    // that ends with one keeps it.
    if (!base64) m += kCrlf;
    m += parts;
    m += "--" + boundary + "--\r\n";
    return m;
}

std::vector<std::string> S_AddAttachments(const TemplateRecord& t,
                                          const std::vector<std::string>& list,
                                          const MergeRecord* record) {
    std::vector<std::string> out;
    const bool fieldList = isPlaceholder(t.ATTACH_FILE);
    for (const std::string& e : list) {
        if (e.empty()) continue;
        if (!isPlaceholder(e) || !fieldList) {
            out.push_back(e);
            continue;
        }
        if (!record) continue;
        const auto value = record->lookup(F_PlaceholderName(e));
        if (!value || value->null) continue;
        if (auto file = attachmentFromValue(t, value->text, record->isRow()))
            out.push_back(std::move(*file));
    }
    return out;
}

void S_MakeMimeMessage(const std::string& path, const TemplateRecord& t, const MailDraft& mail,
                       const std::string& xMailer, MessageIdMaker& ids, Clock& clock) {
    std::string sender = trimBlanks(jcode::F_GetMailAddress(trimBlanks(t.SENDMAIL_ID)));
    const Clock::time_point now = clock.now();
    const std::string bytes =
        composeMessage(t, mail, xMailer, ids.F_MakeMessageId(sender, now), now);
    writeSendFolderFile(path, bytes);
}

bool F_GetMailAttachNames(const platform::mail::MailMessage& message,
                          std::vector<std::string>& names) {
    if (message.parts().empty() || message.attachmentCount() == 0) return false;
    std::vector<std::string> out;
    for (const platform::mail::MailPart& part : message.parts()) {
        if (!part.attachment) continue;
        std::string header = part.header("Content-Disposition");
        std::string key = "filename=";
        if (header.empty()) {
            header = part.header("Content-Type");
            key = header.find("application/mac-binhex") != std::string::npos ? "name=" : "";
        }
        std::string name;
        const std::size_t at = key.empty() ? std::string::npos : header.find(key);
        if (at != std::string::npos) {
            name = header.substr(at + key.size());
            if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
                name = name.substr(1, name.size() - 2);
            name = jcode::mimeHeaderDecode(name);
        }
        out.push_back(std::move(name));
    }
    names = std::move(out);
    return true;
}

void S_RemoveBccLine(std::string& text) {
    std::size_t end = text.find("\r\n\r\n");
    end = end == std::string::npos ? text.size() : end + 2;
    for (std::size_t line = 0; line < end;) {
        std::size_t next = text.find("\r\n", line);
        next = next == std::string::npos ? end : next + 2;
        if (equalsNoCase(std::string_view(text).substr(line, 4), "bcc:")) {
            // The field runs on over its continuation lines.
            while (next < end && (text[next] == ' ' || text[next] == '\t')) {
                const std::size_t more = text.find("\r\n", next);
                next = more == std::string::npos ? end : more + 2;
            }
            text.erase(line, next - line);
            return;
        }
        line = next;
    }
}

}  // namespace orvx::sending
