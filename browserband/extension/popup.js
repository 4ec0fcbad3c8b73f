// The band's row: the menu button, the three command buttons, the category
// chooser with its drop-down tree, the keyword box, the highlight and the
// pop-up blocking buttons; a status line and the band's questions below.
// The commands go to the service worker, which runs them with the host.
"use strict";

// The band's English string table: the tooltips and menu texts, by command.
const STRINGS = {
  0x8000: "Yolvane Toolbar control menu",
  0x8001: "Run Yolvane",
  0x8002: "Add document to Yolvane",
  0x8003: "Add Document links to Yolvane",
  0x8004: "Underline words in Document",
  0x8005: "Hide PopupWindows",
  32775: "Yolvane's Home Page",
  32776: "Help ...",
  32777: "Add document to Yolvane",
  32778: "Run Yolvane",
  32779: "Add Document links to Yolvane",
};
const BUTTONS = [0x8000, 0x8001, 0x8002, 0x8003, 0x8004, 0x8005];
const MENU = [32778, 32777, 32779, 32775, 32776];
const CMD_HIGHLIGHT = 0x8004;
// The tree's images 0 to 11, by the band's icon numbers.
const TREE_IMAGES = [374, 373, 308, 306, 309, 397, 398, 277, 273, 400, 400, 401];
// The row's controls in order, for the arrow keys on the chooser.
const ROW = ["ctl_32768", "ctl_32769", "ctl_32770", "ctl_32771", "ctl_213", "ctl_105", "ctl_32772", "ctl_32773"];

const $ = (id) => document.getElementById(id);
const box = $("ctl_105");
const combo = $("ctl_213");
const tree = $("tree");
const menu = $("menu");
const questionBox = $("question");

const worker = chrome.runtime.connect({name: "popup"});
const calls = new Map();
let nextRid = 1;
let tabId;
let question = null;
let selected = null;
let pointerOverCombo = false;

// Focus to the keyword box as the popup opens.
box.focus();

function call(message) {
  return new Promise((resolve, reject) => {
    const rid = nextRid++;
    calls.set(rid, {resolve, reject});
    worker.postMessage({rid, ...message});
  });
}

worker.onMessage.addListener((m) => {
  if (m.rid && calls.has(m.rid)) {
    const c = calls.get(m.rid);
    calls.delete(m.rid);
    if (m.type === "failed") c.reject(new Error(m.error));
    else c.resolve(m);
    return;
  }
  if (m.type === "status") setStatus(m.text);
  else if (m.type === "question") showQuestion(m);
  else if (m.type === "questionDone" && question === m.question) hideQuestion();
});

function setStatus(text) {
  $("status").textContent = text || "";
}

function setChecked(on) {
  const button = $("ctl_32773");
  button.classList.toggle("checked", on);
  button.setAttribute("aria-pressed", String(on));
}

function setChooser(label) {
  combo.querySelector(".text").textContent = label;
}

// --- commands ----------------------------------------------------------------

// While a command runs the row shows a busy pointer.
let busy = 0;
async function busyWhile(work) {
  if (busy++ === 0) document.body.classList.add("busy");
  try {
    await work();
  } catch (e) {
    setStatus(e.message);
  } finally {
    if (--busy === 0) document.body.classList.remove("busy");
  }
}

function run(command) {
  hideMenu();
  return busyWhile(async () => {
    const {result} = await call({type: "command", command, tabId, keywords: box.value});
    if (typeof result.keywords === "string") box.value = result.keywords;
    setChecked(result.checked === true);
  });
}

for (const id of BUTTONS) $("ctl_" + id).title = STRINGS[id];
for (const id of BUTTONS.slice(1)) $("ctl_" + id).addEventListener("click", () => run(id));

