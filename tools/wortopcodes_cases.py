#!/usr/bin/env python3
"""Seeded random cases for the word-opcode layer, answered by a Python statement of its rules.

The plain matching is difflib.SequenceMatcher; filler whitespace, unique-token and 8-token-run
anchors, anchor runs and gap recursion are stated below as the engine must follow them. Each
case is one JSON line: two token-key lists, the autojunk switch and product, and the opcodes
of _wortopcodes. Case k of seed s depends on (s, k) alone.

    tools/wortopcodes_cases.py --seed golden --count 80 --out tests/fixtures/engine/wortopcodes_golden.jsonl
"""
import bisect
import difflib
import random

import seeded_cases

PARA_BREAK = "\u2029"
MIN_TOKENS, MIN_RUN, NGRAM, NGRAM_PRODUCT, MAX_DEPTH = 3000, 6, 8, 16000000, 8
BASE, MOD = 1000003, (1 << 61) - 1


def plain(a, b, autojunk):
    return [list(o) for o in difflib.SequenceMatcher(None, a, b, autojunk).get_opcodes()]


def lis_increasing(values):
    tops, top_index, pred = [], [], [None] * len(values)
    for k, v in enumerate(values):
        p = bisect.bisect_left(tops, v)
        pred[k] = top_index[p - 1] if p > 0 else None
        if p == len(tops):
            tops.append(v)
            top_index.append(k)
        else:
            tops[p] = v
            top_index[p] = k
    out, k = [], top_index[-1] if top_index else None
    while k is not None:
        out.append(k)
        k = pred[k]
    return out[::-1]


def coalesce(ops):
    out = []
    for tag, i1, i2, j1, j2 in ops:
        if i1 == i2 and j1 == j2:
            continue
        if out and out[-1][0] == tag and out[-1][2] == i1 and out[-1][4] == j1:
            out[-1][2], out[-1][4] = i2, j2
        else:
            out.append([tag, i1, i2, j1, j2])
    return out


def anchor_runs(anchors):
    chain = [anchors[k] for k in lis_increasing([j for _, j in anchors])]
    runs, run = [], []
    for i, j in chain:
        if run and i == run[-1][0] + 1 and j == run[-1][1] + 1:
            run.append((i, j))
        else:
            if len(run) >= MIN_RUN:
                runs.append(run)
            run = [(i, j)]
    if len(run) >= MIN_RUN:
        runs.append(run)
    return runs


def unique_token_anchors(a, b):
    ca, cb, pb = {}, {}, {}
    for t in a:
        ca[t] = ca.get(t, 0) + 1
    for j, t in enumerate(b):
        cb[t] = cb.get(t, 0) + 1
        pb[t] = j
    return [(i, pb[t]) for i, t in enumerate(a) if ca[t] == 1 and cb.get(t) == 1]


def rolling_hashes(ids, k):
    out, h, pk = [], 0, pow(BASE, k, MOD)
    for t, x in enumerate(ids):
        h = (h * BASE + x + 1) % MOD
        if t >= k:
            h = (h - (ids[t - k] + 1) * pk) % MOD
        if t >= k - 1:
            out.append(h)
    return out


def ngram_anchors(a, b, k):
    if len(a) < k or len(b) < k:
        return []
    ids = {}
    for t in a + b:
        ids.setdefault(t, len(ids))
    ha = rolling_hashes([ids[t] for t in a], k)
    hb = rolling_hashes([ids[t] for t in b], k)
    ca, cb, pb = {}, {}, {}
    for h in ha:
        ca[h] = ca.get(h, 0) + 1
    for j, h in enumerate(hb):
        cb[h] = cb.get(h, 0) + 1
        pb.setdefault(h, j)
    points = {}
    for i, h in enumerate(ha):
        if ca[h] == 1 and cb.get(h) == 1 and a[i:i + k] == b[pb[h]:pb[h] + k]:
            for d in range(k):
                points.setdefault(i + d, pb[h] + d)
    return sorted(points.items())


