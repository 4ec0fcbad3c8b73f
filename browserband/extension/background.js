// The band's service worker: links the popup and the page to the native
// host yvbrowserband, which holds the band's logic and reaches the program,
// and blocks the windows a page opens while it is still loading.
// Message formats: browserband/README.md.
"use strict";

const HOST = "yolvane.browserband";
const PROTOCOL = 3;
const CMD_ADD_PAGE = 0x8002;
const CMD_ADD_LINKS = 0x8003;
const CMD_HIGHLIGHT = 0x8004;
const MENU_ADD_PAGE = 32777;
const MENU_ADD_LINKS = 32779;
const NEEDS_PAGE = new Set([CMD_ADD_PAGE, CMD_ADD_LINKS, CMD_HIGHLIGHT, MENU_ADD_PAGE, MENU_ADD_LINKS]);
// The band's state lives as long as the browser session: the chosen
// category, the keyword box's text and the pop-up allowance, which is true
// at each start, so that blocking is off.
const INITIAL_STATE = {category: 0, label: "", keywords: "", allow: true};

let port = null;
let nextId = 1;
// A highlight's tag tells the page which reading a message is for, and a
// later highlight from an earlier one: the tags grow also across restarts of
// the worker.
let nextTag = Date.now();
const requests = new Map();   // id -> {resolve, reject, tabId, onMarks}
const popups = new Set();     // ports of the open popups
const questions = new Set();  // questions of the host waiting for an answer

// --- state -----------------------------------------------------------------

async function loadState() {
  const stored = await chrome.storage.session.get("band");
  return {...INITIAL_STATE, ...(stored.band || {})};
}

async function saveState(changes) {
  const state = {...(await loadState()), ...changes};
  await chrome.storage.session.set({band: state});
  return state;
}

function hostState(state) {
  return {category: state.category, keywords: state.keywords, allow: state.allow};
}

// --- the host ----------------------------------------------------------------

// The port is opened when a command needs it, and again after the host ended.
function hostPort() {
  if (port) return port;
  port = chrome.runtime.connectNative(HOST);
  port.onMessage.addListener(fromHost);
  port.onDisconnect.addListener(() => {
    const why = (chrome.runtime.lastError && chrome.runtime.lastError.message) || "the Yolvane host has ended";
    port = null;
    for (const r of requests.values()) r.reject(new Error(why));
    requests.clear();
    questions.clear();
  });
  return port;
}

// Sends a request; its answer is awaited through done, and each marks
// message of it goes to onMarks as it comes.
function request(message, tabId, onMarks) {
  const id = nextId++;
  const done = new Promise((resolve, reject) => {
    requests.set(id, {resolve, reject, tabId, onMarks});
    try {
      hostPort().postMessage({v: PROTOCOL, id, ...message});
    } catch (e) {
      requests.delete(id);
      reject(e);
    }
  });
  return {id, done, pending: () => requests.has(id)};
}

// A message for a request under way, false when the host has gone.
function toHost(message) {
  if (!port) return false;
  try {
    port.postMessage({v: PROTOCOL, ...message});
    return true;
  } catch (e) {
    return false;
  }
}

function fromHost(m) {
  if (!m || m.v !== PROTOCOL) return;
  const r = requests.get(m.id);
  switch (m.kind) {
    case "status":
      showStatus(r ? r.tabId : undefined, m.text);
      break;
    case "question":
      ask(m);
      break;
    case "marks":
      if (r && r.onMarks) r.onMarks(m);
      break;
    case "result":
    case "tree":
      if (r) {
        requests.delete(m.id);
        r.resolve(m);
      }
      break;
    case "error":
      if (r) {
        requests.delete(m.id);
        r.reject(new Error(m.error));
      } else {
        console.warn("Yolvane host:", m.error);
      }
      break;
  }
}

function toPopups(message) {
  for (const p of popups) {
    try { p.postMessage(message); } catch (e) { /* closing */ }
  }
}

// The counterpart of the browser's status bar: the popup's status line and
// the action's title for the tab.
function showStatus(tabId, text) {
  if (tabId !== undefined) chrome.action.setTitle({tabId, title: text || "Yolvane"}).catch(() => {});
  toPopups({type: "status", text});
}

function answer(question, ok) {
  if (!questions.delete(question)) return;
  if (port) port.postMessage({v: PROTOCOL, kind: "answer", question, ok});
  toPopups({type: "questionDone", question});
}

// Questions are asked in the popup; with none open the answer is Cancel.
function ask(m) {
  questions.add(m.question);
  if (!popups.size) {
    answer(m.question, false);
    return;
  }
  toPopups({type: "question", question: m.question, text: m.text, caption: m.caption});
}

// --- the page ----------------------------------------------------------------

function byIndex(a, b) {
  return (a.index < 0 ? 1e9 : a.index) - (b.index < 0 ? 1e9 : b.index);
}

// The documents a highlight works on: the top one when its body is a BODY,
// otherwise each frame of the frameset, recursively.
function highlighted(frame, out) {
  if (!frame.document) return out;
  if (!frame.frameset) out.push(frame);
  else for (const f of frame.frames) highlighted(f, out);
  return out;
}

