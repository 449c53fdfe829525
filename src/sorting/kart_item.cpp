// Cart-line templates: compile, blank collapse, line matching and the
// neighbour test that keeps look-alike lines out of a goods block.
#include "sorting/kart_item.h"

#include "base/utf8.h"
#include "platform/jcode/jcode.h"

namespace orvx::sorting {

const std::string kRakutenKartTemplate =
    "<@商品名@>(<@商品ID@>)\r\n"
    "##カラー:<@カラー@>\r\n"
    "価格<@単価@>(円) x <@注文数量@> = <@商品小計@>(円)   (<@消費税区分@>、<@送料区分@>)";
const std::string kUniKartKartTemplate = "<@品番@>,<@品名@>,<@単価@>円,<@数量@>,<@小計@>円";
const std::string kYahooKartTemplate =
    "<@商品名@>  <@商品コード@>  <@数量@>  <@単価@>  <@オプション@>";

namespace {

constexpr std::string_view kIdeographicSpace = "\xE3\x80\x80";

// Byte length of the blank at `pos` (half-width or full-width), 0 when none.
std::size_t blankAt(std::string_view s, std::size_t pos) {
    if (pos >= s.size()) return 0;
    if (s[pos] == ' ') return 1;
    if (s.substr(pos, kIdeographicSpace.size()) == kIdeographicSpace)
        return kIdeographicSpace.size();
    return 0;
}

bool hasBlank(std::string_view s) {
    return s.find(' ') != std::string_view::npos ||
           s.find(kIdeographicSpace) != std::string_view::npos;
}

// Length in the body of a prefix equal (as text) to `literal`; npos when the
// body does not begin with it. An empty literal is a prefix of length 0.
std::size_t prefixAsText(std::string_view body, std::string_view literal) {
    if (literal.empty()) return 0;
    const jcode::TextMatch m = jcode::findAsText(body, literal, 0);
    return m.found() && m.offset == 0 ? m.length : std::string_view::npos;
}

// The last occurrence of `needle` (as text) in `haystack`.
jcode::TextMatch lastAsText(std::string_view haystack, std::string_view needle) {
    jcode::TextMatch last;
    std::size_t from = 0;
    while (from <= haystack.size()) {
        const jcode::TextMatch m = jcode::findAsText(haystack, needle, from);
        if (!m.found()) break;
        last = m;
        std::size_t next = m.offset;
        if (next >= haystack.size()) break;
        orvx::nextCodePoint(haystack, next);
        from = next;
    }
    return last;
}

std::string nameOf(const std::string& token) { return token.substr(2, token.size() - 4); }

// Tokenises one template line: literal 0, then for every placeholder its
// bracketed name and the literal after it. Names and literals are
// blank-collapsed. Text after the last complete placeholder (including an
// unclosed "<@") is the last literal.
void S_SplitKartLine(const std::string& line, std::string& leading,
                     std::vector<std::string>& tokens) {
    leading.clear();
    tokens.clear();
    std::size_t pos = 0;
    bool first = true;
    auto literal = [&](std::string text) {
        S_CollapseBlanks(text);
        if (first)
            leading = std::move(text);
        else
            tokens.push_back(std::move(text));
        first = false;
    };
    for (;;) {
        const std::size_t open = line.find("<@", pos);
        const std::size_t close = open == std::string::npos ? open : line.find("@>", open + 2);
        if (close == std::string::npos) {
            literal(line.substr(pos));
            return;
        }
        literal(line.substr(pos, open - pos));
        std::string name = line.substr(open + 2, close - open - 2);
        S_CollapseBlanks(name);
        tokens.push_back("<@" + name + "@>");
        pos = close + 2;
    }
}

// True when a template line fits a neighbouring body line: its leading
// literal begins the line and each of its literals stands after it.
bool fits(const KartLine& k, std::string_view body) {
    const std::size_t start = prefixAsText(body, k.leading);
    if (start == std::string_view::npos) return false;
    for (std::size_t j = 1; j < k.tokens.size(); j += 2)
        if (!k.tokens[j].empty() && !jcode::findAsText(body, k.tokens[j], start).found())
            return false;
    return true;
}

// One walk of the neighbour test over template lines first, first+step, ...
// within 0..K. Lines without placeholders are passed over. `skipped`, when
// given, counts the optional lines passed over.
bool walk(const std::vector<KartLine>& kl, std::string neighbour, int first, int step,
          int* skipped) {
    S_CollapseBlanks(neighbour);
    for (int t = first; t >= 0 && t < static_cast<int>(kl.size()); t += step) {
        const KartLine& k = kl[t];
        if (k.tokens.empty()) continue;
        if (fits(k, neighbour)) return true;
        if (!k.optional) return false;
        if (skipped) ++*skipped;
    }
    return true;
}

}  // namespace

void S_CollapseBlanks(std::string& text) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t n = blankAt(text, pos);
        if (n == 0) {
            out += text[pos++];
            continue;
        }
        while (n != 0) {
            pos += n;
            n = blankAt(text, pos);
        }
        out += ' ';
    }
    text = std::move(out);
}

