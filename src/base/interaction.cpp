/*
 * Puts each row after a CRLF. When the cut leaves rows out, it adds how many more there are and
 * whether the log holding them all was written.
 */
#include "base/interaction.h"

#include <algorithm>

namespace orvx {

std::string listRows(const std::vector<std::string>& rows, const RowCut& cut) {
    const std::size_t shown = std::min(rows.size(), cut.shown);
    std::string text;
    for (std::size_t i = 0; i < shown; ++i) text += "\r\n" + rows[i];
    if (shown == rows.size()) return text;
    text += "\r\n…ほか" + std::to_string(rows.size() - shown) + "件";
    if (cut.logged)
        text += "。すべてをログ(" + cut.log + ")に記録しました。";
    else
        text += "(ログ(" + cut.log + ")に書き込めなかったため、ここに示していません)。";
    return text;
}

}  // namespace orvx
