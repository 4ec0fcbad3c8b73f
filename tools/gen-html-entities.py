#!/usr/bin/env python3
"""Writes core/HtmlEntities.inc: the HTML named character references (the
whole set, as Python's html.entities.html5 holds it), those ended by ";",
sorted by name for a binary search. Run it again only when that set changes:
  tools/gen-html-entities.py > core/HtmlEntities.inc
The set is written as it stands: the four capitals that the model's filter
table reads as small letters (Eacute, Egrave, Ecirc, Icirc, and their
numbers) are read so by CLatin1Fold::MatchReference, on both roads at once.
"""
import html.entities

names = sorted(n[:-1] for n in html.entities.html5 if n.endswith(";"))
print("// The HTML named character references: name (without \"&\" and \";\"),")
print("// then one or two code points (0: none). Sorted by name in byte order.")
print("// Written by tools/gen-html-entities.py; do not edit.")
for name in names:
    cps = [ord(c) for c in html.entities.html5[name + ";"]] + [0]
    print('{"%s", 0x%X, 0x%X},' % (name, cps[0], cps[1]))