// The menu button: its arrow opens the menu, built at each opening; its
// button part does nothing.
$("ctl_32768").addEventListener("click", (e) => {
  if (!e.target.closest(".arrow")) return;
  if (!menu.hidden) {
    hideMenu();
    return;
  }
  menu.textContent = "";
  for (const id of MENU) {
    const item = document.createElement("div");
    item.id = "ctl_" + id;
    item.setAttribute("role", "menuitem");
    item.tabIndex = -1;
    item.textContent = STRINGS[id];
    item.addEventListener("click", () => run(id));
    menu.appendChild(item);
  }
  const r = $("ctl_32768").getBoundingClientRect();
  menu.style.left = r.left + "px";
  menu.style.top = r.bottom + "px";
  menu.hidden = false;
  document.body.classList.add("tree-open");
});

function hideMenu() {
  if (menu.hidden) return;
  menu.hidden = true;
  if (tree.hidden) document.body.classList.remove("tree-open");
}

document.addEventListener("mousedown", (e) => {
  if (!menu.hidden && !menu.contains(e.target) && !e.target.closest("#ctl_32768")) hideMenu();
});

// --- the keyword box ---------------------------------------------------------

box.addEventListener("keydown", (e) => {
  if (e.key === "Enter") {
    e.preventDefault();
    run(CMD_HIGHLIGHT);
  }
});
box.addEventListener("input", () => worker.postMessage({type: "keywords", text: box.value}));

// --- the category chooser and its tree -----------------------------------------

function renderTree(answer) {
  tree.textContent = "";
  selected = null;
  const build = (list, container, level) => {
    for (const it of list) {
      const node = document.createElement("div");
      node.className = "node";
      const row = document.createElement("div");
      row.className = "item";
      row.setAttribute("role", "treeitem");
      row.dataset.n = it.n;
      row.dataset.id = it.id;
      row.style.paddingLeft = level * 16 + 2 + "px";
      const expander = document.createElement("span");
      expander.className = "expander";
      const image = document.createElement("img");
      image.src = "icons/tree-" + (TREE_IMAGES[it.image] || TREE_IMAGES[0]) + ".png";
      image.alt = "";
      const label = document.createElement("span");
      label.className = "label";
      label.textContent = it.label;
      row.append(expander, image, label);
      node.appendChild(row);
      if (it.children && it.children.length) {
        expander.textContent = "+";
        const children = document.createElement("div");
        children.className = "children";
        children.hidden = true;
        build(it.children, children, level + 1);
        node.appendChild(children);
      }
      container.appendChild(node);
    }
  };
  build(answer.items || [], tree, 0);
  if (answer.selected) {
    const item = tree.querySelector(`.item[data-n="${answer.selected}"]`);
    if (item) {
      for (let c = item.parentElement.parentElement; c && c !== tree; c = c.parentElement) {
        if (c.classList.contains("children")) setExpanded(c.parentElement, true);
      }
      select(item);
    }
  }
}

function setExpanded(node, open) {
  const children = node.querySelector(":scope > .children");
  if (!children) return;
  children.hidden = !open;
  node.querySelector(":scope > .item > .expander").textContent = open ? "\u2212" : "+";
}

function select(item) {
  if (selected) selected.classList.remove("selected");
  selected = item;
  if (item) {
    item.classList.add("selected");
    item.scrollIntoView({block: "nearest"});
  }
}

// At the chooser's left edge, one pixel below it, as wide as it.
function showTree() {
  tree.style.left = combo.offsetLeft + "px";
  tree.style.top = combo.offsetTop + combo.offsetHeight + 1 + "px";
  tree.style.width = combo.offsetWidth + "px";
  tree.hidden = false;
  combo.setAttribute("aria-expanded", "true");
  document.body.classList.add("tree-open");
  tree.focus();
}

function hideTree() {
  tree.hidden = true;
  combo.setAttribute("aria-expanded", "false");
  if (menu.hidden) document.body.classList.remove("tree-open");
}

// Choosing hides the tree; the chooser shows the item's text alone and its
// identifier becomes the band's chosen category.
function choose() {
  hideTree();
  if (selected) {
    const label = selected.querySelector(".label").textContent;
    setChooser(label);
    worker.postMessage({type: "choose", id: Number(selected.dataset.id), label});
  }
  combo.focus();
}

