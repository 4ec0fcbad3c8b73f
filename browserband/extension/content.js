// The band's side in a page: injected into every frame of the tab when a
// command needs the page. It reads the page's data, reads the text as
// sentences of word steps for a highlight and hands them out in batches
// (the visible part of the page first), wraps the steps the host marks in
// spans a slice at a time, and removes those spans again. It runs in the
// extension's own world: page scripts cannot reach these functions.
"use strict";

if (!globalThis.yvbandPage) {
  globalThis.yvbandPage = (() => {
    // The host's caps (BandLimits.h): no more is read than it would take.
    const MAX_SENTENCES = 100000;
    const MAX_STEPS = 4096;
    const MAX_ANCHORS = 10000;
    const SPAN_ID = "YV2";
    // Elements whose text is not the page's readable text.
    const SKIPPED = new Set(["script", "style", "noscript", "template", "textarea", "input", "select",
      "option", "button", "object", "embed", "iframe", "frame", "frameset", "head", "svg", "math", "canvas"]);
    const HTML_WS = /[ \t\n\r\f]+/g;
    const HTML_WS_RUN = /[ \t\n\r\f]{2,}/g;
    const HTML_WS_LEAD = /[ \t\n\r\f]*/y;
    const HTML_WS_OTHER = /[\t\n\r\f]/;
    const ANY_WS = /\s/g;
    const NON_WS = /\S/g;
    // A batch of sentences for the host holds about this much text (UTF-16
    // units): the first, the screenful, little, so that its marks come back
    // at once; the others much more, so that a large page is not drawn again
    // for each of many small batches (each drawing of a large page takes long
    // whatever changed), and still a fraction of a second of the page's time.
    const FIRST_BATCH_TEXT = 16 * 1024;
    const BATCH_TEXT = 512 * 1024;
    // Spans are put in for about this long at a time, longer on a page that
    // takes long to draw (up to the most); the page then gets its turn to
    // draw and to answer the user.
    const SLICE_MS = 8;
    const MAX_SLICE_MS = 100;

    // The last reading of a highlight: the text, the nodes it came from and
    // the places of the steps handed out, so that the host's marks are
    // applied to the same text; and the marks waiting to go in.
    let reading = null;

    // A task of its own for each slice: unlike timers, messages are not
    // slowed down in a tab in the background.
    const slices = new MessageChannel();
    let slicePosted = false;
    slices.port1.onmessage = () => {
      slicePosted = false;
      applySlice();
    };
    const nextSlice = () => {
      if (!slicePosted) slices.port2.postMessage(null);
      slicePosted = true;
    };

    function pageData(withAnchors) {
      let index = -1;
      try {
        if (window.parent !== window) {
          const frames = window.parent.frames;
          for (let i = 0; i < frames.length; i++) {
            if (frames[i] === window) { index = i; break; }
          }
        }
      } catch (e) { /* a parent out of reach: order unknown */ }
      const body = document.body;
      const type = document.contentType;
      return {
        url: location.href,
        title: document.title,
        html: type === "text/html" || type === "application/xhtml+xml",
        frameset: !!body && body.localName === "frameset",
        anchors: withAnchors ? Array.from(document.links, (a) => a.href).slice(0, MAX_ANCHORS) : [],
        index,
      };
    }

    // Takes the band's spans out, each span's text back where it was cut
    // from; with a budget, a slice of time at a time (the page draws and
    // answers between slices), resolving when all are out.
    function removeHighlights(budget) {
      const spans = document.querySelectorAll("span#" + SPAN_ID);
      let next = 0;
      const slice = () => {
        const started = performance.now();
        const parents = new Set();
        for (; next < spans.length; next++) {
          const span = spans[next];
          const parent = span.parentNode;
          if (!parent) continue;
          // The band's span holds one text: one operation puts it back.
          const only = span.firstChild;
          if (only && !only.nextSibling) parent.replaceChild(only, span);
          else span.replaceWith(...span.childNodes);
          parents.add(parent);
          if (budget && (next & 255) === 255 && performance.now() - started >= budget) {
            next++;
            break;
          }
        }
        // The words go back into the text they were cut from.
        for (const parent of parents) {
          if (parent.isConnected) parent.normalize();
        }
      };
      if (!budget) {
        slice();
        return undefined;
      }
      return new Promise((resolve) => {
        const channel = new MessageChannel();
        channel.port1.onmessage = () => {
          slice();
          if (next < spans.length) channel.port2.postMessage(null);
          else resolve(spans.length);
        };
        channel.port2.postMessage(null);
      });
    }

    // The readable text of the body with HTML's white space collapsed, and
    // runs that map each stretch of it back to its text node: flat, four
    // numbers a run (start in text, node index, start in node, length), a
    // run as long as text and node go on together.
    function readText() {
      const body = document.body;
      if (!body) return null;
      const nodes = [];
      const data = [];   // each node's text as it was read
      const pieces = [];
      const runs = [];
      let length = 0;
      let lastSpace = true;
      let lastBlock = null;
      const visible = new Map();
      const blocks = new Map();

      const isVisible = (el) => {
        let v = visible.get(el);
        if (v === undefined) {
          v = el.checkVisibility({checkVisibilityCSS: true, visibilityProperty: true}) ||
              getComputedStyle(el).display === "contents";
          visible.set(el, v);
        }
        return v;
      };
      const blockOf = (el) => {
        const start = el;
        while (el && el !== body) {
          const b = blocks.get(el);
          if (b !== undefined) { blocks.set(start, b); return b; }
          const display = getComputedStyle(el).display;
          if (display !== "inline" && display !== "contents") break;
          el = el.parentElement;
        }
        blocks.set(start, el);
        return el;
      };
      const emit = (text, node, at) => {
        pieces.push(text);
        if (node >= 0) {
          const k = runs.length - 4;
          if (k >= 0 && runs[k + 1] === node && runs[k] + runs[k + 3] === length && runs[k + 2] + runs[k + 3] === at) {
            runs[k + 3] += text.length;
          } else {
            runs.push(length, node, at, text.length);
          }
        }
        length += text.length;
      };
      // A stretch of a node whose white space is single characters: each
      // becomes one blank, so the stretch keeps its length and maps to the
      // node as it stands.
      const emitStretch = (d, from, to, index) => {
        const s = d.substring(from, to);
        emit(HTML_WS_OTHER.test(s) ? s.replace(HTML_WS, " ") : s, index, from);
      };
      const readNode = (n) => {
        const parent = n.parentElement;
        if (!parent || !isVisible(parent)) return;
        const block = blockOf(parent);
        if (block !== lastBlock) {
          if (length > 0) emit("\n", -1, 0);  // a new block starts a new sentence
          lastSpace = true;
          lastBlock = block;
        }
        const index = nodes.length;
        const d = n.data;
        nodes.push(n);
        data.push(d);
        let pos = 0;
        if (lastSpace) {
          HTML_WS_LEAD.lastIndex = 0;
          HTML_WS_LEAD.exec(d);
          pos = HTML_WS_LEAD.lastIndex;
        }
        if (pos >= d.length) return;
        // Longer runs of white space become one blank each.
        HTML_WS_RUN.lastIndex = pos;
        for (let m = HTML_WS_RUN.exec(d); m; m = HTML_WS_RUN.exec(d)) {
          if (m.index > pos) emitStretch(d, pos, m.index, index);
          emit(" ", index, m.index);
          pos = m.index + m[0].length;
        }
        if (pos < d.length) emitStretch(d, pos, d.length, index);
        lastSpace = pieces[pieces.length - 1].endsWith(" ");
      };

      // The body's elements and texts in document order; an element skipped
      // or not shown is passed over with all it holds.
      let n = body.firstChild;
      while (n) {
        if (n.nodeType === Node.ELEMENT_NODE) {
          if (!SKIPPED.has(n.localName) && isVisible(n)) {
            if (n.localName === "br" && !lastSpace) { emit(" ", -1, 0); lastSpace = true; }
            if (n.firstChild) { n = n.firstChild; continue; }
          }
        } else if (n.nodeType === Node.TEXT_NODE) {
          readNode(n);
        }
        while (n && n !== body && !n.nextSibling) n = n.parentNode;
        n = n && n !== body ? n.nextSibling : null;
      }
      return {text: pieces.join(""), nodes, data, runs};
    }

    // The sentences of the text that hold a step (some character that is not
    // white space), up to the cap: their bounds, in document order.
    function sentenceBounds(text, lang) {
      const starts = [];
      const ends = [];
      for (const s of new Intl.Segmenter(lang, {granularity: "sentence"}).segment(text)) {
        if (starts.length >= MAX_SENTENCES) break;
        const end = s.index + s.segment.length;
        NON_WS.lastIndex = s.index;
        const m = NON_WS.exec(text);
        if (!m || m.index >= end) continue;
        starts.push(s.index);
        ends.push(end);
      }
      return {starts, ends};
    }

    // The index of the first of the sorted values above x.
    function upperBound(values, x) {
      let lo = 0;
      let hi = values.length;
      while (lo < hi) {
        const mid = (lo + hi) >> 1;
        if (values[mid] <= x) lo = mid + 1;
        else hi = mid;
      }
      return lo;
    }

    // The sentences on screen: those from the first character at the top of
    // the window to the last at its bottom. The text nodes are in document
    // order, which is mostly the order down the page: the first node whose
    // box reaches into the window and the last that starts in it are found
    // first, then the characters at the window's edges within them (a node
    // may hold a long text).
    function visibleSentences(read, bounds) {
      const {nodes, runs} = read;
      const count = bounds.starts.length;
      if (!nodes.length || !count) return [0, 0];
      const range = document.createRange();
      const height = window.innerHeight || document.documentElement.clientHeight;
      const boxOf = (i) => {
        range.selectNodeContents(nodes[i]);
        return range.getBoundingClientRect();
      };
      const shown = (r) => r.width > 0 || r.height > 0;  // white space between blocks has no box
      let lo = 0;
      let hi = nodes.length;
      while (lo < hi) {
        const mid = (lo + hi) >> 1;
        let r = null;
        for (let j = mid; j < nodes.length && j < mid + 64 && !r; j++) {
          const b = boxOf(j);
          if (shown(b)) r = b;
        }
        if (r && r.bottom <= 0) lo = mid + 1;
        else hi = mid;
      }
      if (lo >= nodes.length) return [0, 0];
      let last = lo;
      for (let i = lo; i < nodes.length && i < lo + 4096; i++) {
        const r = boxOf(i);
        if (!shown(r)) continue;
        if (r.top >= height) break;
        last = i;
      }
      // The position in the text of offset at of node i (the next one kept
      // when white space there was collapsed away).
      const textAt = (i, at) => {
        let a = 0;
        let b = runs.length / 4;
        while (a < b) {
          const mid = (a + b) >> 1;
          const k = mid * 4;
          if (runs[k + 1] < i || (runs[k + 1] === i && runs[k + 2] + runs[k + 3] <= at)) a = mid + 1;
          else b = mid;
        }
        const k = a * 4;
        if (k >= runs.length) return read.text.length;
        return runs[k + 1] === i && runs[k + 2] <= at ? runs[k] + (at - runs[k + 2]) : runs[k];
      };
      // The character at the left of the window's row y, when it is in node i.
      const offsetAt = (i, y) => {
        const box = boxOf(i);
        const x = Math.max(0, box.left) + 1;
        let node = null;
        let offset = 0;
        if (document.caretPositionFromPoint) {
          const p = document.caretPositionFromPoint(x, y);
          if (p) ({offsetNode: node, offset} = p);
        } else if (document.caretRangeFromPoint) {
          const r = document.caretRangeFromPoint(x, y);
          if (r) ({startContainer: node, startOffset: offset} = r);
        }
        return node === nodes[i] ? offset : -1;
      };
      const top = offsetAt(lo, 1);
      const bottom = offsetAt(last, height - 1);
      const from = textAt(lo, Math.max(0, top));
      const to = bottom >= 0 ? textAt(last, bottom + 1) : textAt(last + 1, 0);
      const first = Math.min(upperBound(bounds.ends, from), count - 1);
      return [first, Math.min(count, Math.max(first + 1, upperBound(bounds.starts, to - 1)))];
    }

    // Reads the document for a highlight: the old spans go first, so that
    // the host's marks refer to the page without them. Returns how many
    // sentences the page will hand out.
    function read(tag) {
      if (reading) finishReading(reading);
      reading = null;
      removeHighlights();
      const text = readText();
      const lang = document.documentElement.lang || undefined;
      const bounds = text ? sentenceBounds(text.text, lang) : {starts: [], ends: []};
      const count = bounds.starts.length;
      const [v0, v1] = text ? visibleSentences(text, bounds) : [0, 0];
      reading = {
        tag,
        text: text ? text.text : "", nodes: text ? text.nodes : [], data: text ? text.data : [],
        runs: text ? text.runs : [],
        starts: bounds.starts, ends: bounds.ends,
        byWord: new Intl.Segmenter(lang, {granularity: "word"}),
        // The screenful first, then on down the page, then what lies above.
        order: [[v0, v1], [v1, count], [0, v0]].filter(([a, b]) => b > a),
        batchText: FIRST_BATCH_TEXT,
        // Where each sentence handed out has its steps' places, and the places.
        stepBase: new Int32Array(count).fill(-1),
        stepCount: new Int32Array(count),
        placeNode: [], placeFrom: [], placeTo: [],
        // The marks waiting to go in (place, style), the next of them, how
        // many went in, and who waits for the last.
        queue: [], next: 0, applied: 0, running: false, waiting: [], sliceEnd: 0,
        // The text pieces each node is cut into so far, and a span to copy per style.
        pieces: new Map(), protos: new Map(),
      };
      return count;
    }

    // The first run at or after run k (a multiple of four) that ends after
    // position i: the one holding i unless i lies between runs (a separator,
    // or white space that was collapsed away); runs.length when none.
    function runFrom(runs, k, i) {
      while (k < runs.length && runs[k] + runs[k + 3] <= i) k += 4;
      return k;
    }

    // Sentences first, first + 1, ... as word steps: a word with the white
    // space after it, punctuation a step of its own; each as its text and
    // the lengths of its steps. Where each step lies in its text node is
    // kept for the marks; a step that runs across nodes cannot be wrapped in
    // one span and is listed as unmarkable.
    function batch(tag) {
      const r = reading;
      if (!r || r.tag !== tag) return null;
      while (r.order.length && r.order[0][0] >= r.order[0][1]) r.order.shift();
      if (!r.order.length) return {first: 0, sentences: [], end: true};
      const span = r.order[0];
      const first = span[0];
      const {text, runs, starts, ends, byWord} = r;
      const out = [];
      let size = 0;
      // The run cursor only moves forward: the steps come in text order.
      let k = 0;
      {
        let lo = 0;
        let hi = runs.length / 4;
        while (lo < hi) {
          const mid = (lo + hi) >> 1;
          if (runs[mid * 4] + runs[mid * 4 + 3] <= starts[first]) lo = mid + 1;
          else hi = mid;
        }
        k = lo * 4;
      }
      const stepStarts = [];
      const stepEnds = [];
      const wordEnds = [];
      let s = first;
      const budget = r.batchText;
      r.batchText = BATCH_TEXT;
      for (; s < span[1] && (size < budget || s === first); s++) {
        const start = starts[s];
        stepStarts.length = stepEnds.length = wordEnds.length = 0;
        const sentence = text.substring(start, ends[s]);
        for (const w of byWord.segment(sentence)) {
          const end = start + w.index + w.segment.length;
          if (w.segment.trim() === "") {
            if (stepEnds.length) stepEnds[stepEnds.length - 1] = end;
            continue;
          }
          if (stepStarts.length >= MAX_STEPS) break;
          stepStarts.push(start + w.index);
          wordEnds.push(end);
          stepEnds.push(end);
        }
        const n = stepStarts.length;
        const lengths = new Array(n);
        const unmarkable = [];
        r.stepBase[s] = r.placeNode.length;
        r.stepCount[s] = n;
        for (let j = 0; j < n; j++) {
          const st = stepStarts[j];
          const wordEnd = wordEnds[j];
          const end = stepEnds[j];
          lengths[j] = end - st;
          // The word in one node, and the white space after it as far as it
          // goes on in that node.
          k = runFrom(runs, k, st);
          let node = -1;
          let a = 0;
          let b = 0;
          if (k < runs.length && runs[k] <= st) {
            const last = runFrom(runs, k, wordEnd - 1);
            if (last < runs.length && runs[last] <= wordEnd - 1 && runs[last + 1] === runs[k + 1]) {
              node = runs[k + 1];
              a = runs[k + 2] + (st - runs[k]);
              b = runs[last + 2] + (wordEnd - 1 - runs[last]) + 1;
              let q = last;
              for (let i = wordEnd; i < end; i++) {
                q = runFrom(runs, q, i);
                if (q >= runs.length || runs[q] > i || runs[q + 1] !== node || runs[q + 2] + (i - runs[q]) !== b) break;
                b++;
              }
            }
          }
          if (node < 0) unmarkable.push(j);
          r.placeNode.push(node);
          r.placeFrom.push(a);
          r.placeTo.push(b);
        }
        const body = n ? text.substring(stepStarts[0], stepEnds[n - 1]).replace(ANY_WS, " ") : "";
        size += body.length;
        out.push(unmarkable.length ? {text: body, steps: lengths, unmarkable} : {text: body, steps: lengths});
      }
      span[0] = s;
      while (r.order.length && r.order[0][0] >= r.order[0][1]) r.order.shift();
      return {first, sentences: out, end: r.order.length === 0};
    }

    // marks: groups from the host, [sentence, step, style index, step, style
    // index, ...], for the reading of this tag; styles: the host's
    // declaration texts. They are queued and put in a slice at a time.
    function apply(tag, marks, styles) {
      const r = reading;
      if (!r || r.tag !== tag || !Array.isArray(marks) || !Array.isArray(styles)) return 0;
      let queued = 0;
      for (const group of marks) {
        if (!Array.isArray(group)) continue;
        const s = group[0];
        if (!Number.isInteger(s) || s < 0 || s >= r.stepBase.length || r.stepBase[s] < 0) continue;
        const base = r.stepBase[s];
        const count = r.stepCount[s];
        for (let i = 1; i + 1 < group.length; i += 2) {
          const step = group[i];
          const style = styles[group[i + 1]];
          if (!Number.isInteger(step) || step < 0 || step >= count || typeof style !== "string" || style === "") continue;
          if (r.placeNode[base + step] < 0) continue;
          r.queue.push(base + step, style);
          queued++;
        }
      }
      if (queued && !r.running) {
        r.running = true;
        nextSlice();
      }
      return queued;
    }

    // Where the text piece of node n that holds [from, to) of the text
    // read there is in the node's list of pieces, -1 when none holds it
    // whole (a span has taken part of it). The list: each piece's start in
    // the text read, and the piece, in order; at first the node alone.
    function pieceAt(r, n, from, to) {
      let list = r.pieces.get(n);
      if (!list) {
        list = [0, r.nodes[n]];
        r.pieces.set(n, list);
      }
      let lo = 0;
      let hi = list.length >> 1;
      while (lo < hi) {
        const mid = (lo + hi) >> 1;
        if (list[mid * 2] <= from) lo = mid + 1;
        else hi = mid;
      }
      if (lo === 0) return -1;
      const slot = (lo - 1) * 2;
      return to - list[slot] <= list[slot + 1].data.length ? slot : -1;
    }

    function spanFor(r, doc, style) {
      let proto = r.protos.get(style);
      if (!proto) {
        // Built with DOM calls: the word stays text whatever it holds, and
        // the style is only ever one of the host's declarations.
        proto = doc.createElement("span");
        proto.id = SPAN_ID;
        proto.setAttribute("style", style);
        r.protos.set(style, proto);
      }
      return proto.cloneNode(false);
    }

    // Puts in marks (from, to, style, ... in order) that fall in the piece
    // of node n at slot: the piece keeps the text before the first, and the
    // spans with the text between them follow it in one insertion.
    function wrapPiece(r, n, slot, marks) {
      const list = r.pieces.get(n);
      const at = list[slot];
      const node = list[slot + 1];
      const doc = node.ownerDocument;
      const d = node.data;
      const fragment = doc.createDocumentFragment();
      const added = [];
      let pos = marks[0] - at;
      const head = pos;
      for (let i = 0; i < marks.length; i += 3) {
        const a = marks[i] - at;
        const b = marks[i + 1] - at;
        if (a > pos) {
          const gap = doc.createTextNode(d.substring(pos, a));
          fragment.appendChild(gap);
          added.push(at + pos, gap);
        }
        const span = spanFor(r, doc, marks[i + 2]);
        span.appendChild(doc.createTextNode(d.substring(a, b)));
        fragment.appendChild(span);
        pos = b;
      }
      if (pos < d.length) {
        const tail = doc.createTextNode(d.substring(pos));
        fragment.appendChild(tail);
        added.push(at + pos, tail);
      }
      node.data = d.substring(0, head);
      node.parentNode.insertBefore(fragment, node.nextSibling);
      list.splice(slot + 2, 0, ...added);
    }

    // Puts in the queued marks for a slice of time. The marks come in text
    // order, so those of one piece follow each other and go in together.
    function applySlice() {
      const r = reading;
      if (!r || !r.running) return;
      const started = performance.now();
      // A slice takes about as long as the page had since the last one: a
      // large page, whose every drawing takes long, is then not drawn again
      // for every few spans.
      const budget = Math.min(MAX_SLICE_MS, Math.max(SLICE_MS, r.sliceEnd ? started - r.sliceEnd : 0));
      const queue = r.queue;
      const marks = [];
      do {
        // The clock is read every so many marks; one piece takes at most
        // that many at a time (a text of a whole page may be one node).
        for (let count = 0; count < 1024 && r.next < queue.length;) {
          const p = queue[r.next];
          const n = r.placeNode[p];
          const slot = pieceAt(r, n, r.placeFrom[p], r.placeTo[p]);
          if (slot < 0) {
            r.next += 2;
            count++;
            continue;
          }
          const list = r.pieces.get(n);
          const at = list[slot];
          const node = list[slot + 1];
          const length = node.data.length;
          const original = r.data[n];
          const live = node.isConnected;
          marks.length = 0;
          let last = at;
          while (r.next < queue.length && count < 1024) {
            const q = queue[r.next];
            if (r.placeNode[q] !== n) break;
            const from = r.placeFrom[q];
            const to = r.placeTo[q];
            if (from < last || to - at > length) break;  // in another piece: looked up again
            // The text is still the one that was read there.
            if (live && node.data.substring(from - at, to - at) === original.substring(from, to)) {
              marks.push(from, to, queue[r.next + 1]);
              last = to;
            }
            r.next += 2;
            count++;
          }
          if (marks.length) {
            try {
              wrapPiece(r, n, slot, marks);
              r.applied += marks.length / 3;
            } catch (e) { /* the page moved the text meanwhile: its marks are left out */ }
          }
        }
      } while (r.next < queue.length && performance.now() - started < budget);
      r.sliceEnd = performance.now();
      if (r.next < queue.length) nextSlice();
      else finishReading(r);
    }

    function finishReading(r) {
      r.queue.length = 0;
      r.next = 0;
      r.running = false;
      for (const resolve of r.waiting.splice(0)) resolve(r.applied);
    }

    // Once every mark of this reading has come: resolves with the number of
    // spans put in when the last is in, and the reading is let go.
    function finish(tag) {
      const r = reading;
      if (!r || r.tag !== tag) return Promise.resolve(0);
      const done = r.running ? new Promise((resolve) => r.waiting.push(resolve)) : Promise.resolve(r.applied);
      return done.then((applied) => {
        if (reading === r) reading = null;
        return applied;
      });
    }

    // The old spans out a slice at a time, before a reading.
    const removeSpans = () => removeHighlights(MAX_SLICE_MS);

    return {pageData, read, batch, apply, finish, removeSpans};
  })();
}
