// Limits the XML parser does not keep on its own, checked on the bytes before it sees them.
// libxml2 (2.9) compares every attribute of an element with every other one and looks each
// namespace prefix up through every declaration in scope, one by one: a single element with
// 100,000 attributes, or a few hundred thousand namespace declarations in scope, keep it busy
// for minutes. Documents beyond these limits are refused like documents beyond libxml2's own
// limits (depth, text size); real documents stay far below them (a few dozen of each).
//
// The check reads the markup structure only as far as it needs to: comments, processing
// instructions, CDATA sections and the document type declaration are passed over, start tags
// are read with their quoted values. Where the parser would stop at malformed markup, the
// check may go on reading differently, which does not matter: the parser stops there. Inside
// the document type declaration every "=" since the last "<" counts, so that markup in entity
// values is never read short.
//
// The check wants the characters as UTF-8. Package parts are UTF-8 or UTF-16 (their format
// allows no other encoding): as_utf8 converts UTF-16 and refuses anything else, and the parser
// then reads every document as UTF-8, so both see the same characters.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quarvel::xml {

inline constexpr std::size_t MAX_ATTRIBUTES = 1000;            // on one element
inline constexpr std::size_t MAX_NAMESPACES_IN_SCOPE = 256;    // declared on the open elements

// UTF-8 bytes of a document, fed in pieces of any size. feed() throws XmlError at the first
// broken limit.
class LimitCheck {
public:
    void feed(std::string_view bytes);

private:
    enum class State { Text, Open, Bang, StartTag, EndTag, Comment, Pi, CData, Decl, DeclComment };
    void start_tag_byte(char c);
    void close_start_tag(bool empty);
    void count_attribute();

    State state_ = State::Text;
    std::string probe_;          // the characters after "<!" while telling the kind apart
    char quote_ = 0;             // the open quote of a value, or 0
    char last_ = 0;              // the last character outside quotes in a start tag
    std::string name_;           // the current name token in a start tag (at most 6 characters)
    bool in_name_ = false;
    std::string last_name_;      // the name token before the last blank
    std::size_t attributes_ = 0;
    std::size_t declarations_ = 0;   // namespace declarations of the start tag being read
    std::size_t in_scope_ = 0;
    std::vector<std::size_t> open_;  // namespace declarations per open element
    int tail_ = 0;                   // how much of the closing sequence has been seen
    int bracket_ = 0;                // depth of "[" in the document type declaration
    std::size_t decl_equals_ = 0;
};

// The document as UTF-8: bytes that are UTF-8 (with or without the signature, which goes) as
// they are; UTF-16 (by its byte-order mark or its first characters) converted into storage.
// Another encoding (UCS-4, EBCDIC) or invalid UTF-16 raises XmlError.
std::string_view as_utf8(std::string_view bytes, std::string& storage);

// Whether the first bytes of a document announce UTF-16 (4 bytes are needed to tell).
bool is_utf16(std::string_view first_bytes);

}  // namespace quarvel::xml
