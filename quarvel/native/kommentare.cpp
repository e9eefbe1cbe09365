/*
 * Compares the comments of two document versions, writes the differences into a Word package and
 * later reads its comments back out. The annotation pass flags each removed comment on the
 * paragraph that best matches its old place, marks added ones inside the comments part, and
 * returns notes for the reader. It shares one state object per pass, so ids and the part itself
 * stay consistent until everything is written at the end, followed by registration and the
 * extension parts. The collecting pass recognises states by the same translated markers the
 * annotation pass wrote, so both must use the same language. It also strips the comment marks from
 * the tree it is given.
 */
#include "quarvel/native/kommentare.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <set>

#include "quarvel/base/text.hpp"
#include "quarvel/base/wml.hpp"
#include "quarvel/engine/blockmatcher.hpp"
#include "quarvel/frame/diag.hpp"
#include "quarvel/frame/i18n.hpp"
#include "quarvel/native/aufnahme.hpp"
#include "quarvel/native/wbaum.hpp"
#include "quarvel/reading/annotations.hpp"
#include "quarvel/reading/paketsicherheit.hpp"

namespace quarvel::native {

namespace fs = std::filesystem;
using xml::Node;

namespace {

constexpr std::string_view W14 = "http://schemas.microsoft.com/office/word/2010/wordml";
constexpr std::string_view W15 = "http://schemas.microsoft.com/office/word/2012/wordml";
constexpr std::string_view W16CID = "http://schemas.microsoft.com/office/word/2016/wordml/cid";
constexpr std::string_view KOMMENTAR_TYP =
    "application/vnd.openxmlformats-officedocument.wordprocessingml.comments+xml";
constexpr std::string_view KOMMENTAR_BEZIEHUNG =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/comments";
// Lowest score at which a paragraph is accepted on its similarity alone; a paragraph that contains
// the anchor text may still be taken below it.
constexpr double MINDESTAEHNLICHKEIT = 0.6;

// Collapses every run of blanks to one space and drops those at the ends, so that "a  b " and "a
// b" compare equal. Texts must pass through here on both sides of a comparison.
std::u32string zusammengefasst(std::u32string_view s) { return text::join(text::split(s), U" "); }
std::u32string zusammengefasst(std::string_view s) { return zusammengefasst(text::from_utf8(s)); }

// All w:t and w:delText text below n, joined.
std::string wortlaut(const Node& n) {
    // Deleted text counts too, so a paragraph whose words are now all marked as deleted can still
    // be found as the place of a removed comment.
    std::string aus;
    for (const Node& t : wml::suche(n, [](const Node& k) { return wml::ist(k, "t") || wml::ist(k, "delText"); }))
        aus += t.text();
    return aus;
}

// The marker of a translation key with an empty text: "[Deleted comment]".
std::string blanker_vermerk(std::string_view key, std::string_view lang) {
    // The placeholder is erased by hand as well, in case it is still in the translated text. The
    // result serves as a prefix both for writing a marker and for recognising it, so the two uses
    // must keep sharing this function.
    std::string s = tr(key, lang, {{"t", std::string()}});
    for (std::size_t pos; (pos = s.find("{t}")) != std::string::npos;) s.erase(pos, 3);
    return text::to_utf8(text::strip(text::from_utf8(s)));
}

// Cuts by UTF-32 characters, so a shortened text never ends inside a UTF-8 sequence. A text
// shorter than n comes back whole.
std::u32string vorne(const std::u32string& s, std::size_t n) { return s.substr(0, std::min(n, s.size())); }

// Lower-cased and as a set: case is ignored and a word that occurs several times counts once.
std::set<std::u32string> woerter(const std::u32string& s) {
    std::set<std::u32string> aus;
    for (std::u32string& w : text::split(text::lower(s))) aus.insert(std::move(w));
    return aus;
}

// The similarity of the comment's former paragraph text to a paragraph text (0 when the two
// share too few words or cannot reach half), with a bonus for the exact words at the mark.
double punkte(const std::u32string& ctx, const std::set<std::u32string>& ctx_woerter, const std::u32string& absatz,
              const std::u32string& hinweis) {
    if (absatz.empty()) return 0.0;
    const std::set<std::u32string> a = woerter(absatz);
    const auto gemeinsam = std::count_if(ctx_woerter.begin(), ctx_woerter.end(),
                                         [&](const std::u32string& w) { return a.count(w) > 0; });
    // A word test that spares unrelated paragraphs the character comparison: with 10 different
    // context words, at least 4 must occur in the paragraph.
    if (static_cast<double>(gemeinsam) < 0.4 * static_cast<double>(ctx_woerter.size())) return 0.0;
    const engine::BlockMatcher<char32_t> m(ctx, absatz, false);
    if (m.multiset_bound() < 0.5) return 0.0;
    double p = m.ratio();
    // The bonus separates paragraphs of nearly equal wording and can lift a score over the
    // threshold: a ratio of 0.55 becomes 0.65 and passes 0.6. A score can therefore exceed 1.
    if (!hinweis.empty() && absatz.find(hinweis) != std::u32string::npos) p += 0.1;
    return p;
}

// The paragraph a removed comment stood on, found among the body's paragraph texts; none
// (npos) when it has no place.
std::size_t absatz_finden(const std::vector<std::u32string>& texte, const reading::CommentRecord& c) {
    constexpr std::size_t KEINER = std::u32string::npos;
    // A comment without anchor text is searched for by its own text instead.
    const std::u32string a = zusammengefasst(c.anchor.empty() ? c.text : c.anchor);
    const std::u32string ctx = zusammengefasst(c.context), vor = zusammengefasst(c.before);
    std::vector<std::size_t> kandidaten;
    // Candidates are paragraphs containing the first 60 characters of the anchor; only if there
    // are none is the search repeated with 30, which still finds a paragraph where a long anchor
    // changed towards its end.
    for (const std::size_t n : {std::size_t{60}, std::size_t{30}}) {
        const std::u32string schluessel = vorne(a, n);
        if (schluessel.empty()) break;
        for (std::size_t i = 0; i < texte.size(); ++i)
            if (texte[i].find(schluessel) != std::u32string::npos) kandidaten.push_back(i);
        if (!kandidaten.empty()) break;
    }
    // Without the former paragraph text nothing can be scored, so the first candidate in document
    // order wins.
    if (ctx.empty()) {
        if (kandidaten.empty()) return KEINER;
        return kandidaten.front();
    }
    const std::set<std::u32string> ctx_woerter = woerter(ctx);
    // The last 40 characters before the mark joined with the anchor. It stays empty when nothing
    // preceded the mark, and then no bonus is given.
    const std::u32string hinweis = vor.empty() ? std::u32string() : vor.substr(vor.size() - std::min<std::size_t>(40, vor.size())) + a;
    std::size_t bester = KEINER;
    double bestwert = 0.0;
    // The strict comparison keeps the earliest paragraph on a tie and never picks one that scores
    // 0.
    for (const std::size_t i : kandidaten)
        if (const double p = punkte(ctx, ctx_woerter, texte[i], hinweis); p > bestwert) bester = i, bestwert = p;
    // With no convincing candidate, every paragraph is scored by context alone. This finds a
    // paragraph in which the anchor words themselves were rewritten, but it replaces the candidate
    // only if it reaches the threshold and scores higher.
    if (bester == KEINER || bestwert < MINDESTAEHNLICHKEIT) {
        std::size_t global = KEINER;
        double globalwert = 0.0;
        for (std::size_t i = 0; i < texte.size(); ++i)
            if (const double p = punkte(ctx, ctx_woerter, texte[i], hinweis); p > globalwert) global = i, globalwert = p;
        if (global != KEINER && globalwert >= MINDESTAEHNLICHKEIT && globalwert > bestwert)
            bester = global, bestwert = globalwert;
    }
    // A candidate is accepted even with a weak score, because it does contain the anchor: one at
    // 0.45 is returned if no other paragraph reaches 0.6. If all candidates scored 0, the first of
    // them is used.
    const bool ist_kandidat = std::find(kandidaten.begin(), kandidaten.end(), bester) != kandidaten.end();
    if (bester != KEINER && (bestwert >= MINDESTAEHNLICHKEIT || ist_kandidat)) return bester;
    return kandidaten.empty() ? KEINER : kandidaten.front();
}

// "HM" for "Hans Müller": the first letters of the first two words that begin with a letter.
std::string initialen(std::string_view autor) {
    std::u32string aus;
    const std::vector<std::u32string> w = text::split(text::from_utf8(autor));
    // Only the first two words are looked at, and one that starts with a digit or sign adds
    // nothing: "1 Anna Berg" gives "A". With no letter at all the fixed initials are returned.
    for (std::size_t i = 0; i < w.size() && i < 2; ++i)
        if (text::is_alpha(w[i].front())) aus += w[i].front();
    return aus.empty() ? "SV" : text::to_utf8(text::upper(aus));
}

// Reads a decimal comment id with an optional minus; anything else counts as 0 and so does not
// affect the highest id. The limit of 18 digits keeps the conversion within the range of long
// long, so it cannot throw.
long long kommentar_nummer(const std::string& id) {
    std::string_view s = id;
    const bool minus = s.starts_with("-");
    if (minus) s.remove_prefix(1);
    if (s.empty() || s.size() > 18 || !std::all_of(s.begin(), s.end(), [](char ch) { return ch >= '0' && ch <= '9'; }))
        return 0;
    const long long n = std::stoll(std::string(s));
    return minus ? -n : n;
}

// The state of one annotation pass over the comments part.
struct Durchgang {
    Baukontext& ctx;
    // Held by reference, like the context: the document must outlive the pass, and the caller
    // writes it to disk.
    xml::Document& teil;
    // Name used for a comment whose own author is empty.
    std::string author;
    // Highest comment id seen so far. It starts at 0, so new ids are positive even if the part
    // holds only negative ones.
    long long hoechste_id = 0;
    // Decides whether the part is written at all; any step that alters it has to set this.
    bool geaendert = false;
    // Paragraph ids already used in the body and the comments part, in upper case, against which
    // new ones are drawn.
    std::set<std::string> kennungen;
    // Paragraph id and author name of each comment that received ids, for the extension parts.
    std::vector<std::pair<std::string, std::string>> neue;

