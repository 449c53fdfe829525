/*
 * Keeps, per login and server, the POP3 unique ids already seen, so a session can start fetching
 * after the last message it already received. F_CheckUidl sends UIDL through the fetch callback,
 * splits the reply into entries and compares them with the file that F_UidlFileName names;
 * S_SaveUidl later rewrites that file in one step. uidListOf separately parses a reply into a list
 * indexed by message number. F_GetPortNo reads an account's POP3 port.
 */
#include "reception/uidl.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "base/paths.h"
#include "base/text.h"
#include "base/utf8.h"
#include "core/accounts.h"
#include "platform/files/replace_file.h"
#include "platform/mail/mail_error.h"
#include "reception/codepage.h"
#include "reception/pop3_text.h"

namespace orvx::reception {

namespace {

std::string safeName(std::string_view s) {
    std::string out;
    for (char c : s) {
        if (c == '\\')
            out += "￥";
        else if (c == '/')
            out += "／";
        else
            out += c;
    }
    return out;
}

// Splits on CR LF only, so a lone LF stays inside an entry; text ending in CR LF gives a final
// empty entry: "a\r\nb\r\n" yields {"a", "b", ""}.
std::vector<std::string> splitCrLf(std::string_view text) {
    std::vector<std::string> out;
    std::size_t pos = 0;
    for (;;) {
        const auto eol = text.find("\r\n", pos);
        if (eol == std::string_view::npos) {
            out.emplace_back(text.substr(pos));
            return out;
        }
        out.emplace_back(text.substr(pos, eol - pos));
        pos = eol + 2;
    }
}

std::string readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A missing or unreadable file reads as "", the same as an empty list.
    if (!in) return "";
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Number and id of one UIDL line: "n uid", or the whole entry as the id.
bool splitEntry(const std::string& entry, std::string& id, double& number) {
    const auto blank = entry.find(' ');
    // A blank in first place counts as no number: "3 abc" gives number 3 and id "abc", while "
    // abc" is taken whole as the id.
    if (blank != std::string::npos && blank > 0) {
        number = std::round(orvx::val(entry.substr(0, blank)));
        id = entry.substr(blank + 1);
        return true;
    }
    id = entry;
    return false;
}

// Replaces the file's content as one step, so a crash leaves either the
// old list or the new one. The list tells which mail an account received:
// it is the program's own file.
void writeReplacing(const std::string& path, const std::string& bytes) {
    const auto replaced =
        platform::files::replaceFile(path, platform::files::Owner::Program, bytes);
    if (!replaced)
        throw Error(platform::mail::kErrLocalFile, "既読リストを書き込めません: " + path + " (" +
                                                       std::strerror(replaced.error) + ")");
}

}  // namespace

std::string F_UidlFileName(std::string_view uidlPath, std::string_view server,
                           std::string_view login) {
    if (uidlPath.empty()) return "";
    return joinFolder(uidlPath, safeName(login) + "@" + safeName(server) + ".uidl");
}

std::int32_t F_CheckUidl(std::string_view uidlPath, std::string_view server, std::string_view login,
                         bool checkUidl, const UidlFetch& fetch, std::vector<std::string>& list) {
    const std::string file = F_UidlFileName(uidlPath, server, login);
    // An empty path returns before the folder check and before anything is sent.
    if (uidlPath.empty()) return 1;

    std::string folder(uidlPath);
    while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
    folder = orvx::toSlashes(folder);
    if (!std::filesystem::is_directory(folder)) {
        // Only the last level is created; EEXIST is accepted in case the folder appeared in the
        // meantime.
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
            throw Error(platform::mail::kErrLocalFile,
                        "既読リストのフォルダーを作成できません: " + folder + " (" +
                            std::strerror(errno) + ")");
    }

    std::string reply = fetch();
    // Any reply not starting with +OK, including "" from fetch, gives the list {""} and result 1.
    if (reply.rfind("+OK", 0) != 0) {
        list.assign(1, "");
        return 1;
    }
    F_NormalizeNewLine(reply);
    if (reply.empty()) {
        list.assign(1, "");
        return 1;
    }
    // The entries are still "number id" here; the numbers are stripped only after the comparison
    // below.
    list = splitCrLf(reply);

    std::int32_t result = 0;
    if (checkUidl) {
        result = 1;
        const std::string saved = readWhole(file);
        if (!saved.empty()) {
            const std::vector<std::string> seen = splitCrLf(saved);
            double current = 0;
            bool hit = false;
            // Walks from the newest entry back, skipping blanks, and stops at the first whose id
            // is in the saved file. An entry without a number keeps the previous current. Example:
            // the server lists "1 a", "2 b", "3 c" and the file holds a and b; c is unseen, b is
            // seen with current 2, so the result is 3.
            for (std::size_t k = list.size(); k-- > 0 && !hit;) {
                if (list[k].empty()) continue;
                std::string id;
                double number = current;
                if (splitEntry(list[k], id, number)) current = number;
                for (std::size_t s = seen.size(); s-- > 0;) {
                    if (seen[s] == id) {
                        result = static_cast<std::int32_t>(current) + 1;
                        hit = true;
                        break;
                    }
                }
            }
        }
    }
    // Every "number id" entry becomes its bare id; an entry without a number is already bare.
    for (auto& entry : list) {
        std::string id;
        double number = 0;
        if (splitEntry(entry, id, number)) entry = id;
    }
    return result;
}

std::vector<std::string> uidListOf(std::string reply) {
    std::vector<std::string> out;
    if (reply.rfind("+OK", 0) != 0) return out;
    F_NormalizeNewLine(reply);
    for (const std::string& entry : splitCrLf(reply)) {
        std::string id;
        double number = 0;
        // Lines without a number, or with a number outside 1 to 10,000,000, are skipped, which
        // bounds the resize. Gaps stay "": "2 b" and "1 a" give {"a", "b"}, while "3 c" alone
        // gives {"", "", "c"}.
        if (!splitEntry(entry, id, number) || number < 1 || number > 1e7) continue;
        const auto at = static_cast<std::size_t>(number) - 1;
        if (out.size() <= at) out.resize(at + 1);
        out[at] = id;
    }
    return out;
}

void S_SaveUidl(std::string_view uidlPath, std::string_view server, std::string_view login,
                const std::vector<std::string>& list, bool wholeList, int lastIndex) {
    if (uidlPath.empty()) return;
    std::string bytes;
    if (wholeList) {
        for (std::size_t k = 0; k < list.size(); ++k) {
            if (k > 0) bytes += "\r\n";
            bytes += list[k];
        }
        bytes += "\r\n";
    } else {
        if (lastIndex < 0) return;
        // A lastIndex past the end is cut off at the size of the list.
        for (int k = 0; k <= lastIndex && k < static_cast<int>(list.size()); ++k)
            bytes += list[k] + "\r\n";
    }
    writeReplacing(F_UidlFileName(uidlPath, server, login), bytes);
}


std::int32_t F_GetPortNo(std::string_view programFolder, std::string_view accountId) {
    return core::F_GetPortFromFile(programFolder, "pop3_port.txt", accountId, 110);
}

}  // namespace orvx::reception