def anchored(a, b, depth=0, product=0):
    size = len(a) * len(b)
    runs = anchor_runs(unique_token_anchors(a, b))
    if not runs and size > NGRAM_PRODUCT:
        runs = anchor_runs(ngram_anchors(a, b, NGRAM))
    if not runs:
        return plain(a, b, product > 0 and size > product)
    ops = []

    def gap(i1, i2, j1, j2):
        if i1 == i2 and j1 == j2:
            return
        ga, gb = a[i1:i2], b[j1:j2]
        sub = (anchored(ga, gb, depth + 1, product) if len(ga) * len(gb) > NGRAM_PRODUCT and depth < MAX_DEPTH
               else plain(ga, gb, False))
        ops.extend([t, x1 + i1, x2 + i1, y1 + j1, y2 + j1] for t, x1, x2, y1, y2 in sub)

    i = j = 0
    for run in runs:
        gap(i, run[0][0], j, run[0][1])
        ops.append(["equal", run[0][0], run[-1][0] + 1, run[0][1], run[-1][1] + 1])
        i, j = run[-1][0] + 1, run[-1][1] + 1
    gap(i, len(a), j, len(b))
    return coalesce(ops)


def roh(a, b, autojunk, product):
    if autojunk:
        return anchored(a, b, 0, 1)
    if len(a) + len(b) < MIN_TOKENS:
        return plain(a, b, False)
    return anchored(a, b, 0, product)


def filler(t):
    return bool(t) and t != PARA_BREAK and "\t" not in t and t.isspace()


def wortopcodes(a, b, autojunk=False, product=0):
    ia = [k for k, t in enumerate(a) if not filler(t)]
    ib = [k for k, t in enumerate(b) if not filler(t)]
    if len(ia) == len(a) and len(ib) == len(b):
        return roh(a, b, autojunk, product)
    ops = roh([a[k] for k in ia], [b[k] for k in ib], autojunk, product)
    out, pa, pb = [], 0, 0

    def gap(sa, sb):
        nonlocal pa, pb
        if sa > pa and sb > pb:
            out.append(["equal", pa, sa, pb, sb])
        elif sa > pa:
            out.append(["delete", pa, sa, pb, pb])
        elif sb > pb:
            out.append(["insert", pa, pa, pb, sb])
        pa, pb = max(pa, sa), max(pb, sb)

    for tag, k1, k2, l1, l2 in ops:
        gap(ia[k1] if k1 < len(ia) else len(a), ib[l1] if l1 < len(ib) else len(b))
        ea = ia[k2 - 1] + 1 if k2 > k1 else pa
        eb = ib[l2 - 1] + 1 if l2 > l1 else pb
        if ea > pa or eb > pb:
            out.append([tag, pa, max(ea, pa), pb, max(eb, pb)])
            pa, pb = max(ea, pa), max(eb, pb)
    gap(len(a), len(b))
    return coalesce(out)


COMMON = ["der", "die", "das", "und", "§", "1.", ",", ".", "Vertrag", "Partei", "gemäß", "Absatz"]
BLANKS = [" ", " ", " ", "  ", "\u00a0", "\t", PARA_BREAK]


def text(rng, n, vocab):
    out = []
    for _ in range(n):
        out.append(rng.choice(vocab))
        if rng.random() < 0.8:
            out.append(rng.choice(BLANKS))
    return out


def edit(rng, seq, vocab):
    return seeded_cases.mutate(rng, seq, lambda n: text(rng, n, vocab), rng.randint(0, 2 + len(seq) // 40), 12, 8)


def make_case(seed, index):
    rng = random.Random("%s:%s" % (seed, index))
    r = rng.random()
    # Past 1500 words a side the filler-free lists reach the anchoring threshold; past 4000
    # without unique tokens the 8-token-run anchors take over.
    n = (rng.randint(0, 40) if r < 0.45 else rng.randint(40, 600) if r < 0.88 else rng.randint(1500, 1800)
         if r < 0.985 else rng.randint(4100, 4600))
    unique = 0 if r >= 0.985 else rng.choice([0, 5, 50, 2000])
    vocab = COMMON + ["w%d" % k for k in range(unique)]
    a = text(rng, n, vocab)
    b = edit(rng, a, vocab) if rng.random() < 0.85 else text(rng, rng.randint(0, n + 5), vocab)
    if rng.random() < 0.5:
        a, b = b, a
    autojunk = rng.random() < 0.25
    product = rng.choice([0, 0, 1, 5000, 100000000])
    return {"seed": seed, "index": index, "a": a, "b": b, "autojunk": autojunk, "product": product,
            "opcodes": wortopcodes(a, b, autojunk, product)}


if __name__ == "__main__":
    seeded_cases.main(make_case, __doc__, 80)