// The tab's page: its frame tree with each document's data (the links only
// when the command hands the page over). For a highlight, each document it
// works on reads its sentences, and says how many it will hand out. A tab
// without a page (or one the band may not read) is a frame without a
// document.
async function readPage(tabId, forHighlight, run) {
  const none = {frameId: 0, document: false, html: false, frameset: false, url: "", title: "", anchors: [], frames: []};
  const tag = nextTag++;
  let results;
  try {
    // For a highlight, each frame stops the last one as it hands over its
    // data: a page still busy with it answers the next call sooner. The
    // band's side is put into the frames that lack it only: each call waits
    // its turn in a busy page.
    const data = () => chrome.scripting.executeScript({
      target: {tabId, allFrames: true},
      func: (withAnchors, t) => (globalThis.yvbandPage ? globalThis.yvbandPage.pageData(withAnchors, t) : null),
      args: [!forHighlight, forHighlight ? tag : 0],
    });
    results = await data();
    if (results.some((r) => r.result === null)) {
      await chrome.scripting.executeScript({target: {tabId, allFrames: true}, files: ["content.js"]});
      results = await data();
    }
  } catch (e) {
    return {page: none, tag: 0};
  }
  const frames = (await chrome.webNavigation.getAllFrames({tabId}).catch(() => null)) || [];
  const nodes = new Map();
  for (const r of results) {
    if (r.result) nodes.set(r.frameId, {frameId: r.frameId, document: true, ...r.result, frames: []});
  }
  for (const f of frames) {
    if (!nodes.has(f.frameId)) {
      nodes.set(f.frameId, {frameId: f.frameId, document: false, html: false, frameset: false, url: f.url,
                            title: "", anchors: [], frames: [], index: -1});
    }
  }
  for (const f of frames) {
    if (f.frameId !== 0 && nodes.has(f.parentFrameId)) nodes.get(f.parentFrameId).frames.push(nodes.get(f.frameId));
  }
  for (const n of nodes.values()) n.frames.sort(byIndex);
  const top = nodes.get(0) || none;
  if (forHighlight) {
    // Each document starts its highlight at once: the old spans go and the
    // text is read, a slice of time at a time, in
    // the page; it says how many sentences it may hand out at most.
    await Promise.all(highlighted(top, []).map(async (doc) => {
      try {
        doc.sentences = run.done(doc.frameId) ? 0
          : (await inFrame(tabId, doc.frameId, (t) => globalThis.yvbandPage.begin(t), [tag])) || 0;
      } catch (e) {
        doc.sentences = 0;
      }
    }));
  }
  return {page: top, tag};
}

function inFrame(tabId, frameId, func, args) {
  return chrome.scripting.executeScript({target: {tabId, frameIds: [frameId]}, func, args})
    .then(([r]) => (r ? r.result : undefined));
}

// The highlight under way in each tab: a new one in the tab, or a new page,
// stops what it still has to do at once.
const highlights = new Map();  // tabId -> run

function newRun(tabId) {
  const run = {
    stopped: false,
    frames: new Set(),  // frames whose document has gone
    waiters: new Set(),
    stop(frameId) {
      if (frameId === undefined || frameId === 0) run.stopped = true;
      else run.frames.add(frameId);
      for (const wake of [...run.waiters]) wake();
    },
    done: (frameId) => run.stopped || run.frames.has(frameId),
    // Resolves with null as soon as the run stops for this frame.
    until(frameId, promise) {
      if (run.done(frameId)) return Promise.resolve(null);
      return new Promise((resolve, reject) => {
        const wake = () => {
          if (!run.done(frameId)) return;
          run.waiters.delete(wake);
          resolve(null);
        };
        run.waiters.add(wake);
        promise.then((v) => { run.waiters.delete(wake); resolve(v); },
                     (e) => { run.waiters.delete(wake); reject(e); });
      });
    },
  };
  const last = highlights.get(tabId);
  if (last) last.stop();
  highlights.set(tabId, run);
  return run;
}

function endRun(tabId, run) {
  if (highlights.get(tabId) === run) highlights.delete(tabId);
}

// A new page in a frame of the tab: what a highlight had still to do there
// has no page left to do it in.
chrome.webNavigation.onCommitted.addListener((d) => {
  const run = highlights.get(d.tabId);
  if (run) run.stop(d.frameId);
});

// Hands the host a document's sentences a batch at a time, as the page reads
// them; the page reads on while the host decides on the last. A run that
// stops sends the end at once.
async function sendSentences(tabId, tag, doc, call, run) {
  for (;;) {
    let batch = null;
    try {
      batch = await run.until(doc.frameId, inFrame(tabId, doc.frameId, (t) => globalThis.yvbandPage.batch(t), [tag]));
    } catch (e) { /* the frame has gone */ }
    if (!call.pending()) return;
    const message = {kind: "sentences", id: call.id, frameId: doc.frameId};
    if (!batch || run.done(doc.frameId)) {
      toHost({...message, first: 0, sentences: [], end: true});
      return;
    }
    if (!toHost({...message, first: batch.first, sentences: batch.sentences, end: batch.end}) || batch.end) return;
  }
}

