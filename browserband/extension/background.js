// The band's service worker: links the popup and the page to the native
// host yvbrowserband, which holds the band's logic and reaches the program,
// and blocks the windows a page opens while it is still loading.
// Message formats: browserband/README.md.
"use strict";

const HOST = "yolvane.browserband";
const PROTOCOL = 1;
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
let nextTag = 1;
const requests = new Map();   // id -> {resolve, reject, tabId, marks}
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

function request(message, tabId) {
  const id = nextId++;
  return new Promise((resolve, reject) => {
    requests.set(id, {resolve, reject, tabId, marks: new Map()});
    try {
      hostPort().postMessage({v: PROTOCOL, id, ...message});
    } catch (e) {
      requests.delete(id);
      reject(e);
    }
  });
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
      if (r) {
        let frame = r.marks.get(m.frameId);
        if (!frame) r.marks.set(m.frameId, frame = {styles: m.styles, marks: []});
        for (const x of m.marks) frame.marks.push(x);
      }
      break;
    case "result":
    case "tree":
      if (r) {
        requests.delete(m.id);
        r.resolve({answer: m, marks: r.marks});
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

// The tab's page: its frame tree with each document's data, and for a
// highlight the sentences of the documents it works on. A tab without a
// page (or one the band may not read) is a frame without a document.
async function readPage(tabId, withSentences) {
  const none = {frameId: 0, document: false, html: false, frameset: false, url: "", title: "", anchors: [], frames: []};
  let results;
  try {
    await chrome.scripting.executeScript({target: {tabId, allFrames: true}, files: ["content.js"]});
    results = await chrome.scripting.executeScript({
      target: {tabId, allFrames: true},
      func: () => globalThis.yvbandPage.pageData(),
    });
  } catch (e) {
    return none;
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
  if (withSentences) {
    top.tag = nextTag++;
    await Promise.all(highlighted(top, []).map(async (doc) => {
      try {
        const [r] = await chrome.scripting.executeScript({
          target: {tabId, frameIds: [doc.frameId]},
          func: (tag) => globalThis.yvbandPage.sentences(tag),
          args: [top.tag],
        });
        doc.sentences = (r && r.result) || [];
      } catch (e) {
        doc.sentences = [];
      }
    }));
  }
  return top;
}

// All the marks of a document go in at once: the page's places for them
// are those of the reading before any span was added.
async function applyMarks(tabId, tag, marks) {
  for (const [frameId, frame] of marks) {
    try {
      await chrome.scripting.executeScript({
        target: {tabId, frameIds: [frameId]},
        func: (t, list, styles) => globalThis.yvbandPage.apply(t, list, styles),
        args: [tag, frame.marks, frame.styles],
      });
    } catch (e) { /* the frame has gone */ }
  }
}

// --- commands ----------------------------------------------------------------

async function runCommand(command, tabId, keywords) {
  const state = await saveState(typeof keywords === "string" ? {keywords} : {});
  let page = null;
  if (NEEDS_PAGE.has(command) && tabId !== undefined) page = await readPage(tabId, command === CMD_HIGHLIGHT);
  const {answer: result, marks} = await request({kind: "command", command, state: hostState(state), page}, tabId);
  if (marks.size && page) await applyMarks(tabId, page.tag, marks);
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
  const {answer: tree} = await request({kind: "tree", state: hostState(state)}, tabId);
  return tree;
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
