#pragma once
// A pull reader for the XML parts of a workbook package (internal to the
// layer).
//
// The sheets and the shared-string table are the large parts of a book; they
// are read token by token from the (decompressing) source without building a
// tree, so that memory stays bounded by the largest token. Every token keeps
// its bytes as they stand in the input, so that a part can be copied through
// with only the changed elements written anew.
//
// Only UTF-8 input is read (the encoding of every package Excel writes).
// Entities are the five predefined ones and character references; a DOCTYPE
// is passed over, never expanded.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orvx::platform::workbook {

// Where the reader gets its bytes.
class ByteSource {
  public:
    virtual ~ByteSource() = default;
    // Fills up to `size` bytes of `out`; returns 0 at the end.
    virtual std::size_t read(char* out, std::size_t size) = 0;
};

std::string_view localPart(std::string_view qualifiedName);

// Appends `raw` (text or an attribute value as written) with its entities
// resolved and its line ends as XML reads them (CR LF and CR become LF; in an
// attribute value, line ends and tabs become spaces). False when `raw` holds
// a malformed reference.
bool appendDecoded(std::string& out, std::string_view raw, bool attribute = false);

// Appends `text` escaped for element content (&, <, >; a CR as &#13; so that
// it survives reading) or, with `attribute`, for a value in double quotes.
void appendEscaped(std::string& out, std::string_view text, bool attribute = false);

class XmlReader {
  public:
    enum class Token { Start, End, Text, Other, Eof };

    // Raises "not a workbook" naming `path` when the input is malformed.
    XmlReader(ByteSource& source, const std::string& path);

    Token next();
    Token token() const { return token_; }

    // The token as it stands in the input: valid until the next call.
    std::string_view raw() const { return raw_; }
    // Start and end tags: the name as written and without its prefix.
    std::string_view name() const { return name_; }
    std::string_view local() const { return local_; }
    bool is(std::string_view localName) const { return local_ == localName; }
    bool selfClosing() const { return selfClosing_; }
    // Elements open around the token; a start or end tag counts itself (the
    // root element is at depth 1).
    std::size_t depth() const { return depth_; }

    // Attributes of a start tag, in order.
    struct Attribute {
        std::string_view name;   // as written
        std::string_view value;  // as written, entities unresolved
        std::string_view span;   // from the blank before the name to the closing quote
    };
    template <class F>
    void forEachAttribute(F&& f) const {
        Attribute a;
        std::size_t pos = 0;
        while (nextAttribute(pos, a)) f(a);
    }
    // The value (as written) of the attribute with this name as written.
    bool attribute(std::string_view name, std::string_view& value) const;

    // On the start tag of an element that holds only text (<v>12</v>):
    // appends the text, entities resolved, and passes the end tag too, as
    // if next() had read it. False, with nothing passed, for any other content.
    bool textOnly(std::string& out);

    // Text (and CDATA) tokens: the content with its entities resolved.
    void appendText(std::string& out) const;
    bool isCdata() const { return cdata_; }

  private:
    bool fill();
    bool findFrom(std::size_t from, std::string_view needle, std::size_t& at);
    // Index of the next `c` from `from`, reading on as needed; size_ when none.
    std::size_t findChar(std::size_t from, char c);
    bool nextAttribute(std::size_t& pos, Attribute& a) const;
    [[noreturn]] void malformed() const;

    std::string_view data() const { return {buf_.get(), size_}; }

    ByteSource& source_;
    const std::string& path_;
    // The bytes read and not yet passed: [pos_, size_) of buf_.
    std::unique_ptr<char[]> buf_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
    std::size_t pos_ = 0;
    bool eof_ = false;
    bool started_ = false;

    Token token_ = Token::Other;
    std::string_view raw_;
    std::string_view name_;
    std::string_view local_;
    std::string_view attrs_;
    bool selfClosing_ = false;
    bool cdata_ = false;
    std::size_t depth_ = 0;
    std::vector<std::string> open_;        // names of the open elements
    std::vector<std::size_t> openPrefix_;  // and the length of their prefixes
    std::size_t openCount_ = 0;
};

}  // namespace orvx::platform::workbook
