#!/usr/bin/python3
"""The whole highlight of large pages in headless Chromium, with the
extension, its host and the test program playing the program (a category of
100 of the page's frequent words and three typed keywords), from the
popup's command to the page drawn with its spans. The pages: the generated
5 MB manual (bigpage.py), and real ones from Debian's documentation
packages: the PostgreSQL manual's largest page, Python's library/stdtypes.html
and the single-page Node.js manual, whose sections the browser may skip
drawing (content-visibility: auto). Each page is in a window of its own, in
view and scrolled part of the way down, as the user sees it while the popup
is open.

On each page, each round: a highlight of the fresh page (its time, when its
first spans came, the page's longest frame), a second highlight of the
highlighted page, and a highlight started while another runs (from its
click until done); against a one-pass reference written apart from the band
in the page's own world, on a fresh page: it walks the body's text, splits
it into sentences and words and wraps the words the band wrapped (known
beforehand, by their places in the text) in the same spans, and waits until
the page is drawn. The spans must be the same in every pass. Prints the
figures of each round, their medians and each target."""
import argparse
import collections
import html as htmlmod
import os
import re
import shutil
import statistics
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "browserband"))

import bigpage  # noqa: E402
from bandsupport import band_session, expect, wait_for  # noqa: E402

HIGHLIGHT = 0x8004
# The targets.
FIRST_SPANS = 1.0       # s from the click to the first spans on screen
LONGEST_FRAME = 0.25    # s
AGAIN = 1.2             # a second highlight against the first
RESTARTED = 1.2         # a highlight started while one runs against a lone one
REFERENCE = 1.5         # the whole highlight against the reference
# How far down the page is scrolled before each highlight.
SCROLLED = 0.4

POSTGRES = "/usr/share/doc/postgresql-doc-15/html"
PYTHON = "/usr/share/doc/python3-doc/html"
NODE = "/usr/share/doc/nodejs/api"

