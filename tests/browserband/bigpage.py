"""A large page for the band's highlight: about 5 MB of HTML in French-like
words, always the same, shaped as a manual's pages are (headings,
paragraphs with inline code, links and emphasis, lists, tables, a few
words cut by markup), with the profile and keywords that mark a good part
of it (about 200,000 spans in some 35,000 sentences). Shared by the
end-to-end test and the benchmark."""
import bisect
import itertools
import random

SEED = 43
SYLLABLES = ["ba", "be", "bi", "bo", "ca", "ce", "ché", "co", "da", "de", "dé", "di", "do", "du", "en", "er",
             "eau", "eur", "fa", "fi", "fo", "ga", "gu", "iè", "in", "ja", "la", "le", "li", "lo", "ma", "me",
             "mê", "mi", "mo", "na", "ne", "ni", "no", "ou", "pa", "pe", "pi", "po", "qu", "ra", "re", "ri",
             "ro", "ru", "sa", "se", "si", "so", "ta", "te", "té", "ti", "to", "tu", "va", "ve", "vi", "vo",
             "ça", "çon", "ô", "ai", "oi", "an", "on", "un", "ar", "or", "ël", "ïs"]
VOCABULARY = 6000
# Words the category's profile holds and the typed keywords, among the
# frequent ones (a page about a category holds its words often).
PROFILE_RANKS = range(7, 700, 7)
KEYWORD_RANKS = (5, 31, 207)


def vocabulary():
    rng = random.Random(SEED)
    words, seen = [], set()
    while len(words) < VOCABULARY:
        w = "".join(rng.choice(SYLLABLES) for _ in range(rng.randint(1, 4)))
        if w not in seen:
            seen.add(w)
            words.append(w)
    return words


def fold(word):
    """The program's form of a page word: lower case, its accents folded."""
    table = str.maketrans("éèêëàâäùüîìïôöç", "eeeeaaauuiiiooc")
    return word.lower().translate(table)


def profile_text():
    words = vocabulary()
    return "".join(fold(words[r]) + " " for r in PROFILE_RANKS)


def keywords():
    words = vocabulary()
    return " ".join(words[r] for r in KEYWORD_RANKS)


def generate(target=5 * 1024 * 1024, skippable=False):
    """The page's HTML (a str), a little over target bytes once UTF-8. With
    skippable, each section is a <section> whose drawing the browser may
    skip while it is off screen (content-visibility: auto), as large
    single-page manuals do; the text is the same."""
    words = vocabulary()
    rng = random.Random(SEED + 1)
    # Word ranks in Zipf's law, as in any long text.
    cumulative = list(itertools.accumulate(1.0 / (r + 1) for r in range(len(words))))
    total = cumulative[-1]

    def word():
        return words[min(len(words) - 1, bisect.bisect(cumulative, rng.random() * total))]

    def inline(w):
        r = rng.random()
        if r < 0.06:
            return f'<code class="literal">{w}</code>'
        if r < 0.10:
            return f'<a class="xref" href="#s{rng.randint(1, 999)}" title="{section_title}">{w}</a>'
        if r < 0.12:
            return f'<em class="emphasis">{w}</em>'
        if r < 0.125 and len(w) > 3:
            return f"{w[:2]}<b>{w[2:]}</b>"  # a word cut by markup: not markable
        return w

    def sentence():
        n = rng.randint(4, 22)
        out = []
        for k in range(n):
            w = word()
            r = rng.random()
            if r < 0.02:
                w = rng.choice(("l'", "d'", "qu'")) + w
            elif r < 0.03:
                w = w + "-" + word()
            elif r < 0.035:
                w = f"{rng.randint(1, 99)},{rng.randint(0, 9)}"
            if k == 0:
                w = w[0].upper() + w[1:]
            w = inline(w)
            if k < n - 1 and rng.random() < 0.08:
                w += ","
            out.append(w)
        return " ".join(out) + rng.choice((".", ".", ".", "?", " :", "!"))

    head = ('<!DOCTYPE html><html lang="fr"><head><meta charset="utf-8"><title>Un grand manuel</title>'
            "<style>body{font:14px serif;margin:1em}code{font-family:monospace}</style></head><body>\n")
    size = len(head)  # the same text whatever the sections are made of
    if skippable:
        head = head.replace("</style>", "section{content-visibility:auto;contain-intrinsic-size:auto 900px}</style>")
    parts = [head]
    section = 0
    while size < target:
        section += 1
        section_title = f"{section}. Partie {word()}"
        block = [f'<h2 id="s{section}">{section}. {sentence()}</h2>\n']
        for _ in range(rng.randint(3, 9)):
            r = rng.random()
            if r < 0.12:
                block.append("<ul>" + "".join(f"<li>{sentence()}</li>" for _ in range(rng.randint(2, 6))) + "</ul>\n")
            elif r < 0.17:
                rows = "".join("<tr>" + "".join(f"<td>{word()}</td>" for _ in range(3)) + f"<td>{sentence()}</td></tr>"
                               for _ in range(rng.randint(2, 5)))
                block.append(f"<table>{rows}</table>\n")
            else:
                block.append('<p class="para">' + "\n".join(sentence() for _ in range(rng.randint(2, 7))) + "</p>\n")
        text = "".join(block)
        parts.append(f"<section>\n{text}</section>\n" if skippable else text)
        size += len(text.encode())
    parts.append("</body></html>\n")
    return "".join(parts)


if __name__ == "__main__":
    import sys
    html = generate()
    sys.stdout.write(html)
