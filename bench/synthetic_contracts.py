#!/usr/bin/env python3
"""Deterministic synthetic contracts for the matcher benchmarks.

contract_pair(words, seed) returns (original, revision) as lists of paragraphs: numbered
clauses built from legal phrases with names, amounts and dates, and a revision with replaced,
inserted and deleted wording, moved paragraphs and split paragraphs. The same arguments always
give the same texts.
"""
import random

SUBJECTS = ["Der Verkäufer", "Die Käuferin", "Jede Partei", "Der Auftragnehmer", "Die Gesellschaft",
            "The Seller", "The Purchaser", "Either Party", "The Licensor", "The Contractor"]
VERBS = ["haftet für", "verpflichtet sich zu", "gewährleistet", "übernimmt", "schuldet", "shall indemnify",
         "warrants", "shall deliver", "undertakes to provide", "is responsible for"]
OBJECTS = ["sämtliche Schäden", "die Lieferung der Ware", "die Zahlung des Kaufpreises", "alle Nebenkosten",
           "die Einhaltung der Vorschriften", "all losses and damages", "the Products", "the Services",
           "the confidential information", "any third-party claims"]
CLAUSES = ["gemäß Absatz {n}", "innerhalb von {d} Tagen", "nach Maßgabe dieses Vertrages",
           "soweit gesetzlich zulässig", "mit Ausnahme von Vorsatz und grober Fahrlässigkeit",
           "in accordance with Section {n}", "within {d} business days", "subject to clause {n}.{m}",
           "to the extent permitted by law", "bis zu einem Betrag von EUR {a}", "spätestens am {t}"]
TITLES = ["Vertragsgegenstand", "Kaufpreis", "Lieferung", "Gewährleistung", "Haftung", "Vertraulichkeit",
          "Laufzeit", "Kündigung", "Schlussbestimmungen", "Definitions", "Payment", "Termination"]


def sentence(rng):
    parts = [rng.choice(SUBJECTS), rng.choice(VERBS), rng.choice(OBJECTS)]
    for _ in range(rng.randint(0, 3)):
        parts.append(rng.choice(CLAUSES).format(
            n=rng.randint(1, 40), m=rng.randint(1, 9), d=rng.choice([7, 14, 30, 90]),
            a="{:,}".format(rng.randint(1, 999) * 1000).replace(",", "."),
            t="%02d.%02d.20%02d" % (rng.randint(1, 28), rng.randint(1, 12), rng.randint(20, 30))))
    return " ".join(parts) + "."


def paragraph(rng):
    return " ".join(sentence(rng) for _ in range(rng.randint(1, 6)))


def contract(rng, words):
    out, count, section = [], 0, 0
    while count < words:
        if not out or rng.random() < 0.08:
            section += 1
            out.append("§ %d %s" % (section, rng.choice(TITLES)))
        p = "(%d) %s" % (rng.randint(1, 9), paragraph(rng))
        out.append(p)
        count += len(p.split())
    return out


def revise(rng, paragraphs):
    out = list(paragraphs)
    for _ in range(len(out) // 6):
        k = rng.randrange(len(out))
        words = out[k].split()
        r = rng.random()
        if r < 0.35 and words:
            words[rng.randrange(len(words))] = rng.choice(["nicht", "keine", "shall not", "EUR 50.000", "30"])
            out[k] = " ".join(words)
        elif r < 0.55:
            out[k] = out[k] + " " + sentence(rng)
        elif r < 0.7 and len(words) > 8:
            cut = rng.randrange(len(words) - 6)
            out[k] = " ".join(words[:cut] + words[cut + 6:])
        elif r < 0.85 and len(words) > 10:
            cut = rng.randrange(3, len(words) - 3)
            out[k:k + 1] = [" ".join(words[:cut]), " ".join(words[cut:])]
        elif len(out) > 3:
            moved = out.pop(k)
            out.insert(rng.randrange(len(out)), moved)
    return out


def contract_pair(words=50000, seed=1):
    rng = random.Random(seed)
    original = contract(rng, words)
    return original, revise(rng, original)