    // Appends a comment holding the message, its range the whole paragraph.
    void hinzufuegen(const Node& absatz, const std::string& autor, const std::string& nachricht) {
        // One id links the range start, range end, reference and comment: if the highest was 7,
        // all four carry 8.
        const std::string id = std::to_string(++hoechste_id);
        geaendert = true;
        const Node start = neues_element(absatz, "commentRangeStart");
        wattr(start, "id", id);
        // The paragraph properties must remain the first child of a paragraph, so the start mark
        // goes directly behind them, or else to the very front. In a paragraph that was empty, the
        // new mark is itself the first child and needs no move.
        if (const Node ppr = wml::kind(absatz, "pPr"))
            start.move_after(ppr);
        else if (const Node erstes = absatz.first_child(); erstes && !(erstes == start))
            start.move_before(erstes);
        // Appended after the existing content, so that the range covers it; the run with the
        // reference then follows the end of the range.
        wattr(neues_element(absatz, "commentRangeEnd"), "id", id);
        wattr(neues_element(neues_element(absatz, "r"), "commentReference"), "id", id);

        const Node croot = teil.root();
        const Node kommentar = neues_element(croot, "comment");
        const std::string name = !autor.empty() ? autor : !author.empty() ? author : std::string("Semvora");
        wattr(kommentar, "id", id);
        wattr(kommentar, "author", name);
        wattr(kommentar, "date", ctx.datum);
        wattr(kommentar, "initials", initialen(autor));
        Node p = neues_element(kommentar, "p");
        try {
            const std::string para = neue_absatzkennung(kennungen);
            p.set_attr("paraId", para, W14);
            p.set_attr("textId", neue_absatzkennung(kennungen), W14);
            // Recorded only after both ids were set, so a comment that could not take them gets no
            // entry in the extension parts.
            neue.emplace_back(para, name);
        } catch (const xml::XmlError&) {
            // A comments part without the Word 2010 namespace takes comments without ids.
            erwartetes_fehlschlagen("native_docx._inject_comment_annotations:kennung");
        }
        Node t = neues_element(neues_element(p, "r"), "t");
        bewahren(t);
        t.set_text(nachricht);
    }
};

// Declares the w14 prefix because new comments carry paragraph ids in that namespace; mc:Ignorable
// lets a reader that does not know it skip those attributes.
xml::Document neuer_kommentarteil() {
    return xml::parse(
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
        "<w:comments xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
        "xmlns:w14=\"http://schemas.microsoft.com/office/word/2010/wordml\" "
        "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" mc:Ignorable=\"w14\"/>");
}

// Ids are hexadecimal, so they are folded to upper case: "1a2b3c4d" and "1A2B3C4D" must count as
// the same id.
void kennungen_sammeln(const Node& root, std::set<std::string>& aus) {
    for (const Node& p : wml::alle(root, "p"))
        for (const char* name : {"paraId", "textId"})
            if (auto v = p.attr(name, W14)) aus.insert(text::to_utf8(text::upper(text::from_utf8(*v))));
}

// Runs a step on an extension part when the package has it, writing it back afterwards.
template <class F>
void erweiterung(const fs::path& datei, std::string_view ort, F&& schritt) {
    // A missing extension part is not created. If reading or the step fails, the part is not
    // written back and the failure does not reach the caller, since the comments work without
    // these entries.
    if (!fs::is_regular_file(datei)) return;
    try {
        xml::Document doc = reading::xml_lesen(datei);
        schritt(doc.root());
        teil_schreiben(doc, datei);
    } catch (const std::exception&) {
        stille_ausnahme(ort);
    }
}

// Looks at the direct children of the root only, which is where the extension parts keep their
// entries.
std::set<std::string> attributwerte(const Node& root, std::string_view name, std::string_view ns) {
    std::set<std::string> aus;
    for (const Node& k : root.children())
        if (auto v = k.attr(name, ns)) aus.insert(*v);
    return aus;
}

}  // namespace

std::vector<engine::KommentarBefund> anmerkungen_vergleichen(const fs::path& alt_pfad, const fs::path& neu_pfad) {
    try {
        const std::vector<reading::CommentRecord> alt = reading::extract_comments(alt_pfad);
        const std::vector<reading::CommentRecord> neu = reading::extract_comments(neu_pfad);
        std::vector<engine::KommentarBefund> neue, entfallene, gleiche;
        // Counts how many comments of each text are still unmatched. Comments are paired by text
        // alone, so a changed author or anchor does not make one new. With "ok" twice in the old
        // version and three times in the new, two are unchanged and the third is new.
        std::map<std::string, long> vorrat;
        for (const auto& c : alt) ++vorrat[c.text];
        for (const auto& c : neu) {
            long& n = vorrat[c.text];
            (n > 0 ? gleiche : neue).push_back({n > 0 ? "unveraendert" : "neu", c.author, c.text, c.anchor});
            if (n > 0) --n;
        }
        // The same count in the other direction: old comments use up the new ones of equal text,
        // and those left over were removed.
        vorrat.clear();
        for (const auto& c : neu) ++vorrat[c.text];
        for (const auto& c : alt) {
            long& n = vorrat[c.text];
            if (n > 0)
                --n;
            else
                entfallene.push_back({"entfallen", c.author, c.text, c.anchor});
        }
        // The result lists new comments first, then removed ones, then unchanged ones.
        for (auto* gruppe : {&entfallene, &gleiche})
            for (auto& b : *gruppe) neue.push_back(std::move(b));
        return neue;
    } catch (const std::exception&) {
        // A failure to read either version yields an empty list, which the caller cannot tell from
        // two versions without comments.
        stille_ausnahme("native_docx.anmerkungen_vergleichen");
    }
    return {};
}

void kommentar_als_neu_kennzeichnen(const Node& croot, std::string_view cid, std::string_view vermerk) {
    if (vermerk.empty()) return;
    Node kommentar;
    for (const Node& k : wml::kinder(croot, "comment"))
        if (wml::attr(k, "id") == std::string(cid)) {
            kommentar = k;
            break;
        }
    // The marker goes into the comment's first paragraph. An unknown id or a comment without a
    // paragraph leaves the part as it was.
    const Node p = kommentar ? wml::kind(kommentar, "p") : Node();
    if (!p) return;
    std::string vorhanden;
    for (const Node& t : wml::alle(p, "t")) vorhanden += t.text();
    // A marker already in place ends the call, so repeating it does not stack markers.
    if (text::to_utf8(text::lstrip(text::from_utf8(vorhanden))).starts_with(vermerk)) return;
    // The insertion point lies behind the paragraph properties and the run with the annotation
    // mark. It must be found before the new run is appended, or the search could return that run
    // itself.
    Node vor;
    for (const Node& k : p.children()) {
        if (wml::ist(k, "pPr") || (wml::ist(k, "r") && wml::kind(k, "annotationRef"))) continue;
        vor = k;
        break;
    }
    const Node lauf = neues_element(p, "r");
    neues_element(neues_element(lauf, "rPr"), "b");
    Node t = neues_element(lauf, "t");
    bewahren(t);
    t.set_text(std::string(vermerk) + " ");
    // Without an insertion point the run stays where it was appended, at the end of the paragraph.
    if (vor) lauf.move_before(vor);
}

std::vector<std::string> inject_comment_annotations(Baukontext& ctx, const Node& root, const fs::path& workdir,
                                                    const fs::path& old_path, const fs::path& new_path,
                                                    std::string_view author) {
    const auto [entfernte, hinzugekommene] = reading::comment_diff(old_path, new_path);
    if (entfernte.empty() && hinzugekommene.empty()) return {};

    // Two lists with the same index: the position found in the texts selects the element to
    // annotate. The texts are read before any mark is inserted.
    std::vector<Node> absaetze;
    std::vector<std::u32string> texte;
    for (const Node& p : paragraph_elements(root)) {
        absaetze.push_back(p);
        texte.push_back(zusammengefasst(wortlaut(p)));
    }

    const fs::path datei = workdir / "word" / "comments.xml";
    // Remembered now because writing the part creates the file, and only a newly created part has
    // to be registered.
    const bool vorhanden = fs::is_regular_file(datei);
    xml::Document teil = vorhanden ? reading::xml_lesen(datei) : neuer_kommentarteil();
    Durchgang d{ctx, teil, std::string(author)};
    for (const Node& k : wml::kinder(teil.root(), "comment"))
        if (auto id = wml::attr(k, "id")) d.hoechste_id = std::max(d.hoechste_id, kommentar_nummer(*id));
    // Body and comments part are both collected, so that a new paragraph id is checked against the
    // two together.
    kennungen_sammeln(root, d.kennungen);
    kennungen_sammeln(teil.root(), d.kennungen);

    // The notes name every added and every removed comment under a heading, added before
    // removed, as the comparison's own comment notes do; a removed comment that found its
    // paragraph is also flagged there in the document.
    std::vector<std::string> neu_hinweise, entfernt_hinweise;
    for (const reading::CommentRecord& c : entfernte) {
        std::u32string t = text::from_utf8(c.text);
        // A text over 400 characters is cut to 397 plus three dots, which makes exactly 400. The
        // note for the list takes only the first 90.
        if (t.size() > 400) t = t.substr(0, 397) + U"...";
        entfernt_hinweise.push_back(tr("note_comment_removed", ctx.lang, {{"t", text::to_utf8(vorne(t, 90))}}));
        // A comment without a place is still named in the notes; it merely gets no flag in the
        // document.
        const std::size_t i = absatz_finden(texte, c);
        if (i == std::u32string::npos) continue;
        d.hinzufuegen(absaetze[i], c.author, tr("cmt_removed_note", ctx.lang, {{"t", text::to_utf8(t)}}));
    }

    const std::string neu_vermerk = blanker_vermerk("cmt_added_note", ctx.lang);
    std::vector<std::string> kurz;
    for (const reading::CommentRecord& c : hinzugekommene) {
        kurz.push_back(text::to_utf8(vorne(text::from_utf8(c.text), 90)));
        // Marking needs the comment in the package's existing part. Without that part or without
        // an id it appears in the notes only.
        if (!vorhanden || c.id.empty()) continue;
        try {
            kommentar_als_neu_kennzeichnen(teil.root(), c.id, neu_vermerk);
            d.geaendert = true;
        } catch (const std::exception&) {
            // A comment that cannot be marked does not stop the others.
            stille_ausnahme("native_docx._inject_comment_annotations:neu");
        }
    }
    if (!kurz.empty()) neu_hinweise.push_back(tr("note_comments_added", ctx.lang, {{"n", static_cast<long>(kurz.size())}}));
    // Up to five new comments are listed one by one under the heading; from six on, a second note
    // with the number replaces the list.
    if (kurz.size() > 5)
        neu_hinweise.push_back(tr("note_comments_new_count", ctx.lang, {{"n", static_cast<long>(kurz.size())}}));
    else
        for (const std::string& t : kurz) neu_hinweise.push_back(tr("note_comment_new", ctx.lang, {{"t", t}}));
    if (!entfernt_hinweise.empty())
        neu_hinweise.push_back(
            tr("note_comments_removed", ctx.lang, {{"n", static_cast<long>(entfernt_hinweise.size())}}));

    if (d.geaendert) {
        // The part is written before it is registered, so a failed write leaves no relationship
        // pointing to a file that does not exist.
        teil_schreiben(teil, datei);
        if (!vorhanden) register_comments_part(workdir);
        kommentarerweiterungen_ergaenzen(workdir, d.neue);
    }
    // The single removals come last so that they stand directly below their heading, which was
    // added just before.
    for (std::string& h : entfernt_hinweise) neu_hinweise.push_back(std::move(h));
    return neu_hinweise;
}

std::vector<KommentarAnker> kommentar_anker_sammeln(const Node& root, const fs::path& workdir,
                                                    const fs::path& old_path, const fs::path& new_path,
                                                    std::string_view lang) {
    const fs::path datei = workdir / "word" / "comments.xml";
    if (!fs::is_regular_file(datei)) return {};
    std::map<std::string, std::pair<std::string, std::u32string>> kommentare;
    try {
        const xml::Document teil = reading::xml_lesen(datei);
        // With duplicate ids the first comment is kept, because emplace does not overwrite.
        for (const Node& k : wml::kinder(teil.root(), "comment"))
            if (auto id = wml::attr(k, "id"))
                kommentare.emplace(*id, std::pair{wml::attr(k, "author").value_or(""), zusammengefasst(wortlaut(k))});
    } catch (const std::exception&) {
        stille_ausnahme("native_docx._kommentar_anker_sammeln:lesen");
        return {};
    }
    if (kommentare.empty()) return {};
    // Texts of the added comments, needed to recognise a new comment that carries no marker. If
    // the comparison fails, the markers alone decide.
    std::set<std::u32string> neue_texte;
    try {
        for (const reading::CommentRecord& c : reading::comment_diff(old_path, new_path).second)
            neue_texte.insert(zusammengefasst(c.text));
    } catch (const std::exception&) {
        stille_ausnahme("native_docx._kommentar_anker_sammeln:abgleich");
        neue_texte.clear();
    }
    const std::u32string gestrichen = text::from_utf8(blanker_vermerk("cmt_removed_note", lang));
    const std::u32string neu = text::from_utf8(blanker_vermerk("cmt_added_note", lang));
    auto ohne_vermerk = [](const std::u32string& t, const std::u32string& vermerk) -> std::optional<std::u32string> {
        // An empty marker would be a prefix of every text and must therefore count as not found.
        if (vermerk.empty() || !t.starts_with(vermerk)) return std::nullopt;
        return text::strip(t.substr(vermerk.size()));
    };

    std::vector<KommentarAnker> aus;
    for (const Node& ref : wml::alle(root, "commentReference")) {
        const auto id = wml::attr(ref, "id");
        const auto k = id ? kommentare.find(*id) : kommentare.end();
        // A reference to an unknown comment is skipped and its run stays in the document.
        if (k == kommentare.end()) continue;
        const Node lauf = ref.parent();
        const Node halter = lauf ? lauf.parent() : Node();
        if (!halter) continue;
        KommentarAnker e;
        e.autor = k->second.first;
        std::u32string t = k->second.second;
        // The marker is cut from the text once it has set the state. An unmarked comment is new if
        // its collapsed text is among the added ones, otherwise unchanged.
        if (auto rest = ohne_vermerk(t, gestrichen)) {
            e.zustand = printing::GESTRICHEN, t = *rest;
        } else if (auto rest2 = ohne_vermerk(t, neu)) {
            e.zustand = printing::NEU, t = *rest2;
        } else {
            e.zustand = neue_texte.count(t) ? printing::NEU : printing::UNVERAENDERT;
        }
        e.text = text::to_utf8(t);
        // The anchor is the text of the run's parent up to this reference, not the marked range:
        // in "The price is 5" with the reference after "price", it is "The price". References are
        // included in the search so that the loop can stop at this one.
        for (const Node& n : wml::suche(halter, [](const Node& x) {
                 return wml::ist(x, "t") || wml::ist(x, "delText") || wml::ist(x, "commentReference");
             })) {
            if (n == ref) break;
            if (!wml::ist(n, "commentReference")) e.anker += n.text();
        }
        // If only blanks precede the reference, the whole text of the parent serves as anchor.
        if (text::strip(text::from_utf8(e.anker)).empty()) e.anker = wortlaut(halter);
        aus.push_back(std::move(e));
        try {
            // The run is removed entirely when it holds nothing but its properties and the
            // reference; if it has other content, only the reference goes, so no text is lost.
            bool mehr = false;
            for (const Node& x : lauf.children())
                if (!(x == ref) && !wml::ist(x, "rPr")) mehr = true;
            (mehr ? ref : lauf).remove();
        } catch (const std::exception&) {
            stille_ausnahme("native_docx._entferne_anmerkungsmarke");
        }
    }
    // Range marks are removed whether or not their comment had a usable reference.
    for (const Node& m : wml::suche(root, [](const Node& x) {
             return wml::ist(x, "commentRangeStart") || wml::ist(x, "commentRangeEnd");
         }))
        m.remove();
    return aus;
}

void kommentarerweiterungen_ergaenzen(const fs::path& workdir, const std::vector<std::pair<std::string, std::string>>& neue) {
    if (neue.empty()) return;
    const fs::path word = workdir / "word";
    erweiterung(word / "commentsExtended.xml", "native_docx._kommentarerweiterungen_ergaenzen:3453", [&](Node r) {
        std::set<std::string> da = attributwerte(r, "paraId", W15);
        for (const auto& [id, autor] : neue) {
            // Inserting into the set tests and records in one step, so an id already in the part
            // or repeated in the list gets no second entry.
            if (!da.insert(id).second) continue;
            Node e = r.append_element(W15, "commentEx");
            e.set_attr("paraId", id, W15);
            // "0" marks the comment as not resolved.
            e.set_attr("done", "0", W15);
        }
    });
    erweiterung(word / "commentsIds.xml", "native_docx._kommentarerweiterungen_ergaenzen:3471", [&](Node r) {
        std::set<std::string> da = attributwerte(r, "paraId", W16CID);
        // The durable ids already in use, kept apart from the paragraph ids because the two are
        // separate numberings.
        std::set<std::string> dauerhaft = attributwerte(r, "durableId", W16CID);
        for (const auto& [id, autor] : neue) {
            if (!da.insert(id).second) continue;
            Node e = r.append_element(W16CID, "commentId");
            e.set_attr("paraId", id, W16CID);
            e.set_attr("durableId", neue_absatzkennung(dauerhaft), W16CID);
        }
    });
    erweiterung(word / "people.xml", "native_docx._kommentarerweiterungen_ergaenzen:3490", [&](Node r) {
        std::set<std::string> da = attributwerte(r, "author", W15);
        for (const auto& [id, autor] : neue) {
            // The key here is the author, not the paragraph id: three comments by one author add a
            // single person, and an author already listed adds none.
            if (autor.empty() || !da.insert(autor).second) continue;
            Node person = r.append_element(W15, "person");
            person.set_attr("author", autor, W15);
            Node info = person.append_element(W15, "presenceInfo");
            info.set_attr("providerId", "None", W15);
            info.set_attr("userId", autor, W15);
        }
    });
}

// Makes a new comments part known to the package, which takes both a content type and a
// relationship from the main document. Existing entries are kept, so a repeated call adds nothing.
void register_comments_part(const fs::path& workdir) {
    const fs::path typen = workdir / "[Content_Types].xml";
    if (fs::is_regular_file(typen)) {
        xml::Document doc = reading::xml_lesen(typen);
        bool da = false;
        for (const Node& k : doc.root().children())
            if (k.attr("PartName") == std::string("/word/comments.xml")) da = true;
        if (!da) {
            // Created in the root's own namespace, so that it is of the same kind as the entries
            // beside it.
            Node o = doc.root().append_element(doc.root().ns(), "Override");
            o.set_attr("PartName", "/word/comments.xml");
            o.set_attr("ContentType", KOMMENTAR_TYP);
            teil_schreiben(doc, typen);
        }
    }
    const fs::path rels = workdir / "word" / "_rels" / "document.xml.rels";
    if (fs::is_regular_file(rels)) {
        xml::Document doc = reading::xml_lesen(rels);
        long long hoechste = 0;
        bool da = false;
        for (const Node& k : doc.root().children()) {
            const std::string id = k.attr("Id").value_or("");
            // Only ids of the form "rId" plus digits matter for the next number, since any other
            // form cannot equal it. The length limit allows at most 16 digits, which fit into long
            // long.
            if (id.size() > 3 && id.size() < 20 && id.starts_with("rId") &&
                std::all_of(id.begin() + 3, id.end(), [](char ch) { return ch >= '0' && ch <= '9'; }))
                hoechste = std::max(hoechste, std::stoll(id.substr(3)));
            if (k.attr("Target") == std::string("comments.xml")) da = true;
        }
        if (!da) {
            Node r = doc.root().append_element(doc.root().ns(), "Relationship");
            // One above the highest number, gaps left unused: rId1 and rId7 lead to rId8.
            r.set_attr("Id", "rId" + std::to_string(hoechste + 1));
            r.set_attr("Type", KOMMENTAR_BEZIEHUNG);
            r.set_attr("Target", "comments.xml");
            teil_schreiben(doc, rels);
        }
    }
}

}  // namespace quarvel::native