// A click first refills the tree from the program, then hides or shows it.
combo.addEventListener("click", () => busyWhile(async () => {
  try {
    const {tree: answer} = await call({type: "tree", tabId});
    renderTree(answer);
  } finally {
    if (!tree.hidden) hideTree();
    else showTree();
  }
}));
combo.addEventListener("mouseenter", () => { pointerOverCombo = true; });
combo.addEventListener("mouseleave", () => { pointerOverCombo = false; });
// The arrow keys move along the row; Alt+Down shows the tree.
combo.addEventListener("keydown", (e) => {
  if (e.key === "ArrowDown" && e.altKey) {
    e.preventDefault();
    showTree();
    return;
  }
  const step = {ArrowLeft: -1, ArrowUp: -1, ArrowRight: 1, ArrowDown: 1}[e.key];
  if (!step) return;
  e.preventDefault();
  const next = ROW[ROW.indexOf("ctl_213") + step];
  if (next) $(next).focus();
});

const visibleItems = () => Array.from(tree.querySelectorAll(".item")).filter((i) => i.offsetParent !== null);

tree.addEventListener("mousemove", (e) => {
  const item = e.target.closest(".item");
  if (item && item !== selected) select(item);
});
tree.addEventListener("mousedown", (e) => {
  const item = e.target.closest(".item");
  if (!item) return;
  e.preventDefault();
  if (e.target.closest(".expander") && e.target.textContent) {
    const children = item.parentElement.querySelector(":scope > .children");
    setExpanded(item.parentElement, children.hidden);
    return;
  }
  select(item);
  choose();
});
tree.addEventListener("keydown", (e) => {
  const items = visibleItems();
  const at = items.indexOf(selected);
  switch (e.key) {
    case "Enter": choose(); break;
    case "Escape": hideTree(); combo.focus(); break;
    case "ArrowDown": select(items[Math.min(at + 1, items.length - 1)] || null); break;
    case "ArrowUp": select(items[Math.max(at - 1, 0)] || null); break;
    case "ArrowRight": if (selected) setExpanded(selected.parentElement, true); break;
    case "ArrowLeft": if (selected) setExpanded(selected.parentElement, false); break;
    default: return;
  }
  e.preventDefault();
});
// Losing the focus hides the tree, unless the pointer is over the chooser
// (whose click then hides it).
tree.addEventListener("focusout", (e) => {
  if (tree.contains(e.relatedTarget)) return;
  if (!pointerOverCombo) hideTree();
});

// --- questions ---------------------------------------------------------------

function showQuestion(m) {
  question = m.question;
  questionBox.querySelector(".caption").textContent = m.caption;
  questionBox.querySelector(".text").textContent = m.text;
  questionBox.hidden = false;
  $("ctl_1").focus();
}

function hideQuestion() {
  question = null;
  questionBox.hidden = true;
}

function reply(ok) {
  if (question === null) return;
  worker.postMessage({type: "answer", question, ok});
  hideQuestion();
}

$("ctl_1").addEventListener("click", () => reply(true));
$("ctl_2").addEventListener("click", () => reply(false));
questionBox.addEventListener("keydown", (e) => {
  if (e.key === "Escape") reply(false);
});

// --- opening -------------------------------------------------------------------

(async () => {
  // The tab the band works on: the active tab of the popup's window, or the
  // one named in the address (the popup opened as a page).
  const named = new URLSearchParams(location.search).get("tab");
  if (named !== null) {
    tabId = Number(named);
  } else {
    const [tab] = await chrome.tabs.query({active: true, currentWindow: true});
    tabId = tab ? tab.id : undefined;
  }
  if (tabId !== undefined) {
    const title = await chrome.action.getTitle({tabId}).catch(() => "");
    if (title && title !== "Yolvane") setStatus(title);
  }
  const {state} = await call({type: "state"});
  if (!box.value) box.value = state.keywords;
  setChooser(state.label);
  setChecked(!state.allow);
})();
