// The band's side in a page: injected into every frame of the tab when a
// command needs the page. It reads the page's data; for a highlight it takes
// the band's old spans out, reads the text as sentences of word steps and
// hands them out in batches (the part on screen first), and wraps the steps
// the host marks in spans. All of that runs a slice of time at a time, so
// that the page draws and answers between slices, and a new highlight stops
// whatever the last one still had to do. It runs in the extension's own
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
      "option", "button", "object", "embed", "iframe", "frame", "frameset", "head", "svg", "math", "canvas",
      "video", "audio"]);
    // Inside a section whose drawing the browser may skip (content-visibility:
    // auto), asking for one element's style makes the browser work out that
    // element alone, at tens to hundreds of microseconds each: a large manual
    // built of such sections froze for seconds. There the section decides
    // for what it holds: its elements are taken by their kind, as the
    // browser shows them unless the page's style says otherwise (the blocks
    // below start blocks of their own; those hidden by their kind or by the
    // hidden attribute are passed over).
    const BLOCKS = new Set(["address", "article", "aside", "blockquote", "caption", "center", "dd", "details",
      "dialog", "dir", "div", "dl", "dt", "fieldset", "figcaption", "figure", "footer", "form", "h1", "h2", "h3",
      "h4", "h5", "h6", "header", "hgroup", "hr", "legend", "li", "listing", "main", "menu", "nav", "ol",
      "optgroup", "p", "plaintext", "pre", "rt", "search", "section", "summary", "table", "tbody", "td", "tfoot",
      "th", "thead", "tr", "ul", "xmp"]);
    const HIDDEN = new Set(["area", "base", "basefont", "datalist", "link", "meta", "noembed", "noframes", "param",
      "rp", "title"]);
    const HTML_WS = /[ \t\n\r\f]+/g;
    const HTML_WS_RUN = /[ \t\n\r\f]{2,}/g;
    const HTML_WS_LEAD = /[ \t\n\r\f]*/y;
    const HTML_WS_OTHER = /[\t\n\r\f]/;
    const ANY_WS = /\s/g;
    const NON_WS = /\S/;
    // A batch of sentences for the host holds about this much text (UTF-16
    // units): the first, the screenful, little, so that its marks come back
    // at once; the others much more, so that a large page is not drawn again
    // for each of many small batches (each drawing of a large page takes long
    // whatever changed).
    const FIRST_BATCH_TEXT = 16 * 1024;
    const BATCH_TEXT = 512 * 1024;
    // The text read is cut into sentences about this much at a time.
    const CHUNK_TEXT = 64 * 1024;
    // A slice that reads runs for about this long: the page then gets its
    // turn to draw and to answer the user. One that puts marks in aims at a
    // frame of about so long with its drawing, and runs from so long (a page
    // whose every drawing takes long would otherwise be drawn again for few
    // spans each time) to so long;
    // while the page is still read, marks go in at most once in so long.
    const SLICE_MS = 8;
    const READ_MS = 40;
    const FRAME_AIM_MS = 200;
    const MIN_MARKS_MS = 40;
    const MAX_MARKS_MS = 120;
    const READING_GAP_MS = 1000;
    // Marks wait so long after the start unless the command ends first: a
    // page read and answered within that time is laid out again once for
    // all its marks, not once for its screenful and once for the rest.
    const HOLD_MS = 300;

    // The highlight under way in this document: the old spans going out,
    // the reading, the sentences handed out and the marks going in.
    let job = null;
    let lastTag = 0;

    // A task of its own for each slice: unlike timers, messages are not
    // slowed down in a tab in the background.
    const slices = new MessageChannel();
    let slicePosted = false;
    slices.port1.onmessage = () => {
      slicePosted = false;
      if (job) runSlice(job);
    };
    const nextSlice = () => {
      if (!slicePosted) slices.port2.postMessage(null);
      slicePosted = true;
    };

    // tag: that of a highlight about to start, which stops the one under way
    // at once (unless a later one began), so that its reading or marks do
    // not hold up the new one's start; 0 for other commands.
    function pageData(withAnchors, tag) {
      if (tag && tag >= lastTag) {
        lastTag = tag;
        stop();
      }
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

    // --- the old spans -------------------------------------------------------

    const isBandSpan = (n) => n.nodeType === Node.ELEMENT_NODE && n.localName === "span" && n.id === SPAN_ID;
    const isText = (n) => n && n.nodeType === Node.TEXT_NODE;

    // The text nodes next to each other around node, joined into the first
    // of them in one write.
    function joinTexts(node) {
      let first = node;
      while (isText(first.previousSibling)) first = first.previousSibling;
      if (first === node && !isText(node.nextSibling)) return;
      const parts = [first.data];
      for (let n = first.nextSibling; isText(n);) {
        const after = n.nextSibling;
        parts.push(n.data);
        n.remove();
        n = after;
      }
      first.data = parts.join("");
    }

    // Takes out the band's spans of the list that go (rm.goes), from the
    // next on, until the time is up; true when none is left. A span the band
    // put in holds one text, cut from the text around it: the text before
    // it, the spans and the pieces between them go back into one text node
    // in one write, the page's own node where there was one, so that the
    // words are whole again for the next reading.
    function removeSome(rm, until) {
      const spans = rm.spans;
      const goes = rm.goes;
      let count = 0;
      let check = 256;
      while (rm.next < spans.length) {
        const span = spans[rm.next++];
        const parent = span.parentNode;
        if (parent && goes(span)) {
          const only = span.firstChild;
          if (isText(only) && !only.nextSibling) {
            let keep = span.previousSibling;
            if (!isText(keep)) {
              keep = document.createTextNode("");
              parent.insertBefore(keep, span);
            }
            const parts = [keep.data];
            // The clock is read again soon even on one long line: the rest
            // of such a run joins this text when its next span comes.
            for (let n = span, run = 0; n && run < 4096; run++) {
              let piece;
              if (isText(n)) piece = n.data;
              else if (isBandSpan(n) && goes(n) && isText(n.firstChild) && !n.firstChild.nextSibling) piece = n.firstChild.data;
              else break;
              parts.push(piece);
              const after = n.nextSibling;
              n.remove();
              n = after;
              count++;
            }
            keep.data = parts.join("");
          } else {
            const children = Array.from(span.childNodes);
            span.replaceWith(...children);
            if (children.length) {
              if (isText(children[0])) joinTexts(children[0]);
              const last = children[children.length - 1];
              if (last.parentNode && isText(last)) joinTexts(last);
            }
          }
        }
        if (++count >= check) {
          check = count + 256;
          if (performance.now() >= until) return false;
        }
      }
      return true;
    }

    // --- reading -------------------------------------------------------------

    const CONTENTS = {block: false, cv: false, closed: false};
    const INLINE_SHOWN = CONTENTS;
    const SHOWN_INLINE = CONTENTS;
    const SHOWN_BLOCK = {block: true, cv: false, closed: false};

    // How the reading takes an element: null when it and all it holds are
    // passed over (not shown), else whether it starts a block of its own,
    // whether its drawing may be skipped (content-visibility: auto) and
    // whether it is a closed <details>, which shows its summary alone.
    function classify(el, inSkippable) {
      const name = el.localName;
      if (SKIPPED.has(name)) return null;
      if (inSkippable) {
        if (HIDDEN.has(name) || el.hidden || (name === "dialog" && !el.open)) return null;
        if (name === "details" && !el.open) return {block: true, cv: false, closed: true};
        return BLOCKS.has(name) ? SHOWN_BLOCK : SHOWN_INLINE;
      }
      const style = getComputedStyle(el);
      const display = style.display;
      if (display === "none") return null;
      if (display === "contents") return CONTENTS;
      if (style.visibility !== "visible") return null;
      const cv = style.contentVisibility;
      if (cv === "hidden") return null;
      const closed = name === "details" && !el.open;
      if (cv === "auto" || closed) return {block: display !== "inline", cv: cv === "auto", closed};
      return display === "inline" ? SHOWN_INLINE : SHOWN_BLOCK;
    }

    // Where the reading starts: the block of the text at the top of the
    // window, with what the walk needs to know of its ancestors; null when
    // it starts at the top of the body.
    function visibleStart(body) {
      const width = window.innerWidth || document.documentElement.clientWidth;
      const height = window.innerHeight || document.documentElement.clientHeight;
      // The text nearest a row of the window, looked for from that row
      // inwards, step by step.
      const textAt = (from, step) => {
        for (let y = from; y > 0 && y < height; y += step) {
          for (const x of [0.1, 0.3, 0.5, 0.7]) {
            const p = caretAt(x * width, y);
            if (p && isText(p.node) && NON_WS.test(p.node.data) && body.contains(p.node)) return p;
          }
        }
        return null;
      };
      const hit = textAt(2, 24);
      if (!hit) return null;
      // The ancestors from the body down, each taken as the walk takes it.
      const chain = [];
      for (let el = hit.node.parentElement; el && el !== body; el = el.parentElement) chain.push(el);
      chain.reverse();
      const stack = [{el: body, block: body, cv: false, closed: false}];
      let block = null;
      for (const el of chain) {
        const top = stack[stack.length - 1];
        if (top.closed && el.localName !== "summary") return null;
        const k = classify(el, top.cv);
        if (!k) return null;  // not read at all: the whole page is read from the top
        const entry = {el, block: k.block ? el : top.block, cv: top.cv || k.cv, closed: k.closed};
        if (k.block) block = el;
        stack.push(entry);
      }
      if (!block) return null;
      // The walk starts at the block holding the text; its ancestors'
      // entries stay on the stack.
      const at = chain.indexOf(block);
      // The last text on screen ends the first batch, when it comes after.
      let bottom = textAt(height - 2, -24);
      if (bottom && hit.node.compareDocumentPosition(bottom.node) & Node.DOCUMENT_POSITION_PRECEDING) bottom = null;
      return {block, stack: stack.slice(0, at + 1), node: hit.node, offset: hit.offset, bottom};
    }

    function caretAt(x, y) {
      if (document.caretPositionFromPoint) {
        const p = document.caretPositionFromPoint(x, y);
        return p ? {node: p.offsetNode, offset: p.offset} : null;
      }
      if (document.caretRangeFromPoint) {
        const r = document.caretRangeFromPoint(x, y);
        return r ? {node: r.startContainer, offset: r.startOffset} : null;
      }
      return null;
    }

    // One walk over part of the body in document order, from start to stop
    // (exclusive), as text with HTML's white space collapsed and runs that
    // map each stretch of it back to its text node: flat, four numbers a
    // run (start in the walk's text, node index, start in node, length), a
    // run as long as text and node go on together.
    function newPass(start, stop, stack, root) {
      return {n: start, stop, stack, root, length: 0, lastSpace: true, lastBlock: null,
              pieces: [], sepPiece: 0, runs: [], chunks: [], chunkStart: 0,
              visibleNode: null, visibleOffset: 0, visibleAt: -1,
              bottomNode: null, bottomOffset: 0, bottomAt: -1, k: 0, kAt: -1, done: false};
    }

    function emit(pass, text, node, at) {
      pass.pieces.push(text);
      if (node >= 0) {
        const runs = pass.runs;
        const k = runs.length - 4;
        if (k >= 0 && runs[k + 1] === node && runs[k] + runs[k + 3] === pass.length && runs[k + 2] + runs[k + 3] === at) {
          runs[k + 3] += text.length;
        } else {
          runs.push(pass.length, node, at, text.length);
        }
      }
      pass.length += text.length;
    }

    // A stretch of a node whose white space is single characters: each
    // becomes one blank, so the stretch keeps its length and maps to the
    // node as it stands.
    function emitStretch(pass, d, from, to, index) {
      const s = d.substring(from, to);
      emit(pass, HTML_WS_OTHER.test(s) ? s.replace(HTML_WS, " ") : s, index, from);
    }

    function readNode(j, pass, n, block, holder) {
      if (block !== pass.lastBlock) {
        if (pass.length > 0) {
          emit(pass, "\n", -1, 0);  // a new block starts a new sentence
          pass.sepPiece = pass.pieces.length;
        }
        pass.lastSpace = true;
        pass.lastBlock = block;
      }
      const index = j.nodes.length;
      const d = n.data;
      j.nodes.push(n);
      j.data.push(d);
      j.holders.push(holder);
      if (n === pass.visibleNode) pass.visibleAt = pass.length + pass.visibleOffset;
      if (n === pass.bottomNode) pass.bottomAt = pass.length + pass.bottomOffset;
      let pos = 0;
      if (pass.lastSpace) {
        HTML_WS_LEAD.lastIndex = 0;
        HTML_WS_LEAD.exec(d);
        pos = HTML_WS_LEAD.lastIndex;
      }
      if (pos >= d.length) return;
      // Longer runs of white space become one blank each.
      HTML_WS_RUN.lastIndex = pos;
      for (let m = HTML_WS_RUN.exec(d); m; m = HTML_WS_RUN.exec(d)) {
        if (m.index > pos) emitStretch(pass, d, pos, m.index, index);
        emit(pass, " ", index, m.index);
        pos = m.index + m[0].length;
      }
      if (pos < d.length) emitStretch(pass, d, pos, d.length, index);
      pass.lastSpace = pass.pieces[pass.pieces.length - 1].endsWith(" ");
    }

    // The band's spans in an element the reading passes over are not read,
    // so never put back: they go at the end.
    function passOver(j, el) {
      if (isBandSpan(el)) j.extra.push(el);
      if (!el.firstElementChild) return;
      // By tag: a query by the id would look at every element of the page
      // that has it.
      for (const span of el.getElementsByTagName("span")) if (span.id === SPAN_ID) j.extra.push(span);
    }

    // Walks on until the time is up; an element skipped or not shown is
    // passed over with all it holds. True when the pass has ended.
    function walkSome(j, pass, until) {
      let n = pass.n;
      if (n && !n.isConnected) n = null;  // the page took it away meanwhile: nothing more here
      const stack = pass.stack;
      let count = 0;
      while (n && n !== pass.stop) {
        const top = stack[stack.length - 1];
        let down = false;
        if (top.closed && !(n.nodeType === Node.ELEMENT_NODE && n.localName === "summary")) {
          // A closed <details> shows its summary alone.
          if (j.hadOld && n.nodeType === Node.ELEMENT_NODE) passOver(j, n);
        } else if (n.nodeType === Node.ELEMENT_NODE) {
          const only = j.hadOld && isBandSpan(n) ? n.firstChild : undefined;
          if (only !== undefined && isText(only) && !only.nextSibling) {
            // A span of the last highlight holding one text is read as that
            // text, which is the page's.
            readNode(j, pass, only, top.block, n);
          } else if (n.firstChild || n.localName === "br") {
            // An element holding nothing has nothing to read (a line break
            // aside). Any other span of the band is read through and goes
            // at the end.
            if (only !== undefined) j.extra.push(n);
            const k = only !== undefined ? INLINE_SHOWN : classify(n, top.cv);
            if (!k && j.hadOld) passOver(j, n);
            if (k) {
              if (n.localName === "br") {
                if (!pass.lastSpace) {
                  emit(pass, " ", -1, 0);
                  pass.lastSpace = true;
                }
              } else if (n.firstChild) {
                stack.push({el: n, block: k.block ? n : top.block, cv: top.cv || k.cv, closed: k.closed});
                n = n.firstChild;
                down = true;
              }
            }
          }
        } else if (n.nodeType === Node.TEXT_NODE) {
          readNode(j, pass, n, top.block, null);
        }
        if (!down) {
          while (n && n !== pass.root && !n.nextSibling) {
            n = n.parentNode;
            if (stack.length > 1 && stack[stack.length - 1].el === n) stack.pop();
          }
          n = n && n !== pass.root ? n.nextSibling : null;
        }
        if ((++count & 63) === 0 && performance.now() >= until) break;
      }
      pass.n = n && n !== pass.stop ? n : null;
      return pass.n === null;
    }

    // The text read since the last cut that ends with a block (all of it
    // once the pass has ended) becomes a chunk, which is cut into sentences:
    // a sentence never runs on past the end of its block.
    function cutChunk(j, pass) {
      const upto = pass.done ? pass.pieces.length : pass.sepPiece;
      if (upto === 0) return;
      const text = pass.pieces.length === upto ? pass.pieces.join("") : pass.pieces.slice(0, upto).join("");
      pass.pieces.splice(0, upto);
      pass.sepPiece = 0;
      const offset = pass.chunkStart;
      pass.chunkStart += text.length;
      pass.chunks.push({offset, text, segments: j.bySentence.segment(text)[Symbol.iterator]()});
    }

    // The reading of the document for a highlight: the part from the block
    // at the top of the window down to the end first, then the part above
    // it; within the first block, the sentences above the window go last.
    function startReading(j) {
      const body = document.body;
      j.passes = [];
      const start = body ? visibleStart(body) : null;
      if (body && start) {
        const first = newPass(start.block, null, start.stack, body);
        first.visibleNode = start.node;
        first.visibleOffset = start.offset;
        if (start.bottom) {
          first.bottomNode = start.bottom.node;
          first.bottomOffset = start.bottom.offset;
        }
        j.passes.push(first);
        j.passes.push(newPass(body.firstChild, start.block, [{el: body, block: body, cv: false, closed: false}], body));
      } else if (body) {
        j.passes.push(newPass(body.firstChild, null, [{el: body, block: body, cv: false, closed: false}], body));
      }
      j.pass = 0;
    }

    // Reads on until the time is up: sentences cut are made ready to hand
    // out first, then the text already read is cut, then more is read.
    function readSome(j, until) {
      while (performance.now() < until) {
        if (j.toPrepare.length > j.prepared) {
          prepareSome(j, until);
          continue;
        }
        j.toPrepare.length = 0;
        j.prepared = 0;
        const pass = j.capped ? null : j.passes[j.pass];
        if (!pass) {
          if (j.later.length) {
            j.toPrepare = j.later;
            j.later = [];
            continue;
          }
          j.readDone = true;
          return;
        }
        const chunk = pass.chunks[0];
        if (chunk) {
          cutSentences(j, pass, chunk, until);
          continue;
        }
        if (pass.done) {
          j.pass++;
          continue;
        }
        pass.done = walkSome(j, pass, until);
        if (pass.done && j.pass === 1 && pass.length > 0) {
          emit(pass, "\n", -1, 0);  // the first block read comes after it
        }
        cutChunk(j, pass);
      }
    }

    // The sentences of a chunk that hold a step (some character that is not
    // white space).
    function cutSentences(j, pass, chunk, until) {
      const first = j.pass === 0 && j.passes.length > 1;
      let count = 0;
      for (;;) {
        const s = chunk.segments.next();
        if (s.done) {
          pass.chunks.shift();
          return;
        }
        const segment = s.value;
        if (NON_WS.test(segment.segment)) {
          if (j.cut >= MAX_SENTENCES) {
            j.capped = true;
            return;
          }
          j.cut++;
          const start = chunk.offset + segment.index;
          const ref = {pass, chunk, start, end: start + segment.segment.length};
          // The start block's sentences above the window go with the part above.
          if (first && !j.pastVisible && (pass.visibleAt < 0 || ref.end <= pass.visibleAt)) {
            j.later.push(ref);
          } else {
            j.pastVisible = true;
            // The sentences from the top of the window to its bottom are the
            // first batch.
            if (!j.screenDone) {
              if (first && pass.bottomAt >= 0 && ref.start > pass.bottomAt) j.screenDone = true;
              else j.screenCount++;
            }
            j.toPrepare.push(ref);
          }
        }
        if ((++count & 63) === 0 && performance.now() >= until) return;
      }
    }

    // The first run at or after run k (a multiple of four) that ends after
    // position i: the one holding i unless i lies between runs (a separator,
    // or white space that was collapsed away); runs.length when none.
    function runFrom(runs, k, i) {
      while (k < runs.length && runs[k] + runs[k + 3] <= i) k += 4;
      return k;
    }

    // Sentences as word steps: a word with the white space after it,
    // punctuation a step of its own; each as its text and the lengths of its
    // steps. Where each step lies in its text node is kept for the marks; a
    // step that runs across nodes cannot be wrapped in one span and is
    // listed as unmarkable. Each sentence gets its number as it is made
    // ready: the sentences are numbered in the order they are handed out.
    function prepareSome(j, until) {
      const byWord = j.byWord;
      const stepStarts = [];
      const stepEnds = [];
      const wordEnds = [];
      let count = 0;
      while (j.prepared < j.toPrepare.length) {
        const {pass, chunk, start, end: sentenceEnd} = j.toPrepare[j.prepared++];
        const runs = pass.runs;
        // The run cursor only moves forward while the steps come in text order.
        let k = pass.k;
        if (start < pass.kAt) {
          let lo = 0;
          let hi = runs.length / 4;
          while (lo < hi) {
            const mid = (lo + hi) >> 1;
            if (runs[mid * 4] + runs[mid * 4 + 3] <= start) lo = mid + 1;
            else hi = mid;
          }
          k = lo * 4;
        }
        stepStarts.length = stepEnds.length = wordEnds.length = 0;
        const sentence = chunk.text.substring(start - chunk.offset, sentenceEnd - chunk.offset);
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
        const index = j.handedOut + j.ready.length;
        j.stepBase[index] = j.placeNode.length;
        j.stepCount[index] = n;
        for (let i = 0; i < n; i++) {
          const st = stepStarts[i];
          const wordEnd = wordEnds[i];
          const end = stepEnds[i];
          lengths[i] = end - st;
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
              for (let c = wordEnd; c < end; c++) {
                q = runFrom(runs, q, c);
                if (q >= runs.length || runs[q] > c || runs[q + 1] !== node || runs[q + 2] + (c - runs[q]) !== b) break;
                b++;
              }
            }
          }
          if (node < 0) unmarkable.push(i);
          j.placeNode.push(node);
          j.placeFrom.push(a);
          j.placeTo.push(b);
        }
        pass.k = k;
        pass.kAt = sentenceEnd;
        const rel = (x) => x - chunk.offset;
        const body = n ? chunk.text.substring(rel(stepStarts[0]), rel(stepEnds[n - 1])).replace(ANY_WS, " ") : "";
        j.ready.push(unmarkable.length ? {text: body, steps: lengths, unmarkable} : {text: body, steps: lengths});
        j.readySize += body.length;
        if ((++count & 15) === 0 && performance.now() >= until) return;
      }
    }

    // A batch for the host, when one is due: enough text ready, or the
    // reading done.
    function offerBatch(j) {
      if (!j.batchWaiting) return;
      const budget = j.batchText;
      // The first batch is what the window shows, once its end is known.
      const limit = j.handedOut === 0 && j.screenDone ? Math.max(1, j.screenCount) : Infinity;
      if (!j.readDone && j.readySize < budget && j.ready.length < limit) return;
      const out = [];
      let size = 0;
      let taken = 0;
      while (taken < j.ready.length && taken < limit && (size < budget || taken === 0)) {
        size += j.ready[taken].text.length;
        out.push(j.ready[taken++]);
      }
      j.ready.splice(0, taken);
      j.readySize -= size;
      const first = j.handedOut;
      j.handedOut += taken;
      if (first === 0) j.screenful = taken;
      j.batchText = BATCH_TEXT;
      const resolve = j.batchWaiting;
      j.batchWaiting = null;
      resolve({first, sentences: out, end: j.readDone && j.ready.length === 0});
    }

    // --- the marks -----------------------------------------------------------

    // Where the text piece of node n that holds [from, to) of the text
    // read there is in the node's list of pieces, -1 when none holds it
    // whole (a span has taken part of it). The list: each piece's start in
    // the text read, and the piece, in order; at first the node alone.
    function pieceAt(j, n, from, to) {
      let list = j.pieces.get(n);
      if (!list) {
        list = [0, j.nodes[n]];
        j.pieces.set(n, list);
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

    function spanFor(j, doc, style) {
      let proto = j.protos.get(style);
      if (!proto) {
        // Built with DOM calls: the word stays text whatever it holds, and
        // the style is only ever one of the host's declarations.
        proto = doc.createElement("span");
        proto.id = SPAN_ID;
        proto.setAttribute("style", style);
        j.protos.set(style, proto);
      }
      return proto.cloneNode(false);
    }

    // Puts in marks (from, to, style, ... in order) that fall in the piece
    // of node n at slot: the piece keeps the text before the first, and the
    // spans with the text between them follow it in one insertion.
    function wrapPiece(j, n, slot, marks) {
      const list = j.pieces.get(n);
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
        const span = spanFor(j, doc, marks[i + 2]);
        span.appendChild(doc.createTextNode(d.substring(a, b)));
        if (j.mine) j.mine.push(span);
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

    // Puts in queued marks until the time is up. The marks come in text
    // order, so those of one piece follow each other and go in together.
    function applySome(j, until) {
      const queue = j.queue;
      const marks = [];
      do {
        // The clock is read every so many marks; one piece takes at most
        // that many at a time (a text of a whole page may be one node).
        for (let count = 0; count < 1024 && j.next < queue.length;) {
          const p = queue[j.next];
          const n = j.placeNode[p];
          const holder = j.holders[n];
          const text = j.nodes[n];
          if (holder && text.parentNode === holder && !j.pieces.has(n)) {
            // The step is the text of a span of the last highlight: when the
            // mark covers all of it, the span stays, in the mark's style;
            // otherwise it goes and the step is wrapped anew.
            j.holders[n] = null;
            const alone = j.next + 2 >= queue.length || j.placeNode[queue[j.next + 2]] !== n;
            if (alone && j.placeFrom[p] === 0 && j.placeTo[p] === text.data.length && text.data === j.data[n]) {
              const style = queue[j.next + 1];
              if (holder.getAttribute("style") !== style) holder.setAttribute("style", style);
              if (j.mine) j.mine.push(holder);
              j.applied++;
              j.next += 2;
              count++;
              continue;
            }
            holder.replaceWith(text);
          }
          const slot = pieceAt(j, n, j.placeFrom[p], j.placeTo[p]);
          if (slot < 0) {
            j.next += 2;
            count++;
            continue;
          }
          const list = j.pieces.get(n);
          const at = list[slot];
          const node = list[slot + 1];
          const length = node.data.length;
          const original = j.data[n];
          const live = node.isConnected;
          marks.length = 0;
          let last = at;
          while (j.next < queue.length && count < 1024) {
            const q = queue[j.next];
            if (j.placeNode[q] !== n) break;
            const from = j.placeFrom[q];
            const to = j.placeTo[q];
            if (from < last || to - at > length) break;  // in another piece: looked up again
            // The text is still the one that was read there.
            if (live && node.data.substring(from - at, to - at) === original.substring(from, to)) {
              marks.push(from, to, queue[j.next + 1]);
              last = to;
            }
            j.next += 2;
            count++;
          }
          if (marks.length) {
            try {
              wrapPiece(j, n, slot, marks);
              j.applied += marks.length / 3;
            } catch (e) { /* the page moved the text meanwhile: its marks are left out */ }
          }
        }
      } while (j.next < queue.length && performance.now() < until);
      if (j.next >= queue.length) {
        queue.length = 0;
        j.next = 0;
      }
    }

    // --- the slices ----------------------------------------------------------

    // One slice of the highlight's work: the old spans out first; then the
    // marks that came, then reading on. What a slice changes, the page lays
    // out again before it draws; on a large page that costs far more than
    // putting the spans in, and much of it whatever changed. So marks go in
    // for as long at a time as keeps the last such frame (the slice and the
    // drawing after it) near its aim: fewer drawings, none too long. While
    // the page is still read they go in now and then only, so that the
    // reading is not held up by drawings; the screenful's at once.
    function runSlice(j) {
      if (j !== job) return;
      const started = performance.now();
      if (j.changedAt) {
        // The last slice changed the page: what it took with its drawing.
        const frame = started - j.changedAt;
        j.marksMs = Math.min(MAX_MARKS_MS, Math.max(MIN_MARKS_MS, j.marksMs * FRAME_AIM_MS / Math.max(1, frame)));
        j.changedAt = 0;
      }
      const until = started + READ_MS;
      const held = !j.finished && started - j.began < HOLD_MS;
      if (j.removing && removeSome(j.removing, until)) {
        j.removing = null;
        startReading(j);
      }
      if (!j.removing) {
        let changed = false;
        if (j.next < j.queue.length && !held && (j.urgent || j.readDone || started - j.lastChange >= READING_GAP_MS)) {
          applySome(j, started + j.marksMs);
          if (j.next >= j.queue.length) j.urgent = false;
          j.lastChange = started;
          changed = true;
        }
        // A slice that changed the page reads only a little: its drawing is long.
        const readUntil = changed ? Math.min(until, performance.now() + SLICE_MS) : until;
        if (!j.readDone && performance.now() < readUntil) readSome(j, readUntil);
        offerBatch(j);
        if (j.next >= j.queue.length) settle(j, until);
        if (changed) j.changedAt = started;
      }
      j.sliceEnd = performance.now();
      if (job !== j) return;
      if (j.removing || !j.readDone || j.finished || (j.next < j.queue.length && !held)) nextSlice();
      else if (j.next < j.queue.length) setTimeout(nextSlice, HOLD_MS - (j.sliceEnd - j.began));
    }

    // Once the command has ended and every mark is in: the spans of the
    // last highlight that were not put back go, then the reading is let go.
    function settle(j, until) {
      if (!j.finished || j.next < j.queue.length) return;
      if (!j.cleanup) {
        // What goes: the spans read and not put back, those read through or
        // passed over; on a page read only up to the cap, also those past it
        // (every span of the band that this highlight did not put in or keep).
        const going = new Set(j.extra);
        for (const holder of j.holders) if (holder) going.add(holder);
        if (j.capped && j.mine) {
          const mine = new Set(j.mine);
          for (const span of document.querySelectorAll("span#" + SPAN_ID)) if (!mine.has(span)) going.add(span);
        }
        j.cleanup = {spans: Array.from(going), next: 0, goes: (span) => going.has(span)};
        j.readDone = true;
      }
      if (!removeSome(j.cleanup, until)) return;
      if (job === j) job = null;
      for (const resolve of j.waiting.splice(0)) resolve(j.applied);
    }

    // Stops the highlight under way at once: what it still had to read or
    // put in is dropped, and whoever waits on it gets its answer now.
    function stop() {
      const j = job;
      if (!j) return;
      job = null;
      j.queue.length = 0;
      j.next = 0;
      j.readDone = true;
      if (j.batchWaiting) {
        const resolve = j.batchWaiting;
        j.batchWaiting = null;
        resolve({first: j.handedOut, sentences: [], end: true});
      }
      for (const resolve of j.waiting.splice(0)) resolve(j.applied);
    }

    // Starts a highlight of this document: the last one stops, its spans and
    // any others of the band go, and the text is read. Returns how many
    // sentences the page may hand out at most (the host's cap): how many
    // there are is known only once all is read.
    function begin(tag) {
      // A highlight that began later is under way (this one's call came late).
      if (tag < lastTag) return 0;
      lastTag = tag;
      stop();
      const lang = document.documentElement.lang || undefined;
      // The band's spans of the last highlight, each holding one text, are
      // read as their text as the reading meets them, and kept where the new
      // highlight puts the same span back (restyled where only its style
      // changes), so that highlighting again changes no more of the page
      // than what changes; the others go once every mark is in. Nothing is
      // done for each span beforehand: a large page holds hundreds of
      // thousands. A span of the band that holds an element or nothing goes
      // before the page is read.
      const hadOld = document.getElementById(SPAN_ID) !== null;
      const other = hadOld ? document.querySelectorAll(`span#${SPAN_ID}:empty, span#${SPAN_ID}:has(> *)`) : [];
      job = {
        tag, began: performance.now(),
        // Whether the page held spans of the band; the span each text read
        // was read from (null when none), the spans to take out at the end
        // besides, and (where there were old spans) the spans this
        // highlight put in or kept.
        hadOld, holders: [], extra: [], mine: hadOld ? [] : null,
        removing: other.length ? {spans: Array.from(other), next: 0, goes: () => true} : null,
        cleanup: null,
        passes: [], pass: 0, later: [], pastVisible: false, cut: 0, capped: false, screenCount: 0, screenDone: false,
        bySentence: new Intl.Segmenter(lang, {granularity: "sentence"}),
        byWord: new Intl.Segmenter(lang, {granularity: "word"}),
        // The sentences cut and waiting to be made ready, those ready to be
        // handed out, and how many were handed out.
        toPrepare: [], prepared: 0, ready: [], readySize: 0, handedOut: 0, readDone: false,
        batchText: FIRST_BATCH_TEXT, batchWaiting: null,
        // The text nodes read and their text as it was read; where each
        // sentence handed out has its steps' places, and the places.
        nodes: [], data: [], stepBase: [], stepCount: [], placeNode: [], placeFrom: [], placeTo: [],
        // The marks waiting to go in (place, style), the next of them, how
        // many went in, and who waits for the last.
        queue: [], next: 0, applied: 0, finished: false, waiting: [], sliceEnd: 0,
        // How many sentences the first batch held (the screenful), whether
        // marks of it wait, and when marks last went in.
        screenful: 0, urgent: false, lastChange: 0, marksMs: 40, changedAt: 0,
        // The text pieces each node is cut into so far, and a span to copy per style.
        pieces: new Map(), protos: new Map(),
      };
      if (!job.removing) startReading(job);
      nextSlice();
      return document.body ? MAX_SENTENCES : 0;
    }

    // The next batch of sentences of the reading of this tag, once it is
    // ready; end is true on the last.
    function batch(tag) {
      const j = job;
      if (!j || j.tag !== tag) return Promise.resolve(null);
      if (j.batchWaiting) return Promise.resolve(null);  // one at a time
      return new Promise((resolve) => {
        j.batchWaiting = resolve;
        offerBatch(j);
        nextSlice();
      });
    }

    // marks: groups from the host, [sentence, step, style index, step, style
    // index, ...], for the reading of this tag; styles: the host's
    // declaration texts. They are queued and put in a slice at a time.
    function apply(tag, marks, styles) {
      const j = job;
      if (!j || j.tag !== tag || !Array.isArray(marks) || !Array.isArray(styles)) return 0;
      let queued = 0;
      for (const group of marks) {
        if (!Array.isArray(group)) continue;
        const s = group[0];
        if (!Number.isInteger(s) || s < 0 || s >= j.handedOut || j.stepBase[s] === undefined) continue;
        const base = j.stepBase[s];
        const count = j.stepCount[s];
        for (let i = 1; i + 1 < group.length; i += 2) {
          const step = group[i];
          const style = styles[group[i + 1]];
          if (!Number.isInteger(step) || step < 0 || step >= count || typeof style !== "string" || style === "") continue;
          if (j.placeNode[base + step] < 0) continue;
          j.queue.push(base + step, style);
          queued++;
        }
      }
      if (queued) {
        if (marks.every((g) => !Array.isArray(g) || g[0] < j.screenful)) j.urgent = true;
        nextSlice();
      }
      return queued;
    }

    // Once every mark of this reading has come: resolves with the number of
    // spans put in when the last is in, and the reading is let go.
    function finish(tag) {
      const j = job;
      if (!j || j.tag !== tag) return Promise.resolve(0);
      j.finished = true;
      j.readDone = true;
      const done = new Promise((resolve) => j.waiting.push(resolve));
      nextSlice();
      return done;
    }

    return {pageData, begin, batch, apply, finish, stop};
  })();
}
