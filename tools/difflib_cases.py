#!/usr/bin/env python3
"""Seeded random cases for the block matcher, answered by difflib.SequenceMatcher.

Each case is one JSON line: the two sequences (a text compared character by character, or a
list of words), the autojunk switch, the junk values (the predicate is membership in that
set), and what difflib answers: matching blocks, opcodes, ratio, quick_ratio,
real_quick_ratio and a few find_longest_match queries; some cases also replace a and then b
and record the blocks after each step. Case k of seed s depends on (s, k) alone.

    tools/difflib_cases.py --seed 1 --count 300 --out tests/fixtures/engine/blockmatcher_golden.jsonl
"""
import difflib
import random

import seeded_cases

CHAR_ALPHABETS = ["a", "ab", "abc", "abcd", "abcdefgh", "abcdefghijklmnopqrstuvwxyz",
                  "aé ü€\u2029\t𝄞.", " aeinrst.,"]
WORDS = ["der", "die", "das", "und", "Vertrag", "Käufer", "Verkäufer", "§", "1.", "(a)", ",", ".",
         " ", "  ", "\t", "\u2029", "Kaufpreis", "EUR", "100", "120", "Absatz", "gemäß", "the",
         "Seller", "shall", "not", "be", "liable", "„", "“", "x", "y", "z"]


def vocabulary(rng, kind):
    if kind == "chars":
        return list(rng.choice(CHAR_ALPHABETS))
    size = rng.choice([1, 2, 3, 5, 10, len(WORDS), 60, 150])
    if size <= len(WORDS):
        return rng.sample(WORDS, size)
    return WORDS + ["w%d" % k for k in range(size - len(WORDS))]


def draw(rng, vocab, n):
    # Skewed weights so that some values become popular in long sequences and others stay rare.
    weights = [1.0 / (r + 1) ** rng.choice([0.0, 0.7, 1.2]) for r in range(len(vocab))]
    return rng.choices(vocab, weights=weights, k=n)


def mutate(rng, seq, vocab):
    return seeded_cases.mutate(rng, seq, lambda n: draw(rng, vocab, n), rng.randint(0, 3 + len(seq) // 15), 6, 3)


def length(rng):
    r = rng.random()
    if r < 0.08:
        return rng.randint(0, 3)
    if r < 0.55:
        return rng.randint(4, 60)
    if r < 0.75:
        return rng.randint(61, 199)
    return rng.randint(200, 450)


def sequence(rng, kind, vocab):
    a = draw(rng, vocab, length(rng))
    r = rng.random()
    if r < 0.75:
        b = mutate(rng, a, vocab)
    elif r < 0.85:
        b = list(a)
    else:
        b = draw(rng, vocab, length(rng))
    if rng.random() < 0.5:
        a, b = b, a
    return a, b


def encode(kind, seq):
    return "".join(seq) if kind == "chars" else list(seq)


def answer(m, a, b, rng):
    la, lb = len(a), len(b)
    queries = []
    for _ in range(3):
        alo = rng.randint(0, la)
        ahi = rng.randint(alo, la)
        blo = rng.randint(0, lb)
        bhi = rng.randint(blo, lb)
        queries.append([alo, ahi, blo, bhi] + list(m.find_longest_match(alo, ahi, blo, bhi)))
    return {
        "blocks": [list(x) for x in m.get_matching_blocks()],
        "opcodes": [list(x) for x in m.get_opcodes()],
        "ratio": m.ratio(),
        "quick": m.quick_ratio(),
        "rquick": m.real_quick_ratio(),
        "lm": queries,
    }


def make_case(seed, index):
    rng = random.Random("%s:%s" % (seed, index))
    kind = rng.choice(["chars", "tokens"])
    vocab = vocabulary(rng, kind)
    a, b = sequence(rng, kind, vocab)
    autojunk = rng.random() < 0.7
    junk = sorted(set(rng.sample(vocab, rng.randint(1, min(2, len(vocab)))))) if rng.random() < 0.3 else []
    isjunk = (lambda x: x in junk) if junk else None
    m = difflib.SequenceMatcher(isjunk, encode(kind, a), encode(kind, b), autojunk)
    case = {"seed": seed, "index": index, "kind": kind, "autojunk": autojunk, "junk": junk,
            "a": encode(kind, a), "b": encode(kind, b)}
    case.update(answer(m, a, b, rng))
    if rng.random() < 0.2:
        a2, b2 = sequence(rng, kind, vocab)
        m.set_seq1(encode(kind, a2))
        case["a2"] = encode(kind, a2)
        case["blocks_a2"] = [list(x) for x in m.get_matching_blocks()]
        m.set_seq2(encode(kind, b2))
        case["b2"] = encode(kind, b2)
        case["blocks_b2"] = [list(x) for x in m.get_matching_blocks()]
    return case


if __name__ == "__main__":
    seeded_cases.main(make_case, __doc__, 300)
