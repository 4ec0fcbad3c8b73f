#!/usr/bin/python3
"""The band on a large page (bigpage.py, 5 MB) in headless Chromium, the page
in view in a window of its own, scrolled down: the first spans go in where
the user looks, the page ends with exactly the spans the band gave it when it
still sent the whole page in one message (recorded then: their count, a
digest of every span's text and style in document order, and a sample), and
a second highlight with the keywords alone leaves exactly theirs, the text
of the page as it was. A highlight started while the first still runs stops
it: no more of the first one's spans go in, and the page ends with exactly
the second one's; one whose tab goes to another page ends. The same page built of sections whose drawing the browser
may skip (content-visibility: auto) gets the same spans, the first on
screen. Screenshots go to --screenshots."""
import os

import bigpage
from bandsupport import band_session, expect, run_test, sanitizer_reports, wait_for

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
# Counts the spans of other styles than the keywords' that go in from now on.
WATCH_LATE = """
  window.yvtestLate = 0;
  new MutationObserver((records) => {
    for (const r of records) {
      for (const n of r.addedNodes) {
        if (n.nodeType === 1 && n.id === 'YV2' && n.getAttribute('style') !== arguments[0]) window.yvtestLate++;
      }
    }
  }).observe(document.body, {childList: true, subtree: true});"""
TEXT_DIGEST = """
  const done = arguments[arguments.length - 1];
  crypto.subtle.digest('SHA-256', new TextEncoder().encode(document.body.textContent))
    .then((h) => done(Array.from(new Uint8Array(h), (b) => b.toString(16).padStart(2, '0')).join('')));"""


def highlight(band):
    answer = band.call({"type": "command", "command": HIGHLIGHT, "tabId": band.page_tab, "keywords": bigpage.keywords()})
    expect(answer.get("type"), "done", "the highlight's answer")


def first_on_screen(band):
    """Highlights, and checks that the first spans went in where the user looks."""
    band.d.switch_to.window(band.page)
    band.script(WATCH_FIRST)
    highlight(band)
    band.d.switch_to.window(band.page)
    first = band.script("return window.yvtestFirst")
    # The sentences on screen come first: those it shows in part may
    # begin above the window or end below it.
    if first["inside"] < 10 or first["above"] + first["below"] > first["inside"]:
        raise AssertionError(f"the first spans are not those on screen: {first}")


def run(args, work):
    table = {"topics": {"0": f"CAT::Manuel::{CATEGORY}##", str(CATEGORY): ""},
             "profiles": {str(CATEGORY): bigpage.profile_text()}}
    pages = {"/big.html": bigpage.generate(), "/sections.html": bigpage.generate(skippable=True)}
    with band_session(args, work, table, pages, args.screenshots, own_window=True) as (band, _, server):
        band.goto(server.base + "/big.html")
        band.script("window.scrollTo(0, document.documentElement.scrollHeight * 0.6)")
        text = band.script(TEXT_DIGEST, run_async=True)
        band.choose(CATEGORY, "Manuel")

        first_on_screen(band)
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

        # The category's words again, and the keywords alone started once
        # the first spans are on screen: the first highlight stops there.
        band.goto(server.base + "/big.html")
        band.script("window.scrollTo(0, document.documentElement.scrollHeight * 0.6)")
        band.choose(CATEGORY, "Manuel")
        band.d.switch_to.window(band.page)
        band.script(WATCH_FIRST)
        message = {"type": "command", "command": HIGHLIGHT, "tabId": band.page_tab, "keywords": bigpage.keywords()}
        band.d.switch_to.window(band.popup)
        band.script("window.yvtestEarlier = call(arguments[0]).then((a) => a.type, (e) => String(e));", message)
        band.d.switch_to.window(band.page)
        wait_for(lambda: band.script("return window.yvtestFirst"), "the first spans of the first highlight", 60)
        band.choose(0, "")
        band.d.switch_to.window(band.page)
        left = WITH_CATEGORY["count"] - band.script("return document.querySelectorAll('span#YV2').length")
        band.script(WATCH_LATE, CYAN)
        highlight(band)
        band.d.switch_to.window(band.popup)
        expect(band.script("const done = arguments[arguments.length - 1]; window.yvtestEarlier.then(done);", run_async=True),
               "done", "the first highlight's answer")
        expect(band.span_summary(), KEYWORDS_ONLY, "the spans of the keywords after the first highlight was stopped")
        band.d.switch_to.window(band.page)
        late = band.script("return window.yvtestLate")
        print(f"spans of the first highlight that went in after the second started: {late} ({left} were left)")
        # A few slices of the first may run before the second reaches the page.
        if late > left // 4:
            raise AssertionError(f"{late} spans of the first highlight went in after the second started ({left} were left)")
        expect(band.script(TEXT_DIGEST, run_async=True), text, "the page's text after the stopped highlight")

        # A new page in the tab while a highlight runs: the highlight ends,
        # and nothing of it reaches the new page.
        band.goto(server.base + "/big.html")
        band.choose(CATEGORY, "Manuel")
        band.d.switch_to.window(band.page)
        band.script(WATCH_FIRST)
        band.d.switch_to.window(band.popup)
        band.script("window.yvtestEarlier = call(arguments[0]).then((a) => a.type, (e) => String(e));", message)
        band.d.switch_to.window(band.page)
        wait_for(lambda: band.script("return window.yvtestFirst"), "the first spans before the new page", 60)
        band.goto(server.base + "/other.html")
        band.d.switch_to.window(band.popup)
        expect(band.script("const done = arguments[arguments.length - 1]; window.yvtestEarlier.then(done);", run_async=True),
               "done", "the answer of the highlight of the page left")
        band.drawn()
        expect(band.script("return document.querySelectorAll('span#YV2').length"), 0, "spans in the new page")

        # Sections the browser may skip drawing: the same spans, the first on screen.
        band.choose(CATEGORY, "Manuel")
        band.goto(server.base + "/sections.html")
        band.script("window.scrollTo(0, document.documentElement.scrollHeight * 0.6)")
        first_on_screen(band)
        expect(band.span_summary(), WITH_CATEGORY, "the spans of the page made of skippable sections")
        band.drawn()
        band.shot("03-skippable-sections", band.page)
    sanitizer_reports(work)


def main():
    run_test(run, ("--host", "--program", "--extension", "--bus-config", "--screenshots"), "yvbandlarge-", "browser band on a large page")


if __name__ == "__main__":
    main()