# When the first span is in the page (or restyled: a span kept from the last
# highlight that changes style), and the page's long frames (a task and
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
  watch.observe(document.body, {childList: true, subtree: true, attributes: true, attributeFilter: ['style']});"""
# The band's spans as places in the body's text (all its text nodes end to
# end): [start, length, style index], and the styles.
PLACES = """
  const styles = [];
  const index = new Map();
  const places = [];
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  let offset = 0;
  for (let n = walker.nextNode(); n; n = walker.nextNode()) {
    const p = n.parentNode;
    if (p.localName === 'span' && p.id === 'YV2') {
      const style = p.getAttribute('style');
      if (!index.has(style)) { index.set(style, styles.length); styles.push(style); }
      places.push([offset, n.data.length, index.get(style)]);
    }
    offset += n.data.length;
  }
  return [places, styles];"""
# The reference, in one pass on a fresh page; its time until the page is drawn.
RUN_REFERENCE = """
  const [places, styles] = arguments[0];
  const done = arguments[arguments.length - 1];
  const start = performance.now();
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  const nodes = [];
  const texts = [];
  for (let n = walker.nextNode(); n; n = walker.nextNode()) { nodes.push(n); texts.push(n.data); }
  const text = texts.join('');
  const lang = document.documentElement.lang || undefined;
  const byWord = new Intl.Segmenter(lang, {granularity: 'word'});
  let words = 0;
  for (const s of new Intl.Segmenter(lang, {granularity: 'sentence'}).segment(text)) {
    for (const w of byWord.segment(s.segment)) if (w.isWordLike) words++;
  }
  let k = 0;
  let offset = 0;
  for (let i = 0; i < nodes.length; i++) {
    const d = texts[i];
    const end = offset + d.length;
    if (k < places.length && places[k][0] < end) {
      const fragment = document.createDocumentFragment();
      let pos = 0;
      for (; k < places.length && places[k][0] < end; k++) {
        const a = places[k][0] - offset;
        if (a > pos) fragment.appendChild(document.createTextNode(d.substring(pos, a)));
        const span = document.createElement('span');
        span.id = 'YV2';
        span.setAttribute('style', styles[places[k][2]]);
        span.appendChild(document.createTextNode(d.substr(a, places[k][1])));
        fragment.appendChild(span);
        pos = a + places[k][1];
      }
      if (pos < d.length) fragment.appendChild(document.createTextNode(d.substring(pos)));
      nodes[i].replaceWith(fragment);
    }
    offset = end;
  }
  requestAnimationFrame(() => {
    const c = new MessageChannel();
    c.port1.onmessage = () => done([performance.now() - start, words]);
    c.port2.postMessage(0);
  });"""


def page_words(html):
    """The page's words in the program's form, the most frequent first."""
    text = re.sub(r"(?is)<(script|style)\b.*?</\1>", " ", html)
    text = htmlmod.unescape(re.sub(r"<[^>]*>", " ", text))
    counts = collections.Counter(bigpage.fold(w) for w in re.findall(r"[^\W\d_]+", text))
    return [w for w, _ in counts.most_common()]


def real_pages():
    """(name, folder, path in it, category) of the real pages that are installed."""
    pages = []
    if os.path.isdir(POSTGRES):
        largest = max((f for f in os.listdir(POSTGRES) if f.endswith(".html")),
                      key=lambda f: os.path.getsize(os.path.join(POSTGRES, f)))
        pages.append(("PostgreSQL " + largest, POSTGRES, largest))
    if os.path.isfile(os.path.join(PYTHON, "library", "stdtypes.html")):
        pages.append(("Python library/stdtypes.html", PYTHON, "library/stdtypes.html"))
    if os.path.isfile(os.path.join(NODE, "all.html")):
        pages.append(("Node.js all.html (content-visibility)", NODE, "all.html"))
    return pages


class Page:
    def __init__(self, name, url, html, category, words, keywords):
        self.name, self.url, self.html, self.category = name, url, html, category
        self.words, self.keywords = words, keywords


def scroll(band):
    band.d.switch_to.window(band.page)
    band.script(f"window.scrollTo(0, document.documentElement.scrollHeight * {SCROLLED})")
    band.drawn()


def fresh_page(band, page):
    band.goto(page.url)
    scroll(band)


def watch(band):
    band.d.switch_to.window(band.page)
    band.script(WATCH)


def frames(band, start):
    """When the first span came, and the longest frame. A highlight that
    keeps every span of the last one changes nothing: its spans were on
    screen from its start."""
    band.d.switch_to.window(band.page)
    first = band.script("return window.yvbenchFirst") / 1000.0
    if not first and band.script("return !!document.querySelector('span#YV2')"):
        first = start
    longest = max(band.script("return window.yvbenchFrames"), default=0) / 1000.0
    return (first - start) if first else float("nan"), longest


def whole(band, page):
    """One highlight through the popup: its time, when the first span came,
    and the page's longest frame."""
    watch(band)
    start = time.time()
    answer = band.call({"type": "command", "command": HIGHLIGHT, "tabId": band.page_tab, "keywords": page.keywords})
    band.drawn()
    took = time.time() - start
    expect(answer.get("type"), "done", "the highlight's answer")
    return (took, *frames(band, start))


def restarted(band, page):
    """A highlight started once the first of another is on screen: its time
    from its click, when the first of its own came and the longest frame."""
    watch(band)
    message = {"type": "command", "command": HIGHLIGHT, "tabId": band.page_tab, "keywords": page.keywords}
    band.d.switch_to.window(band.popup)
    band.script("window.yvbenchEarlier = call(arguments[0]).then((a) => a.type, (e) => String(e));", message)
    band.d.switch_to.window(band.page)
    wait_for(lambda: band.script("return window.yvbenchFirst"), "the first spans of the earlier highlight", 60)
    watch(band)
    start = time.time()
    answer = band.call(message)
    band.drawn()
    took = time.time() - start
    expect(answer.get("type"), "done", "the restarted highlight's answer")
    band.d.switch_to.window(band.popup)
    expect(band.script("const done = arguments[arguments.length - 1]; window.yvbenchEarlier.then(done);", run_async=True),
           "done", "the earlier highlight's answer")
    return (took, *frames(band, start))


def reference(band, page, places):
    fresh_page(band, page)
    band.d.switch_to.window(band.page)
    band.d.set_script_timeout(300)
    took, _ = band.script(RUN_REFERENCE, places, run_async=True)
    return took / 1000.0


