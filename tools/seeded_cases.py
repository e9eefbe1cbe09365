"""What the case writers of tools/ share: random edits of a sequence and the command line (seed,
count, first index, output file)."""
import argparse
import json
import sys


def main(make_case, doc, default_count):
    """Writes make_case(seed, index) for each index as one JSON line."""
    parser = argparse.ArgumentParser(description=doc.splitlines()[0])
    parser.add_argument("--seed", default="1")
    parser.add_argument("--count", type=int, default=default_count)
    parser.add_argument("--start", type=int, default=0)
    parser.add_argument("--out", default="-")
    args = parser.parse_args()
    out = sys.stdout if args.out == "-" else open(args.out, "w", encoding="utf-8")
    with out:
        for index in range(args.start, args.start + args.count):
            out.write(json.dumps(make_case(args.seed, index), ensure_ascii=False) + "\n")


def mutate(rng, seq, fresh, edits, longest, move_factor):
    """A copy of seq with edits random edits of up to longest elements: insertions, deletions and
    replacements (new elements from fresh(n)) and moves of up to longest * move_factor elements."""
    out = list(seq)
    for _ in range(edits):
        r, pos, span = rng.random(), rng.randint(0, len(out)), rng.randint(1, longest)
        if r < 0.3:
            out[pos:pos] = fresh(span)
        elif r < 0.55:
            del out[pos:pos + span]
        elif r < 0.8:
            out[pos:pos + span] = fresh(span)
        elif len(out) > 2:
            piece = out[pos:pos + span * move_factor]
            del out[pos:pos + span * move_factor]
            where = rng.randint(0, len(out))
            out[where:where] = piece
    return out