bool F_ParseKartItem(SortingEngine& engine) {
    if (engine.strKartTemplate.empty()) return false;
    const std::vector<std::string> lines = splitCrLf(engine.strKartTemplate);
    engine.udtKartLines.assign(lines.size(), KartLine{});
    bool any = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line.find("@>") == std::string::npos || line.find("<@") == std::string::npos) continue;
        KartLine k;
        S_SplitKartLine(line, k.leading, k.tokens);
        if (k.tokens.empty()) {
            // "@>" only before "<@": no placeholder, no template line.
            continue;
        }
        if (k.leading.starts_with("##")) {
            k.optional = 1;
            k.leading.erase(0, 2);
        }
        engine.udtKartLines[i] = std::move(k);
        any = true;
    }
    return any;
}

void S_AddSkippedKartNames(const SortingEngine& engine, int a, int b, ItemList& items) {
    for (int t = a + 1; t < b && t < static_cast<int>(engine.udtKartLines.size()); ++t) {
        if (t < 0) continue;
        const KartLine& k = engine.udtKartLines[t];
        for (std::size_t j = 0; j < k.tokens.size(); j += 2) items.add(nameOf(k.tokens[j]), "");
    }
}

bool F_CheckKartLine(const SortingEngine& engine, const std::vector<std::string>& lines,
                     std::size_t index, int t) {
    const std::vector<KartLine>& kl = engine.udtKartLines;
    const int K = static_cast<int>(kl.size()) - 1;
    const int L = static_cast<int>(lines.size()) - 1;
    const int i = static_cast<int>(index);

    bool previous = false, beforePrevious = false, next = false, afterNext = false;
    if (i == 0) {
        if (K != 0 && L != 0) next = afterNext = true;
    } else if (K == 0) {
    } else if (K == 1) {
        (t == 0 ? next : previous) = true;
    } else if (t == 0) {
        if (i < L) next = afterNext = true;
    } else if (t == K) {
        previous = beforePrevious = true;
    } else {
        previous = next = true;
    }

    int skipped = 0;
    bool previousRan = false, nextRan = false;
    if (previous && i > 0) {
        previousRan = true;
        if (!walk(kl, lines[i - 1], t - 1, -1, &skipped)) return false;
    }
    if (beforePrevious && i >= 2 && t >= 2) {
        const int from = t - 2 - (previousRan ? skipped : 0);
        if (!walk(kl, lines[i - 2], from, -1, nullptr)) return false;
    }
    if (next && i + 1 <= L) {
        nextRan = true;
        if (!walk(kl, lines[i + 1], t + 1, 1, &skipped)) return false;
    }
    if (afterNext && i + 2 <= L && t + 2 <= K) {
        const int from = t + 2 + (nextRan ? skipped : 0);
        if (!walk(kl, lines[i + 2], from, 1, nullptr)) return false;
    }
    return true;
}

int F_FindKartLine(const SortingEngine& engine, const std::string& line,
                   const std::vector<std::string>& lines, std::size_t index) {
    const std::vector<KartLine>& kl = engine.udtKartLines;
    for (std::size_t t = 0; t < kl.size(); ++t) {
        const KartLine& k = kl[t];
        if (k.tokens.empty()) continue;
        if (!fits(k, line)) continue;
        if (!F_CheckKartLine(engine, lines, index, static_cast<int>(t))) continue;
        return static_cast<int>(t);
    }
    return -1;
}

bool F_KartMatchLine(SortingEngine& engine, std::string& line, ItemList& taken,
                     const std::vector<std::string>& lines, std::size_t index,
                     std::uint8_t testOnly) {
    // The format editor's item setup recognises goods lines without taking
    // their items: they go to a list of their own that is dropped.
    ItemList dropped;
    ItemList& items = testOnly != 0 ? dropped : taken;
    struct FirstReset {
        SortingEngine& e;
        ~FirstReset() { e.bytKartFirst = 0; }
    } firstReset{engine};

    if (engine.bytKartFirst == 1) engine.intKartLast = -1;
    if (hasBlank(line)) S_CollapseBlanks(line);
    const int t = F_FindKartLine(engine, line, lines, index);
    const int K = static_cast<int>(engine.udtKartLines.size()) - 1;

    if (t < 0) {
        if (engine.bytKartFirst == 0 && engine.intKartLast != -1 && engine.intKartLast != K)
            S_AddSkippedKartNames(engine, engine.intKartLast, K + 1, items);
        engine.intKartLast = -1;
        return false;
    }
    if (t > engine.intKartLast + 1) S_AddSkippedKartNames(engine, engine.intKartLast, t, items);
    engine.intKartLast = static_cast<std::int16_t>(t);

    const KartLine& k = engine.udtKartLines[t];
    std::size_t p = prefixAsText(line, k.leading);
    for (std::size_t j = 0; j + 1 < k.tokens.size(); j += 2) {
        const std::string& literal = k.tokens[j + 1];
        std::size_t end = 0, literalLen = 0;
        if (literal.empty()) {
            end = line.size();
        } else {
            jcode::TextMatch m;
            if (engine.bytRakuten == 1 && t == 0) {
                m = lastAsText(line, literal);
            } else if (p == 0) {
                // A value at the start of the line has at least one character.
                std::size_t second = 0;
                if (!line.empty()) orvx::nextCodePoint(line, second);
                m = jcode::findAsText(line, literal, second);
            } else {
                m = jcode::findAsText(line, literal, p);
            }
            if (!m.found() || m.offset < p)
                throw Error(kErrCartLine,
                            "商品行「" + line + "」がカート項目の形式と一致しません。");
            end = m.offset;
            literalLen = m.length;
        }
        items.add(nameOf(k.tokens[j]), line.substr(p, end - p));
        p = end + literalLen;
    }
    return true;
}

}  // namespace orvx::sorting
