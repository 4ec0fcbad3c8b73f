#!/usr/bin/python3
"""The whole highlight of a generated 5 MB page in headless Chromium, with the
extension, its host and the test program playing the program (the chosen
category's 100 words and three typed keywords), from the popup's command to
the page drawn with its spans; against a reference pass in the same page that
reads the same sentences and inserts the same spans with the band's own
reading and insertion, the decisions already known (no host, no messages).
Both on a fresh page, then again on the highlighted page (the old spans
removed first). The page is in a window of its own, in view, as the user
sees it while the popup is open. Prints the times, the median ratio and its
target; the spans must be the same in every pass."""
import argparse
import os
import shutil
import statistics
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "browserband"))

import bigpage  # noqa: E402
from bandsupport import band_session, expect  # noqa: E402

TARGET = 1.5
CATEGORY = 20
HIGHLIGHT = 0x8004

# The band's world of the page: its content script, with what it applies
# kept aside, so that the reference gets the same decisions.
KEEP_MARKS = """() => {
  const page = globalThis.yvbandPage;
  const apply = page.apply;
  globalThis.yvbenchMarks = [];
  page.apply = (tag, marks, styles) => { globalThis.yvbenchMarks.push([marks, styles]); return apply(tag, marks, styles); };
  return true;
}"""
TAKE_MARKS = "() => globalThis.yvbenchMarks"
GIVE_MARKS = "(marks) => { globalThis.yvbenchMarks = marks; return marks.length; }"
# The reference: the same reading and insertion, all at once.
REFERENCE = """(tag) => {
  const page = globalThis.yvbandPage;
  page.read(tag);
  while (!page.batch(tag).end) { /* every sentence, as the host gets them */ }
  for (const [marks, styles] of globalThis.yvbenchMarks) page.apply(tag, marks, styles);
  return page.finish(tag);
}"""
# When the first span is in the page, and the page's long frames (a task and
# its drawing, while the page answered nothing else): watched from the
# page's own world.
WATCH = """
  window.yvbenchFrames = [];
  if (!window.yvbenchWatching) {
    window.yvbenchWatching = true;
    new PerformanceObserver((list) => { for (const e of list.getEntries()) window.yvbenchFrames.push(e.duration); })
      .observe({type: 'long-animation-frame'});
  }
  window.yvbenchFirst = 0;
  const watch = new MutationObserver(() => {
    if (document.querySelector('span#YV2')) { window.yvbenchFirst = performance.timeOrigin + performance.now(); watch.disconnect(); }
  });
  watch.observe(document.body, {childList: true, subtree: true});"""


def inject(band):
    band.d.switch_to.window(band.popup)
    band.script("const done = arguments[arguments.length - 1];"
                "chrome.scripting.executeScript({target: {tabId, frameIds: [0]}, files: ['content.js']}).then(() => done(), done);",
                run_async=True)


def fresh_page(band, url):
    band.goto(url)
    inject(band)
    band.drawn()


def whole(band):
    """One highlight through the popup: its time, when the first span came,
    and the page's longest frame."""
    band.d.switch_to.window(band.page)
    band.script(WATCH)
    start = time.time()
    answer = band.call({"type": "command", "command": HIGHLIGHT, "tabId": band.page_tab, "keywords": bigpage.keywords()})
    band.drawn()
    took = time.time() - start
    expect(answer.get("type"), "done", "the highlight's answer")
    first = band.script("return window.yvbenchFirst") / 1000.0
    longest = max(band.script("return window.yvbenchFrames"), default=0) / 1000.0
    return took, (first - start) if first else float("nan"), longest


def reference(band, tag):
    start = time.time()
    band.in_band_world(REFERENCE, tag)
    band.drawn()
    return time.time() - start


def run(args, work):
    table = {"topics": {"0": f"CAT::Manuel::{CATEGORY}##", str(CATEGORY): ""},
             "profiles": {str(CATEGORY): bigpage.profile_text()}}
    html = bigpage.generate()
    with band_session(args, work, table, {"/big.html": html}, work, own_window=True) as (band, _, server):
        url = server.base + "/big.html"
        band.choose(CATEGORY, "Manuel")
        print(f"page: {len(html.encode()) / 1048576:.1f} MiB")
        rows = {"first": [], "again": []}
        spans = None
        for r in range(args.rounds):
            fresh_page(band, url)
            band.in_band_world(KEEP_MARKS)
            first, screenful, longest = whole(band)
            marks = band.in_band_world(TAKE_MARKS)
            summary = band.span_summary()
            spans = spans or summary
            expect(summary, spans, "the spans of the highlight")
            again, _, longest_again = whole(band)
            expect(band.span_summary(), spans, "the spans of the highlight again")

            fresh_page(band, url)
            band.in_band_world(GIVE_MARKS, marks)
            reference_first = reference(band, 1)
            reference_again = reference(band, 2)
            expect(band.span_summary(), spans, "the spans of the reference")
            rows["first"].append((first, reference_first))
            rows["again"].append((again, reference_again))
            print(f"round {r + 1}: highlight {first:.2f} s (first spans after {screenful:.2f} s, longest frame "
                  f"{longest:.2f} s), reference {reference_first:.2f} s; again {again:.2f} s (longest frame "
                  f"{longest_again:.2f} s), reference {reference_again:.2f} s")
        print(f"spans: {spans['count']}")
        for name, what in (("first", "highlight of a fresh page"), ("again", "highlight of a highlighted page")):
            ours = statistics.median(x for x, _ in rows[name])
            ref = statistics.median(y for _, y in rows[name])
            print(f"{what}: {ours:.2f} s, reference {ref:.2f} s")
            ratio = ours / ref
            print(f"{what} / reference: ratio {ratio:.2f}, target at most {TARGET:.2f}: {'met' if ratio <= TARGET else 'NOT MET'}")


def main():
    parser = argparse.ArgumentParser()
    for name in ("--host", "--program", "--extension", "--bus-config"):
        parser.add_argument(name, required=True)
    parser.add_argument("--rounds", type=int, default=3)
    args = parser.parse_args()
    work = tempfile.mkdtemp(prefix="yvbandbench-")
    try:
        run(args, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
