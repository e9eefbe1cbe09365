/*
 * Reads XML markup as a state machine and throws as soon as one element has too many attributes or
 * too many namespace declarations are in scope. feed() moves between the states; inside start tags
 * it works with start_tag_byte(), which counts at "=" through count_attribute() and finishes at
 * ">" through close_start_tag(). What has been read so far lives in the members, so a document may
 * be cut at any byte, but its pieces must come in order and each document needs its own
 * LimitCheck. The bytes have to be UTF-8, which as_utf8() supplies beforehand.
 */
#include "quarvel/base/xml_limits.hpp"

#include <libxml/encoding.h>

#include <algorithm>
#include <array>
#include <string>

#include "quarvel/base/codepage.hpp"
#include "quarvel/base/text.hpp"
#include "quarvel/base/xml.hpp"

namespace quarvel::xml {

namespace {

// The same four characters stand in NAME_ENDE; one missing there would be swallowed by a name run
// in feed() and not reach start_tag_byte(), which ends the name at it.
bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// What ends a name in a start tag: a quote, the tag's end, an equals sign or a blank. Looked up
// per byte in a table: start tags are most of an office part's markup.
constexpr std::string_view NAME_ENDE{"\"'>= \t\r\n"};
constexpr std::array<bool, 256> NAME_ENDE_TAFEL = [] {
    std::array<bool, 256> t{};
    // Bytes from 0x80 up, as in UTF-8 names, are negative where char is signed; the cast keeps the
    // index within 0 to 255.
    for (const char c : NAME_ENDE) t[static_cast<unsigned char>(c)] = true;
    return t;
}();

// The first position from i on of a byte that ends a name, or the end of bytes.
std::size_t name_ende(std::string_view bytes, std::size_t i) {
    while (i < bytes.size() && !NAME_ENDE_TAFEL[static_cast<unsigned char>(bytes[i])]) ++i;
    return i;
}

[[noreturn]] void too_many_attributes() {
    throw XmlGrenze(std::string(GRENZE_PRAEFIX) + "ein Element mit mehr als " + std::to_string(MAX_ATTRIBUTES) +
                    " Attributen");
}

xmlCharEncoding detected(std::string_view first_bytes) {
    // The minimum is taken before the narrowing to int, so the length of a large document cannot
    // overflow it.
    const auto n = static_cast<int>(std::min<std::size_t>(first_bytes.size(), 4));
    return xmlDetectCharEncoding(reinterpret_cast<const unsigned char*>(first_bytes.data()), n);
}

}  // namespace

void LimitCheck::feed(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Text up to the next tag, an end tag up to its close and a quoted value up to its quote
        // change nothing but where they end: those bytes are skipped in one search.
        if (state_ == State::Text || state_ == State::EndTag || (state_ == State::StartTag && quote_)) {
            const char ende = state_ == State::Text ? '<' : state_ == State::EndTag ? '>' : quote_;
            i = bytes.find(ende, i);
            // The end lies in a later piece: the state stays as it is and the next call searches
            // on.
            if (i == std::string_view::npos) return;
        }
        const char c = bytes[i];
        switch (state_) {
            case State::Text:
                if (c == '<') state_ = State::Open;
                break;
            case State::Open:
                if (c == '/') {
                    state_ = State::EndTag;
                } else if (c == '?') {
                    state_ = State::Pi;
                    tail_ = 0;
                } else if (c == '!') {
                    state_ = State::Bang;
                    probe_.clear();
                } else {
                    state_ = State::StartTag;
                    quote_ = 0;
                    attributes_ = 0;
                    declarations_ = 0;
                    last_name_.clear();
                    // The byte after "<" already belongs to the element name, so it starts the
                    // token here.
                    name_.assign(1, c);
                    in_name_ = true;
                    last_ = c;
                }
                break;
            case State::Bang: {
                probe_.push_back(c);
                static constexpr std::string_view COMMENT = "--";
                static constexpr std::string_view CDATA = "[CDATA[";
                if (probe_ == COMMENT) {
                    state_ = State::Comment;
                    // The dashes of the opening do not count towards the closing: after "<!-->"
                    // the comment is still open.
                    tail_ = 0;
                } else if (probe_ == CDATA) {
                    state_ = State::CData;
                    tail_ = 0;
                } else if (!COMMENT.starts_with(probe_) && !CDATA.starts_with(probe_)) {
                    // A declaration: the characters read so far are part of it.
                    state_ = State::Decl;
                    quote_ = 0;
                    bracket_ = 0;
                    decl_equals_ = 0;
                    tail_ = 0;
                    // In "<!DOCTYPE" the "D" already rules out both other kinds. The bytes are
                    // moved out first because the Decl state uses probe_ as its own window; the
                    // nested call starts in Decl and does not come back here.
                    const std::string gelesen = std::move(probe_);
                    probe_.clear();
                    feed(gelesen);
                }
                break;
            }
            case State::StartTag: {
                // A run of name characters outside quotes: the name keeps its first six.
                const std::size_t ende = quote_ ? i : name_ende(bytes, i);
                if (ende <= i + 1) {
                    start_tag_byte(c);
                    break;
                }
                if (!in_name_) {
                    name_.clear();
                    in_name_ = true;
                }
                // Six characters are enough to tell "xmlns:" from other names. A name cut between
                // two pieces continues where it stopped: "xml" and then "ns:a" contribute three
                // characters each and give "xmlns:".
                name_.append(bytes.substr(i, std::min(ende - i, 6 - std::min<std::size_t>(name_.size(), 6))));
                last_ = bytes[ende - 1];
                // The loop's ++i then lands on the byte that ended the run.
                i = ende - 1;
                break;
            }
            case State::EndTag:
                if (c == '>') {
                    // A surplus end tag finds open_ empty and changes nothing; otherwise in_scope_
                    // stays the sum of open_.
                    if (!open_.empty()) {
                        in_scope_ -= open_.back();
                        open_.pop_back();
                    }
                    state_ = State::Text;
                }
                break;
            case State::Comment:
            case State::DeclComment:
                if (c == '-') {
                    // Capped at 2, so that extra dashes still close: "--->" ends the comment.
                    tail_ = std::min(tail_ + 1, 2);
                } else if (c == '>' && tail_ == 2) {
                    state_ = state_ == State::Comment ? State::Text : State::Decl;
                    probe_.clear();
                } else {
                    tail_ = 0;
                }
                break;
            case State::Pi:
                if (c == '>' && tail_ == 1) state_ = State::Text;
                // Set after the test, so that ">" is judged by the byte before it.
                tail_ = c == '?' ? 1 : 0;
                break;
            case State::CData:
                if (c == ']') {
                    tail_ = std::min(tail_ + 1, 2);
                } else {
                    if (c == '>' && tail_ == 2) state_ = State::Text;
                    tail_ = 0;
                }
                break;
            case State::Decl:
                // Markup inside entity values is counted whatever the quotes say.
                if (c == '<') decl_equals_ = 0;
                // The 1001st "=" since the last "<" throws, even inside quotes, because this runs
                // before quote_ is looked at.
                if (c == '=' && ++decl_equals_ > MAX_ATTRIBUTES) too_many_attributes();
                if (quote_) {
                    if (c == quote_) quote_ = 0;
                    break;
                }
                probe_.push_back(c);
                if (probe_.size() > 4) probe_.erase(0, probe_.size() - 4);
                if (probe_ == "<!--") {
                    // An apostrophe, "]" or ">" means nothing in a comment; read in Decl it would
                    // open a quote, shift bracket_ or end the declaration.
                    state_ = State::DeclComment;
                    tail_ = 0;
                } else if (c == '"' || c == '\'') {
                    quote_ = c;
                } else if (c == '[') {
                    ++bracket_;
                } else if (c == ']') {
                    --bracket_;
                } else if (c == '>' && bracket_ <= 0) {
                    // With "[<!ENTITY b 'c'>]>" the first ">" comes at depth 1 and is passed over;
                    // the second comes at depth 0 and ends the declaration.
                    state_ = State::Text;
                    probe_.clear();
                }
                break;
        }
    }
}