def run_page(band, page, rounds, results):
    band.choose(page.category, page.name[:40])
    print(f"{page.name}: {len(page.html.encode()) / 1048576:.2f} MiB", flush=True)
    rows = []
    spans = None
    for r in range(rounds):
        fresh_page(band, page)
        first, first_spans, first_frame = whole(band, page)
        summary = band.span_summary()
        spans = spans or summary
        expect(summary, spans, "the spans of the highlight")
        band.d.switch_to.window(band.page)
        places = band.script(PLACES)
        scroll(band)
        again, again_spans, again_frame = whole(band, page)
        expect(band.span_summary(), spans, "the spans of the highlight again")

        fresh_page(band, page)
        lone, _, _ = whole(band, page)
        fresh_page(band, page)
        restart, restart_spans, restart_frame = restarted(band, page)
        expect(band.span_summary(), spans, "the spans of the restarted highlight")

        ref = reference(band, page, places)
        expect(band.span_summary(), spans, "the spans of the reference")
        rows.append({"first": first, "first spans": first_spans, "first frame": first_frame,
                     "again": again, "again spans": again_spans, "again frame": again_frame,
                     "lone": lone, "restarted": restart, "restarted spans": restart_spans, "restarted frame": restart_frame,
                     "reference": ref})
        print(f"  round {r + 1}: highlight {first:.2f} s (first spans after {first_spans:.2f} s, longest frame "
              f"{first_frame:.2f} s); again {again:.2f} s (first spans {again_spans:.2f} s, longest frame "
              f"{again_frame:.2f} s); restarted {restart:.2f} s against a lone {lone:.2f} s (first spans "
              f"{restart_spans:.2f} s, longest frame {restart_frame:.2f} s); reference {ref:.2f} s", flush=True)
    median = {k: statistics.median(row[k] for row in rows) for k in rows[0]}
    # (A restarted highlight's first spans cannot be told from those the
    # earlier one put in before it stopped: they are printed, not checked.)
    checks = [
        ("first spans on screen", max(median["first spans"], median["again spans"]), FIRST_SPANS, "s"),
        ("longest frame", max(median["first frame"], median["again frame"], median["restarted frame"]), LONGEST_FRAME, "s"),
        ("second highlight / first", median["again"] / median["first"], AGAIN, ""),
        ("restarted / lone", median["restarted"] / median["lone"], RESTARTED, ""),
        ("highlight / reference", median["first"] / median["reference"], REFERENCE, ""),
    ]
    print(f"  spans: {spans['count']}; medians: highlight {median['first']:.2f} s, again {median['again']:.2f} s, "
          f"restarted {median['restarted']:.2f} s, lone {median['lone']:.2f} s, reference {median['reference']:.2f} s")
    for what, value, target, unit in checks:
        met = value <= target
        results.append(met)
        print(f"  {what}: {value:.2f}{unit}, target at most {target:.2f}{unit}: {'met' if met else 'NOT MET'}")


def run(args, work):
    pages = []
    served = {}
    folders = {}
    table = {"topics": {"0": ""}, "profiles": {}}
    candidates = [("generated 5 MB manual", None, "big.html")] + real_pages()
    if args.only:
        candidates = [c for c in candidates if args.only.lower() in c[0].lower()]
    for i, (name, folder, path) in enumerate(candidates):
        category = 20 + i
        prefix = f"/p{i}/"
        if folder is None:
            html = bigpage.generate()
            served[prefix + path] = html
            profile, keywords = bigpage.profile_text(), bigpage.keywords()
        else:
            with open(os.path.join(folder, path), encoding="utf-8", errors="replace") as f:
                html = f.read()
            folders[prefix] = folder
            words = page_words(html)
            profile = "".join(words[r] + " " for r in range(7, 700, 7) if r < len(words))
            keywords = " ".join(words[r] for r in (5, 31, 207) if r < len(words))
        table["topics"]["0"] += f"CAT::Page {i}::{category}##"
        table["topics"][str(category)] = ""
        table["profiles"][str(category)] = profile
        pages.append(Page(name, None, html, category, profile, keywords))
        pages[-1].path = prefix + path
    missing = {"postgresql-doc-15": POSTGRES, "python3-doc": PYTHON, "nodejs-doc": NODE}
    for package, folder in missing.items():
        if not os.path.isdir(folder):
            print(f"not installed, left out: {package} ({folder})")
    with band_session(args, work, table, served, work, own_window=True, folders=folders) as (band, _, server):
        results = []
        with open("/proc/loadavg") as f:
            print("load average at the start:", f.read().split()[:3])
        for page in pages:
            page.url = server.base + page.path
            run_page(band, page, args.rounds, results)
        with open("/proc/loadavg") as f:
            print("load average at the end:", f.read().split()[:3])
        print(f"targets met: {sum(results)} of {len(results)}")


def main():
    parser = argparse.ArgumentParser()
    for name in ("--host", "--program", "--extension", "--bus-config"):
        parser.add_argument(name, required=True)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--only", help="only the pages whose name holds this text")
    args = parser.parse_args()
    work = tempfile.mkdtemp(prefix="yvbandbench-")
    try:
        run(args, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
