// Comments and text watermarks of two Word documents. Both lie outside the running text, so the
// paragraph comparison never sees them, yet a comment added or dropped, or a draft watermark left
// in a final version, matters in a review. Comments are matched by their text alone, as
// multisets: a comment whose wording changed shows as one removed and one added comment.
//
// Reading never raises: a path that is no DOCX, a damaged package or a part that does not parse
// gives no comments or no watermarks. Every XML part goes through the hardened package reader.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace quarvel::reading {

// One comment of a Word document. Texts are UTF-8, every series of white space made one blank,
// trimmed.
struct CommentRecord {
    std::string author;   // w:author, empty when missing
    std::string text;     // all w:t texts of the comment joined; never empty
    // The commented wording: the texts (w:t and w:delText) between the comment's range start and
    // range end in the main document; without a closed range, the w:t text of the paragraph that
    // holds its reference; else empty.
    std::string anchor;
    std::string id;       // w:id
    // The whole text (w:t and w:delText) of the first paragraph holding the comment's range start
    // or reference, and the part of it in front of that mark; empty when there is none.
    std::string context;
    std::string before;
};

// The comments in the order of the comments part; empty for a path not ending in ".docx" (any
// letter case), a package without "word/comments.xml" and a package that cannot be read.
// Comments without text are left out.
std::vector<CommentRecord> extract_comments(const std::filesystem::path& path);

// (removed, added): the comments of the old file whose text the new file lacks (as often as it
// lacks it: the first comments with that text) and those of the new file whose text the old
// file lacks, each list in its document's order.
std::pair<std::vector<CommentRecord>, std::vector<CommentRecord>> comment_diff(const std::filesystem::path& old_path,
                                                                               const std::filesystem::path& new_path);

// The distinct texts of the VML text watermarks in the header parts of a DOCX, in the order of
// the package directory and of first appearance; empty for other paths. A package that fails
// while being read gives the texts found up to then.
std::vector<std::string> extract_watermark_texts(const std::filesystem::path& path);

// (old only, new only) of two text lists counted as multisets: each text as often as it occurs
// more often on that side, in the order of its first appearance there, repetitions together.
std::pair<std::vector<std::string>, std::vector<std::string>> multiset_diff(const std::vector<std::string>& alt,
                                                                            const std::vector<std::string>& neu);

// The notes for the user in the language lang: for comments a count of unchanged comments, or
// the added texts and then the removed ones (a text longer than 90 characters is cut to 87 and
// "..."); for watermarks unchanged, changed, removed or added. No notes when neither file has
// any. These may raise on failures of the translation table; annotation_notes never raises.
std::vector<std::string> compare_comments(const std::filesystem::path& old_path, const std::filesystem::path& new_path,
                                          const std::string& lang = "de");
std::vector<std::string> compare_watermarks(const std::filesystem::path& old_path, const std::filesystem::path& new_path,
                                            const std::string& lang = "de");
// The comment notes followed by the watermark notes; a group that fails is logged and left out.
std::vector<std::string> annotation_notes(const std::filesystem::path& old_path, const std::filesystem::path& new_path,
                                          const std::string& lang = "de");

}  // namespace quarvel::reading