// Each document's marks go to its page as they come, one message after the
// other; the page puts them in a slice at a time. Those of a run that has
// stopped are dropped.
function markApplier(tabId, tag, docs, run) {
  const chains = new Map(docs.map((doc) => [doc.frameId, Promise.resolve()]));
  const onMarks = (m) => {
    const previous = chains.get(m.frameId);
    if (!previous || run.done(m.frameId)) return;
    chains.set(m.frameId, previous.then(() => run.done(m.frameId) ? undefined : inFrame(tabId, m.frameId,
      (t, list, styles) => globalThis.yvbandPage.apply(t, list, styles), [tag, m.marks, m.styles]))
      .catch(() => { /* the frame has gone */ }));
  };
  // Once the command has ended: resolves when every mark is in the page, and
  // the page lets go of its reading.
  const finished = () => Promise.all([...chains].map(([frameId, last]) => run.until(frameId, last
    .then(() => run.done(frameId) ? 0 : inFrame(tabId, frameId, (t) => globalThis.yvbandPage.finish(t), [tag])))
    .catch(() => {})));
  return {onMarks, finished};
}

// --- commands ----------------------------------------------------------------

async function runCommand(command, tabId, keywords) {
  const state = await saveState(typeof keywords === "string" ? {keywords} : {});
  const highlight = command === CMD_HIGHLIGHT && tabId !== undefined;
  // A new highlight stops the last one in the tab before it reads the page.
  const run = highlight ? newRun(tabId) : null;
  let page = null;
  let tag = 0;
  if (NEEDS_PAGE.has(command) && tabId !== undefined) ({page, tag} = await readPage(tabId, command === CMD_HIGHLIGHT, run));
  const docs = highlight && page ? highlighted(page, []).filter((doc) => doc.sentences > 0) : [];
  const marks = run ? markApplier(tabId, tag, docs, run) : null;
  let result;
  try {
    const call = request({kind: "command", command, state: hostState(state), page}, tabId, marks && marks.onMarks);
    for (const doc of docs) sendSentences(tabId, tag, doc, call, run);
    result = await call.done;
  } finally {
    if (marks) await marks.finished();
    if (run) endRun(tabId, run);
  }
  const changes = {allow: result.allow};
  if (typeof result.keywords === "string") changes.keywords = result.keywords;
  await saveState(changes);
  if (result.navigate === "home" && tabId !== undefined) {
    chrome.tabs.update(tabId, {url: chrome.runtime.getURL("home.html")}).catch(() => {});
  }
  return result;
}

async function fillTree(tabId) {
  const state = await loadState();
  return request({kind: "tree", state: hostState(state)}, tabId).done;
}

async function fromPopup(p, m) {
  const reply = (message) => {
    try { p.postMessage({rid: m.rid, ...message}); } catch (e) { /* closed meanwhile */ }
  };
  try {
    switch (m.type) {
      case "state":
        reply({type: "state", state: await loadState()});
        break;
      case "keywords":
        await saveState({keywords: String(m.text)});
        break;
      case "choose":
        await saveState({category: Number(m.id) | 0, label: String(m.label)});
        break;
      case "answer":
        answer(m.question, m.ok === true);
        break;
      case "command":
        reply({type: "done", result: await runCommand(Number(m.command), m.tabId, m.keywords)});
        break;
      case "tree":
        reply({type: "tree", tree: await fillTree(m.tabId)});
        break;
    }
  } catch (e) {
    reply({type: "failed", error: e.message || String(e)});
  }
}

// Only the extension's own pages talk to the worker: no page can reach it
// (the manifest names no outside sender either).
chrome.runtime.onConnect.addListener((p) => {
  const own = p.sender && p.sender.id === chrome.runtime.id && (p.sender.url || "").startsWith(chrome.runtime.getURL(""));
  if (p.name !== "popup" || !own) {
    p.disconnect();
    return;
  }
  popups.add(p);
  p.onMessage.addListener((m) => fromPopup(p, m));
  p.onDisconnect.addListener(() => {
    popups.delete(p);
    // No popup left to answer: the host's questions count as Cancel.
    if (!popups.size) for (const q of [...questions]) answer(q, false);
  });
});

// --- pop-up blocking ---------------------------------------------------------

// While blocking is on, a window that a page opens before it has finished
// loading is closed; one opened once the page is complete (by the user's
// click) stays.
chrome.webNavigation.onCreatedNavigationTarget.addListener(async (d) => {
  const state = await loadState();
  if (state.allow) return;
  let readyState = "complete";
  try {
    const [r] = await chrome.scripting.executeScript({
      target: {tabId: d.sourceTabId, frameIds: [d.sourceFrameId]},
      func: () => document.readyState,
      injectImmediately: true,  // the state now, not once the page is idle
    });
    readyState = r ? r.result : "complete";
  } catch (e) { /* the source cannot be read: let the window be */ }
  if (readyState !== "complete") chrome.tabs.remove(d.tabId).catch(() => {});
});
