// The notes of the comparison of comments and watermarks (declared in annotations.hpp).
#include "quarvel/base/text.hpp"
#include "quarvel/frame/diag.hpp"
#include "quarvel/frame/i18n.hpp"
#include "quarvel/reading/annotations.hpp"

namespace quarvel::reading {

namespace fs = std::filesystem;

namespace {

// Both lengths count code points. 87 plus the three dots gives 90, so a shortened text is never
// longer than the limit.
constexpr std::size_t KUERZEN_AB = 90;
constexpr std::size_t GEKUERZT = 87;

// Cutting the decoded text avoids splitting a multi-byte character. A text of exactly 90
// characters comes back unchanged, one of 91 keeps its first 87.
std::string gekuerzt(const std::string& utf8) {
    const std::u32string t = text::from_utf8(utf8);
    if (t.size() <= KUERZEN_AB) return utf8;
    return text::to_utf8(t.substr(0, GEKUERZT)) + "...";
}

std::string verbunden(const std::vector<std::string>& texte) {
    std::string out;
    for (const auto& t : texte) out += (out.empty() ? "" : ", ") + t;
    return out;
}

}  // namespace

std::vector<std::string> compare_comments(const fs::path& old_path, const fs::path& new_path, const std::string& lang) {
    const std::vector<CommentRecord> alt = extract_comments(old_path);
    const std::vector<CommentRecord> neu = extract_comments(new_path);
    if (alt.empty() && neu.empty()) return {};
    std::vector<std::string> alt_texte, neu_texte;
    for (const auto& c : alt) alt_texte.push_back(c.text);
    for (const auto& c : neu) neu_texte.push_back(c.text);
    const auto [entfernt, hinzu] = multiset_diff(alt_texte, neu_texte);
    // Nothing left on either side means equal multisets, so the size of neu holds for both files.
    // A mere change of order also counts as unchanged.
    if (entfernt.empty() && hinzu.empty()) return {tr("note_comments_unchanged", lang, {{"n", neu.size()}})};
    std::vector<std::string> notes;
    if (!hinzu.empty()) {
        // The count includes repetitions and so equals the number of single notes that follow it.
        notes.push_back(tr("note_comments_added", lang, {{"n", hinzu.size()}}));
        for (const auto& t : hinzu) notes.push_back(tr("note_comment_new", lang, {{"t", gekuerzt(t)}}));
    }
    if (!entfernt.empty()) {
        notes.push_back(tr("note_comments_removed", lang, {{"n", entfernt.size()}}));
        for (const auto& t : entfernt) notes.push_back(tr("note_comment_removed", lang, {{"t", gekuerzt(t)}}));
    }
    return notes;
}

std::vector<std::string> compare_watermarks(const fs::path& old_path, const fs::path& new_path, const std::string& lang) {
    const std::vector<std::string> alt = extract_watermark_texts(old_path);
    const std::vector<std::string> neu = extract_watermark_texts(new_path);
    if (alt.empty() && neu.empty()) return {};
    // Each list holds distinct texts, so this acts as a plain set difference. Texts present in
    // both files are left out of the changed, removed and added notes.
    const auto [entfernt, hinzu] = multiset_diff(alt, neu);
    if (entfernt.empty() && hinzu.empty()) return {tr("note_wm_unchanged", lang, {{"t", verbunden(neu)}})};
    if (!entfernt.empty() && !hinzu.empty())
        return {tr("note_wm_changed", lang, {{"old", verbunden(entfernt)}, {"new", verbunden(hinzu)}})};
    if (!entfernt.empty()) return {tr("note_wm_removed", lang, {{"t", verbunden(entfernt)}})};
    // Only the added side can be filled here, since the cases above have returned for the others.
    return {tr("note_wm_added", lang, {{"t", verbunden(hinzu)}})};
}

std::vector<std::string> annotation_notes(const fs::path& old_path, const fs::path& new_path, const std::string& lang) {
    std::vector<std::string> notes;
    try {
        notes = compare_comments(old_path, new_path, lang);
    } catch (const std::exception&) {
        stille_ausnahme("annotations.annotation_notes:220");
    }
    // A try block of its own, so a failure in the comment notes does not cost the watermark notes.
    // Notes already in the list stay if this group fails.
    try {
        for (auto& n : compare_watermarks(old_path, new_path, lang)) notes.push_back(std::move(n));
    } catch (const std::exception&) {
        stille_ausnahme("annotations.annotation_notes:224");
    }
    return notes;
}

}  // namespace quarvel::reading
