#!/usr/bin/python3
"""The band on a large page (bigpage.py, 5 MB) in headless Chromium, the page
in view in a window of its own, scrolled down: the first spans go in where
the user looks, the page ends with exactly the spans the band gave it when it
still sent the whole page in one message (recorded then: their count, a
digest of every span's text and style in document order, and a sample), and
a second highlight with the keywords alone leaves exactly theirs, the text
of the page as it was. Screenshots go to --screenshots."""
import os

import bigpage
from bandsupport import band_session, expect, run_test, sanitizer_reports

CATEGORY = 20
HIGHLIGHT = 0x8004
BLUE3 = "color:#0000C0; background-color:#FFFF99;"
BLUE5 = "color:#0000C0; background-color:#FFFFCC;"
UNDER = " text-decoration:underline; "
CYAN = "color:#000000; background-color:#00FFFF;"
# The category's words and the keywords.
WITH_CATEGORY = {
    "count": 203768,
    "digest": "0d15cd6815ed3218c63342f41aa65355e932fded95afb5b8f2364b95e369fa96",
    "nested": 0,
    "sample": [["Pieauou ", BLUE3], ["Déraeaudi ", UNDER + BLUE3], ["Turi ", BLUE3], ["tératé ", BLUE5],
               ["ne", BLUE3], ["oudidélo", BLUE5], ["chédeël ", BLUE3], ["eaudé", BLUE5], [", ", BLUE3],
               ["ruru ", BLUE3], ["foouçonce ", BLUE3]],
}
# The keywords alone.
KEYWORDS_ONLY = {
    "count": 9623,
    "digest": "2b07ebc95f001631636dd051632efb994a7fc873f3b38c34eb7eb9c5c6875534",
    "nested": 0,
    "sample": [["codu ", CYAN]],
}
# Where the first spans the band puts in lie, seen from the page's own world:
# how many are in the window, above it and below it.
WATCH_FIRST = """
  window.yvtestFirst = null;
  const watch = new MutationObserver(() => {
    const spans = document.querySelectorAll('span#YV2');
    if (!spans.length) return;
    const where = {inside: 0, above: 0, below: 0};
    for (const span of spans) {
      const box = span.getBoundingClientRect();
      where[box.bottom <= 0 ? 'above' : box.top >= window.innerHeight ? 'below' : 'inside']++;
    }
    window.yvtestFirst = where;
    watch.disconnect();
  });
  watch.observe(document.body, {childList: true, subtree: true});"""
TEXT_DIGEST = """
  const done = arguments[arguments.length - 1];
  crypto.subtle.digest('SHA-256', new TextEncoder().encode(document.body.textContent))
    .then((h) => done(Array.from(new Uint8Array(h), (b) => b.toString(16).padStart(2, '0')).join('')));"""


def highlight(band):
    answer = band.call({"type": "command", "command": HIGHLIGHT, "tabId": band.page_tab, "keywords": bigpage.keywords()})
    expect(answer.get("type"), "done", "the highlight's answer")


def run(args, work):
    table = {"topics": {"0": f"CAT::Manuel::{CATEGORY}##", str(CATEGORY): ""},
             "profiles": {str(CATEGORY): bigpage.profile_text()}}
    with band_session(args, work, table, {"/big.html": bigpage.generate()}, args.screenshots,
                      own_window=True) as (band, _, server):
        band.goto(server.base + "/big.html")
        band.script("window.scrollTo(0, document.documentElement.scrollHeight * 0.6)")
        text = band.script(TEXT_DIGEST, run_async=True)
        band.choose(CATEGORY, "Manuel")

        band.d.switch_to.window(band.page)
        band.script(WATCH_FIRST)
        highlight(band)
        band.d.switch_to.window(band.page)
        first = band.script("return window.yvtestFirst")
        # The sentences on screen come first: those it shows in part may
        # begin above the window or end below it.
        if first["inside"] < 10 or first["above"] + first["below"] > first["inside"]:
            raise AssertionError(f"the first spans are not those on screen: {first}")
        expect(band.span_summary(), WITH_CATEGORY, "the spans of the category's words and the keywords")
        band.drawn()
        band.shot("01-large-page-highlighted", band.page)

        band.choose(0, "")
        highlight(band)
        expect(band.span_summary(), KEYWORDS_ONLY, "the spans of the keywords alone")
        band.d.switch_to.window(band.page)
        expect(band.script(TEXT_DIGEST, run_async=True), text, "the page's text")
        band.drawn()
        band.shot("02-large-page-keywords", band.page)
    sanitizer_reports(work)


def main():
    run_test(run, ("--host", "--program", "--extension", "--bus-config", "--screenshots"), "yvbandlarge-", "browser band on a large page")


if __name__ == "__main__":
    main()
