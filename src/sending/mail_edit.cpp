/*
 * Backs the send list's preview and its mail editor. readPreparedMail loads a prepared message
 * into decoded header texts, the body and the attachment names. F_ReadAttachLine reads the mail's
 * entry in the attachment list file, a CR LF or LF text of "mail file name TAB list" lines.
 * checkMailEdit must pass before S_RebuildMail, because the attachment paths it collects are what
 * the rebuilt message carries. S_RebuildMail holds the send-folder lock, composes the message from
 * a TemplateRecord filled from the edit, and then rewrites the mail's list line through
 * replaceAttachLine.
 */
#include "sending/mail_edit.h"

#include "base/paths.h"
#include "base/text.h"
#include "platform/jcode/jcode.h"
#include "platform/jcode/mime_text.h"
#include "platform/mail/mail_message.h"
#include "sending/addresses.h"
#include "sending/data_source.h"
#include "sending/send_errors.h"
#include "sending/send_folder.h"

namespace orvx::sending {

namespace {

// The lines of a UTF-8 file of the send folder (CR LF or LF ends).
std::vector<std::string> fileLines(const std::string& bytes) {
    const std::string text = jcode::sanitizeUtf8(bytes);
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::size_t stop = end;
        if (stop > pos && text[stop - 1] == '\r') --stop;
        lines.push_back(text.substr(pos, stop - pos));
        // After a final line with no line break, pos passes the end and the loop stops. A trailing
        // LF adds no empty line.
        pos = end + 1;
    }
    return lines;
}

// True for the line of the mail file `mailName`. The name must be followed
// by the TAB, so "sr_1.ovb" never takes the line of "sr_10.ovb".
bool isLineOf(std::string_view line, std::string_view mailName) {
    // Requiring a strictly longer line keeps the TAB index inside the line.
    return line.size() > mailName.size() && line.substr(0, mailName.size()) == mailName &&
           line[mailName.size()] == '\t';
}

}  // namespace

PreparedMailView readPreparedMail(const std::string& path) {
    platform::mail::MailMessage m;
    try {
        // A failure to load becomes error 32011, whatever the loader threw.
        m = platform::mail::MailMessage::load(path);
    } catch (const std::exception&) {
        throw Error(kErrMailUnreadable, "送信メール(" + path + ")を読めません。");
    }
    PreparedMailView v;
    auto decoded = [&m](std::string_view name) { return jcode::mimeHeaderDecode(m.header(name)); };
    v.from = decoded("From");
    v.to = decoded("To");
    v.cc = decoded("Cc");
    v.bcc = decoded("Bcc");
    v.replyTo = decoded("Reply-To");
    v.subject = m.subject();
    v.body = m.text();
    F_GetMailAttachNames(m, v.attachNames);
    return v;
}

std::string attachNamesText(const std::vector<std::string>& names) {
    std::string out;
    // Every name is followed by "; ", the last one too. For example, {"a","b"} gives "a; b; ". No
    // names give "".
    for (const std::string& n : names) out += n + "; ";
    return out;
}

std::string F_ReadAttachLine(const std::string& attachFile, const std::string& mailPath) {
    std::string bytes;
    if (attachFile.empty() || !readFileBytes(attachFile, bytes)) return {};
    // Only the file name of the mail path is matched, after backslashes become slashes.
    const std::string name = F_GetFileName(toSlashes(mailPath));
    for (const std::string& line : fileLines(bytes))
        if (isLineOf(line, name)) return line.substr(name.size() + 1);
    return {};
}