void LimitCheck::start_tag_byte(char c) {
    if (quote_) {
        if (c == quote_) {
            quote_ = 0;
            last_ = c;
        }
        return;
    }
    if (c == '"' || c == '\'') {
        quote_ = c;
        in_name_ = false;
        last_ = c;
    } else if (c == '>') {
        // last_ ignores blanks and quoted text: after b="x/" it is the closing quote, so the slash
        // in the value does not make the element empty.
        close_start_tag(last_ == '/');
    } else if (c == '=') {
        count_attribute();
        last_ = c;
    } else if (blank(c)) {
        if (in_name_) {
            // Kept for a blank before the equals sign, as in xmlns = "u", where count_attribute()
            // finds the name here.
            last_name_ = name_;
            in_name_ = false;
        }
    } else {
        if (!in_name_) {
            name_.clear();
            in_name_ = true;
        }
        if (name_.size() < 6) name_.push_back(c);
        last_ = c;
    }
}

void LimitCheck::count_attribute() {
    const std::string& name = in_name_ ? name_ : last_name_;
    if (++attributes_ > MAX_ATTRIBUTES) too_many_attributes();
    if (name == "xmlns" || name == "xmlns:") {
        ++declarations_;
        // Open elements and this tag count together: with 250 in scope, the sixth new declaration
        // makes 256 and passes, the seventh throws.
        if (in_scope_ + declarations_ > MAX_NAMESPACES_IN_SCOPE)
            throw XmlGrenze(std::string(GRENZE_PRAEFIX) + "mehr als " + std::to_string(MAX_NAMESPACES_IN_SCOPE) +
                            " Namensraum-Deklarationen zugleich");
    }
    in_name_ = false;
    // name refers to one of these two strings, so they are emptied after the comparison.
    name_.clear();
    last_name_.clear();
}

