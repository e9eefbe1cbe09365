/*
 * Turns bytes of a named encoding into UTF-32 text with ICU, and guesses the encoding of
 * unlabelled bytes. The three decoding functions share convert, which walks the input and hands
 * each invalid sequence to a callback; they differ only in what that callback does: give up, mark
 * or drop, or ask a fallback. An encoding ICU cannot open makes all three throw
 * std::invalid_argument, so callers with a doubtful name ask is_known first.
 */
#include "quarvel/base/codepage.hpp"

#include <unicode/ucnv.h>
#include <unicode/ucsdet.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <stdexcept>

namespace quarvel::codepage {

namespace {

struct CloseConverter {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using Converter = std::unique_ptr<UConverter, CloseConverter>;

Converter open_converter(std::string_view encoding) {
    UErrorCode status = U_ZERO_ERROR;
    // The view need not end in a null character, which ICU expects, hence the copy.
    Converter converter(ucnv_open(std::string(encoding).c_str(), &status));
    if (U_FAILURE(status) || !converter) return nullptr;
    // By default ICU replaces invalid input silently. With the stop callback it returns an error
    // instead, on which the handling in convert depends.
    ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    return converter;
}

// The single-byte Windows code pages, whose undefined bytes ICU maps to C1 controls.
bool has_undefined_c1(std::string_view encoding) {
    const std::string name(encoding);
    if (name == "windows-874") return true;
    // Accepts exactly windows-1250 to windows-1258.
    return name.size() == 12 && name.rfind("windows-125", 0) == 0 && name[11] >= '0' && name[11] <= '8';
}

constexpr char32_t REPLACEMENT = 0xFFFD;

// Converts the whole input; on each invalid sequence calls on_invalid(bytes) with its bytes,
// which returns false to stop. Returns false when stopped.
template <class OnInvalid>
bool convert(std::string_view bytes, std::string_view encoding, std::u32string& out, OnInvalid on_invalid) {
    Converter converter = open_converter(encoding);
    if (!converter) throw std::invalid_argument("unknown encoding: " + std::string(encoding));
    const bool c1_undefined = has_undefined_c1(encoding);
    const char* source = bytes.data();
    const char* const source_end = bytes.data() + bytes.size();
    UChar buffer[4096];
    std::u16string units;
    auto take_units = [&](bool final_chunk) {
        std::size_t i = 0;
        while (i < units.size()) {
            // The buffer may end between the two halves of a surrogate pair. The first half then
            // stays in units until the next chunk brings the second.
            if (U16_IS_LEAD(units[i]) && i + 1 >= units.size() && !final_chunk) break;
            UChar32 c;
            U16_NEXT(units.data(), i, units.size(), c);
            if (U_IS_SURROGATE(c)) c = REPLACEMENT;
            // In windows-1252 the byte 0x81 is undefined and arrives as U+0081 without an ICU
            // error. Code point and byte have the same value, so the byte can be rebuilt and
            // reported as invalid.
            if (c1_undefined && c >= 0x80 && c <= 0x9F) {
                const char byte = static_cast<char>(c);
                if (!on_invalid(std::string_view(&byte, 1))) return false;
                continue;
            }
            out.push_back(static_cast<char32_t>(c));
        }
        units.erase(0, i);
        return true;
    };
    for (;;) {
        UChar* target = buffer;
        UErrorCode status = U_ZERO_ERROR;
        ucnv_toUnicode(converter.get(), &target, buffer + std::size(buffer), &source, source_end, nullptr, true, &status);
        units.append(reinterpret_cast<const char16_t*>(buffer), static_cast<std::size_t>(target - buffer));
        // The text before an invalid sequence must be in out before on_invalid runs, because the
        // callbacks append at its end.
        if (!take_units(false)) return false;
        // A full buffer is no failure: source has moved on, and the next round continues there.
        if (status == U_BUFFER_OVERFLOW_ERROR) continue;
        if (U_FAILURE(status)) {
            char invalid[32];
            int8_t length = sizeof invalid;
            UErrorCode ignored = U_ZERO_ERROR;
            ucnv_getInvalidChars(converter.get(), invalid, &length, &ignored);
            // An empty view tells the callback that the bytes are not known.
            if (U_FAILURE(ignored)) length = 0;
            if (!on_invalid(std::string_view(invalid, static_cast<std::size_t>(length)))) return false;
            if (source < source_end) continue;
        }
        break;
    }
    return take_units(true);
}

}  // namespace

bool is_known(std::string_view encoding) { return open_converter(encoding) != nullptr; }

std::optional<std::string> windows_codepage(int number) {
    // The order decides: for 850 "windows-850" is tried first, then "ibm-850".
    for (std::string name : {"windows-" + std::to_string(number), "ibm-" + std::to_string(number)}) {
        if (is_known(name)) return name;
    }
    return std::nullopt;
}

// The first invalid sequence ends the conversion, and the text read so far is discarded.
std::optional<std::u32string> decode(std::string_view bytes, std::string_view encoding) {
    std::u32string out;
    if (!convert(bytes, encoding, out, [](std::string_view) { return false; })) return std::nullopt;
    return out;
}

std::u32string decode_lenient(std::string_view bytes, std::string_view encoding, bool drop_invalid) {
    std::u32string out;
    convert(bytes, encoding, out, [&](std::string_view) {
        if (!drop_invalid) out.push_back(REPLACEMENT);
        return true;
    });
    return out;
}

std::u32string decode_with_fallback(std::string_view bytes, std::string_view encoding,
                                    const std::function<std::u32string(std::string_view)>& fallback,
                                    std::vector<Ersetzung>& ersetzt) {
    std::u32string out;
    convert(bytes, encoding, out, [&](std::string_view invalid) {
        const std::u32string gelesen = invalid.empty() ? std::u32string(1, REPLACEMENT) : fallback(invalid);
        // Noted before appending, so that the size of out is still the start of the replacement:
        // after five characters, a two-character reading is recorded as 5 and 2. Entries are added
        // to ersetzt without clearing it.
        ersetzt.push_back({out.size(), gelesen.size()});
        out += gelesen;
        return true;
    });
    return out;
}

std::vector<Erkennung> detect(std::string_view bytes) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UCharsetDetector, decltype(&ucsdet_close)> detector(ucsdet_open(&status), &ucsdet_close);
    if (U_FAILURE(status) || !detector) return {};
    // ICU takes a 32-bit length, so only the first INT32_MAX bytes of a larger input are examined.
    ucsdet_setText(detector.get(), bytes.data(), static_cast<int32_t>(std::min<std::size_t>(bytes.size(), INT32_MAX)),
                   &status);
    int32_t anzahl = 0;
    const UCharsetMatch** treffer = ucsdet_detectAll(detector.get(), &anzahl, &status);
    std::vector<Erkennung> out;
    for (int32_t i = 0; U_SUCCESS(status) && i < anzahl; ++i) {
        UErrorCode s = U_ZERO_ERROR;
        const char* name = ucsdet_getName(treffer[i], &s);
        const char* sprache = ucsdet_getLanguage(treffer[i], &s);
        const int32_t sicherheit = ucsdet_getConfidence(treffer[i], &s);
        // A match whose details cannot be queried is skipped, and the others are kept.
        if (U_SUCCESS(s) && name) out.push_back({name, sprache ? sprache : "", sicherheit});
    }
    return out;
}

}  // namespace quarvel::codepage