std::optional<MailEditRefusal> checkMailEdit(const MailEdit& edit,
                                             std::vector<std::string>& attachments) {
    attachments.clear();
    // The blank checks run in the order the refusal names its field. The first failure is the one
    // returned.
    if (trimBlanks(edit.from).empty())
        return MailEditRefusal{"送信者アドレスを入力して下さい。", MailEditField::From};
    if (trimBlanks(edit.to).empty())
        return MailEditRefusal{"あて先アドレスを入力して下さい。", MailEditField::To};
    if (trimBlanks(edit.subject).empty())
        return MailEditRefusal{"件名を入力して下さい。", MailEditField::Subject};
    // An empty list is accepted with no attachments. A list made only of blanks goes on to the
    // split.
    if (edit.attach.empty()) return std::nullopt;
    std::vector<std::string> pieces;
    if (!F_SplitAttachList(edit.attach, pieces))
        return MailEditRefusal{"添付ファイルが不正です。", MailEditField::Attach};
    for (const std::string& p : pieces) {
        if (p.empty()) continue;
        if (!F_FileExists(p))
            return MailEditRefusal{"添付ファイルが見つかりません。", MailEditField::Attach};
        // The files are stored with slashes, in list order, skipping empty entries. For example,
        // "a;;b;" gives two files.
        attachments.push_back(toSlashes(p));
    }
    return std::nullopt;
}

void S_RebuildMail(const std::string& mailPath, const std::string& attachFile, const MailEdit& edit,
                   const std::vector<std::string>& attachments, bool htmlMail,
                   const std::string& xMailer, MessageIdMaker& ids, Clock& clock) {
    // The lock object lives to the end of the function, so both file replacements happen while it
    // is held.
    SendFolder lock(F_GetFolderName(toSlashes(mailPath)));
    const std::string from = trimBlanks(edit.from);
    if (!isAddressList(from))
        throw Error(kErrAddressRefused, "送信者のアドレス(" + from + ")が正しくありません。");

    // The message is written as the build writes it, with the sender as
    // typed and the headers of the edited fields.
    TemplateRecord t;
    t.SENDMAIL_ID = from;
    t.REPLY_ADDRESS = trimBlanks(edit.replyTo);
    t.CC_ADDRESS = trimBlanks(edit.cc);
    t.BCC_ADDRESS = trimBlanks(edit.bcc);
    t.HTML_MAIL = htmlMail ? 1 : 0;
    t.ATTACH_FILE = edit.attach;
    MailDraft draft;
    draft.to = trimBlanks(edit.to);
    draft.subject = edit.subject;
    draft.body = edit.body;
    draft.attachments = attachments;
    // The Message-ID uses the bare address of the sender, and the same time point as the Date
    // written by composeMessage.
    std::string sender = trimBlanks(jcode::F_GetMailAddress(from));
    const Clock::time_point now = clock.now();
    const std::string bytes =
        composeMessage(t, draft, xMailer, ids.F_MakeMessageId(sender, now), now);
    replaceSendFolderFile(mailPath, bytes);
    // The list line stores edit.attach as typed, not the slash-converted paths.
    replaceAttachLine(attachFile, F_GetFileName(toSlashes(mailPath)), edit.attach);
}

void replaceAttachLine(const std::string& attachFile, const std::string& mailName,
                       const std::string& attachText) {
    if (attachFile.empty()) return;
    const std::string own = mailName + "\t" + attachText;
    std::string bytes;
    if (!readFileBytes(attachFile, bytes)) {
        // A file that exists but cannot be read raises an error rather than being replaced, so its
        // other lines are not lost.
        if (F_FileExists(attachFile))
            throw Error(kErrSendBoxWrite,
                        "送信フォルダのファイル(" + attachFile + ")を読めません。");
        if (attachText.empty()) return;
        replaceSendFolderFile(attachFile, own + "\r\n");
        return;
    }
    std::string out;
    bool found = false;
    for (const std::string& line : fileLines(bytes)) {
        const bool mine = isLineOf(line, mailName);
        found = found || mine;
        // Every line of this mail is replaced by the new text, even when it is empty. The lines
        // are written back with CR LF ends.
        out += (mine ? own : line) + "\r\n";
    }
    if (!found) {
        if (attachText.empty()) return;
        out += own + "\r\n";
    }
    replaceSendFolderFile(attachFile, out);
}

}  // namespace orvx::sending