void LimitCheck::close_start_tag(bool empty) {
    state_ = State::Text;
    // An empty element has no end tag to take its declarations back, so they do not enter open_;
    // count_attribute() has already held them against the limit.
    if (empty) return;
    open_.push_back(declarations_);
    in_scope_ += declarations_;
}

bool is_utf16(std::string_view first_bytes) {
    const xmlCharEncoding kodierung = detected(first_bytes);
    return kodierung == XML_CHAR_ENCODING_UTF16LE || kodierung == XML_CHAR_ENCODING_UTF16BE;
}

// The result points into bytes or, after a conversion, into storage, so both have to outlive it.
// An empty document passes as UTF-8.
std::string_view as_utf8(std::string_view bytes, std::string& storage) {
    switch (detected(bytes)) {
        case XML_CHAR_ENCODING_NONE:
        case XML_CHAR_ENCODING_UTF8:
            return bytes.starts_with("\xEF\xBB\xBF") ? bytes.substr(3) : bytes;
        case XML_CHAR_ENCODING_UTF16LE:
        case XML_CHAR_ENCODING_UTF16BE: {
            // Determined before the byte-order mark is removed, because the bytes after it need
            // not reveal the order.
            const bool le = detected(bytes) == XML_CHAR_ENCODING_UTF16LE;
            if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) bytes.remove_prefix(2);
            const auto zeichen = codepage::decode(bytes, le ? "UTF-16LE" : "UTF-16BE");
            if (!zeichen) throw XmlError("XML-Dokument mit ungueltigem UTF-16");
            storage = text::to_utf8(*zeichen);
            return storage;
        }
        default:
            throw XmlError("XML-Dokument in einer nicht unterstuetzten Zeichenkodierung");
    }
}

}  // namespace quarvel::xml
