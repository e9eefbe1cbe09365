/*
 * Turns both versions into parallel lists of tokens and comparison keys, aligns the keys, and
 * writes the resulting opcodes out as one tagged stream. The opcodes index keys and tokens alike,
 * so the two lists of a side must stay the same length. Two pieces of state run through the
 * lambdas: the count of revised tokens consumed, which decides when a paragraph mark is due, and
 * the last original boundary already separated. Original paragraph ends never produce an unchanged
 * mark.
 */
#include "quarvel/engine/wortstrom.hpp"

#include <unordered_set>

#include "quarvel/base/text.hpp"
#include "quarvel/engine/nachsicht.hpp"
#include "quarvel/engine/tokens.hpp"
#include "quarvel/engine/wortopcodes.hpp"

namespace quarvel::engine {

Tokenstrom _word_level_stream(const std::vector<std::u32string>& old_paragraphs,
                              const std::vector<std::u32string>& new_paragraphs, const CompareOptions& options) {
    auto schluessel = [&](const std::u32string& t) {
        return options.case_sensitive ? _norm_token(t, options) : text::lower(_norm_token(t, options));
    };
    std::vector<std::u32string> at, ak, nt, nk;
    std::unordered_set<std::size_t> alt_grenzen;
    for (const auto& p : old_paragraphs) {
        auto toks = tokenize(p);
        if (toks.empty()) continue;
        // The key is taken before the token is moved from; the other order would read an emptied
        // string.
        for (auto& t : toks) ak.push_back(schluessel(t)), at.push_back(std::move(t));
        alt_grenzen.insert(at.size());
    }
    // Running token totals, one per revised paragraph, empty ones included: paragraphs of 3, 0 and
    // 2 tokens give 3, 3, 5, so two marks follow the third token.
    std::vector<std::size_t> neu_grenzen;
    for (const auto& p : new_paragraphs) {
        for (auto& t : tokenize(p)) nk.push_back(schluessel(t)), nt.push_back(std::move(t));
        neu_grenzen.push_back(nt.size());
    }

    Tokenstrom s;
    std::size_t verbraucht = 0, naechste_grenze = 0;
    auto marken = [&] {
        // Tests for equality, so the count must rise by one with a call after each step; a skipped
        // boundary would block all later marks.
        while (naechste_grenze < neu_grenzen.size() && neu_grenzen[naechste_grenze] == verbraucht) {
            _emit_mark(s, Tag::equal);
            ++naechste_grenze;
        }
    };
    auto neu_token = [&](std::size_t j, Tag op) {
        s.push_back({op, nt[j]});
        ++verbraucht;
        marken();
    };
    // The original's paragraphs are concatenated without separators. Where an original paragraph
    // end falls between two words that the original shows (unchanged or deleted) and no deleted
    // mark stands there, a deleted blank keeps the two old words apart: without it, rejecting
    // the changes would run them together.
    auto woerter_an_grenze = [&](std::size_t k) {
        return k > 0 && k < at.size() && alt_grenzen.count(k) && !text::is_space(at[k - 1]) && !text::is_space(at[k]);
    };
    std::size_t getrennt_bei = 0;  // the original boundary last given a mark or a blank (0 = none)
    auto trennen = [&](std::size_t k) {
        if (!woerter_an_grenze(k) || getrennt_bei == k) return;
        s.push_back({Tag::delete_, U" "});
        getrennt_bei = k;
    };
    auto geloescht = [&](std::size_t i1, std::size_t i2) {
        // A run of 12 tokens starting inside a paragraph gets no marks, one of 40 does.
        const bool mit_marken = i1 == 0 || alt_grenzen.count(i1) || i2 - i1 >= GELOESCHTER_ABSCHNITT;
        for (std::size_t i = i1; i < i2; ++i) {
            s.push_back({Tag::delete_, at[i]});
            if (!alt_grenzen.count(i + 1)) continue;
            if (mit_marken) {
                _emit_mark(s, Tag::delete_);
                getrennt_bei = i + 1;
            } else if (i + 1 < i2) {
                // A boundary at the very end of the run is left to the next opcode, which
                // separates at its own start.
                trennen(i + 1);
            }
        }
    };

    // Emits the marks of empty paragraphs that open the revised version, whose boundary is 0.
    marken();
    std::vector<Opcode> ops = _word_level_opcodes(ak, nk, ak.size() + nk.size() > LARGE_DOC_TOKENS);
    if (options.ocr_tolerant) ops = _erkennungsnachsicht_anwenden(ops, at, nt, options);
    for (const Opcode& op : ops) {
        trennen(op.i1);
        switch (op.tag) {
            case Tag::equal: {
                // Equal keys can hide different spellings, so each revised token carries its
                // original one along.
                auto originale = _originalschreibungen(std::span(nt).subspan(op.j1, op.j2 - op.j1),
                                                       std::span(at).subspan(op.i1, op.i2 - op.i1));
                for (std::size_t j = op.j1; j < op.j2; ++j) {
                    s.push_back({Tag::equal, nt[j], std::move(originale[j - op.j1])});
                    ++verbraucht;
                    marken();
                }
                break;
            }
            case Tag::insert:
                for (std::size_t j = op.j1; j < op.j2; ++j) neu_token(j, Tag::insert);
                break;
            case Tag::uebergangen:
                // Writes neither side's words but still counts the revised ones, keeping the
                // paragraph marks in step.
                for (std::size_t j = op.j1; j < op.j2; ++j) ++verbraucht, marken();
                break;
            case Tag::delete_:
                geloescht(op.i1, op.i2);
                break;
            case Tag::replace:
                geloescht(op.i1, op.i2);
                for (std::size_t j = op.j1; j < op.j2; ++j) neu_token(j, Tag::insert);
                break;
        }
    }
    // Original words deleted after the last revised mark would otherwise leave the stream without
    // a closing mark.
    if (!s.empty() && s.back().token != std::u32string(1, PARA_BREAK)) _emit_mark(s, Tag::delete_);
    return s;
}

}  // namespace quarvel::engine
