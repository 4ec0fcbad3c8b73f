// The band's side in a page: injected into every frame of the tab when a
// command needs the page. It reads the page's data, reads the text as
// sentences of word steps for a highlight, wraps the steps the host marks
// in spans, and removes those spans again. It runs in the extension's own
// world: page scripts cannot reach these functions.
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
    const ANY_WS = /\s/g;

    // What the last sentence reading found, so that the marks the host sends
    // back for it are applied to the same text.
    let reading = null;

    function pageData() {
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
        anchors: Array.from(document.links, (a) => a.href).slice(0, MAX_ANCHORS),
        index,
      };
    }

    function removeHighlights() {
      const parents = new Set();
      for (const span of document.querySelectorAll("span#" + SPAN_ID)) {
        const parent = span.parentNode;
        if (!parent) continue;
        span.replaceWith(...span.childNodes);
        parents.add(parent);
      }
      // The words go back into the text they were cut from.
      for (const parent of parents) {
        if (parent.isConnected) parent.normalize();
      }
    }

    // The readable text of the body with HTML's white space collapsed, as
    // runs that map each stretch of it back to its text node.
    function readText() {
      const nodes = [];
      const pieces = [];
      const runs = [];  // [start in text, node index, start in node, length]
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
        while (el && el !== document.body) {
          let b = blocks.get(el);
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
        if (node >= 0) runs.push([length, node, at, text.length]);
        length += text.length;
      };

      const body = document.body;
      if (!body) return null;
      const walker = document.createTreeWalker(body, NodeFilter.SHOW_ELEMENT | NodeFilter.SHOW_TEXT, {
        acceptNode(n) {
          if (n.nodeType === Node.TEXT_NODE) return NodeFilter.FILTER_ACCEPT;
          if (SKIPPED.has(n.localName) || !isVisible(n)) return NodeFilter.FILTER_REJECT;
          return NodeFilter.FILTER_ACCEPT;
        },
      });
      for (let n = walker.nextNode(); n; n = walker.nextNode()) {
        if (n.nodeType === Node.ELEMENT_NODE) {
          if (n.localName === "br" && !lastSpace) { emit(" ", -1, 0); lastSpace = true; }
          continue;
        }
        const parent = n.parentElement;
        if (!parent || !isVisible(parent)) continue;
        const block = blockOf(parent);
        if (block !== lastBlock) {
          if (length > 0) emit("\n", -1, 0);  // a new block starts a new sentence
          lastSpace = true;
          lastBlock = block;
        }
        const index = nodes.length;
        nodes.push(n);
        const data = n.data;
        let pos = 0;
        HTML_WS.lastIndex = 0;
        for (;;) {
          const m = HTML_WS.exec(data);
          const end = m ? m.index : data.length;
          if (end > pos) { emit(data.substring(pos, end), index, pos); lastSpace = false; }
          if (!m) break;
          if (!lastSpace) { emit(" ", index, m.index); lastSpace = true; }
          pos = m.index + m[0].length;
        }
      }
      return {text: pieces.join(""), nodes, runs};
    }

    // The run holding position i of the text, or null for a separator.
    function runAt(runs, i) {
      let lo = 0;
      let hi = runs.length - 1;
      while (lo <= hi) {
        const mid = (lo + hi) >> 1;
        const r = runs[mid];
        if (i < r[0]) hi = mid - 1;
        else if (i >= r[0] + r[3]) lo = mid + 1;
        else return r;
      }
      return null;
    }

    // Where a step lies in its text node: the word and the white space after
    // it that is in the same node; null when the word runs across nodes.
    function placeOf(runs, start, wordEnd, end) {
      const first = runAt(runs, start);
      const last = runAt(runs, wordEnd - 1);
      if (!first || !last || first[1] !== last[1]) return null;
      const a = first[2] + (start - first[0]);
      let b = last[2] + (wordEnd - 1 - last[0]) + 1;
      for (let i = wordEnd; i < end; i++) {
        const r = runAt(runs, i);
        if (!r || r[1] !== first[1] || r[2] + (i - r[0]) !== b) break;
        b++;
      }
      return {n: first[1], a, b};
    }

    // The text as sentences of word steps: a word with the white space after
    // it, punctuation a step of its own. The old spans go first, so that the
    // host's marks refer to the page without them.
    function sentences(tag) {
      removeHighlights();
      const read = readText();
      reading = {tag, nodes: read ? read.nodes : [], places: []};
      if (!read) return [];
      const lang = document.documentElement.lang || undefined;
      const bySentence = new Intl.Segmenter(lang, {granularity: "sentence"});
      const byWord = new Intl.Segmenter(lang, {granularity: "word"});
      const out = [];
      for (const s of bySentence.segment(read.text)) {
        if (out.length >= MAX_SENTENCES) break;
        const steps = [];
        for (const w of byWord.segment(s.segment)) {
          const start = s.index + w.index;
          const end = start + w.segment.length;
          if (w.segment.trim() === "") {
            if (steps.length) steps[steps.length - 1].end = end;
            continue;
          }
          if (steps.length >= MAX_STEPS) break;
          steps.push({start, wordEnd: end, end});
        }
        if (!steps.length) continue;
        const texts = [];
        const unmarkable = [];
        const places = [];
        steps.forEach((st, k) => {
          texts.push(read.text.substring(st.start, st.end).replace(ANY_WS, " "));
          const place = placeOf(read.runs, st.start, st.wordEnd, st.end);
          if (place) {
            place.text = read.nodes[place.n].data.substring(place.a, place.b);
          } else {
            unmarkable.push(k);
          }
          places.push(place);
        });
        reading.places.push(places);
        out.push(unmarkable.length ? {steps: texts, unmarkable} : {steps: texts});
      }
      return out;
    }

    // marks: one group per sentence from the host, [sentence, step, style
    // index, step, style index, ...], for the reading of this tag; styles:
    // the host's declaration texts.
    function apply(tag, marks, styles) {
      if (!reading || reading.tag !== tag) return 0;
      const list = [];
      for (const group of marks) {
        const places = Array.isArray(group) ? reading.places[group[0]] : undefined;
        if (!places) continue;
        for (let i = 1; i + 1 < group.length; i += 2) {
          const place = places[group[i]];
          const style = styles[group[i + 1]];
          if (place && typeof style === "string" && style !== "") list.push([place, style]);
        }
      }
      // Within a node from its end, so that cutting off one word leaves the
      // places of the words before it as they were.
      list.sort((x, y) => (x[0].n - y[0].n) || (y[0].a - x[0].a));
      let applied = 0;
      for (const [place, style] of list) {
        const node = reading.nodes[place.n];
        if (!node.isConnected || node.data.substring(place.a, place.b) !== place.text) continue;
        const word = node.splitText(place.a);
        word.splitText(place.b - place.a);
        // Built with DOM calls: the word stays text whatever it holds, and
        // the style is only ever one of the host's declarations.
        const span = node.ownerDocument.createElement("span");
        span.id = SPAN_ID;
        span.setAttribute("style", style);
        word.replaceWith(span);
        span.appendChild(word);
        applied++;
      }
      reading = null;
      return applied;
    }

    return {pageData, sentences, apply, removeHighlights};
  })();
}
