#!/usr/bin/python3
"""The band end to end in headless Chromium: the extension loaded from the
source tree, the host registered in a fresh profile and started by the
browser, a private session bus with the test program playing the program's
automation object, and pages served on a free loopback port. Screenshots go
to --screenshots. Everything the test starts, it stops."""
import argparse
import base64
import hashlib
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

CHROMIUM = "/usr/lib/chromium/chromium"
CHROMEDRIVER = "/usr/bin/chromedriver"

STRING_103 = "The Yolvane Application seems to be not registered! Localize it and run it once manually!"
QUESTION = "You must first launch Yolvane before carrying out this operation ! \nDo you want to launch Yolvane?"
YELLOW3 = "color:#0000C0; background-color:#FFFF99;"
UNDER = " text-decoration:underline; "
CYAN = "color:#000000; background-color:#00FFFF;"

TABLE = {
    "topics": {
        "0": "CAT::Oiseaux::12##QRY::Requête vol::14##",
        "12": "CAT::Hérons::15##",
        "14": "",
        "15": "",
    },
    # The program's words are folded already; a query's keywords come after "::".
    "profiles": {"12": "heron cigogne marais grue ", "14": "vol ::vol ::migration"},
}

PAGES = {
    "/words.html": """<!DOCTYPE html><html lang="fr"><head><meta charset="utf-8"><title>Le héron cendré</title></head>
<body><h1>Le héron</h1>
<p>Le héron cendré et la cigogne blanche pêchent dans le marais. Le ciel est gris ce matin.</p>
<p>Un vol de grues passe au-dessus du marais.</p>
<p style="display:none">Un vol caché.</p>
</body></html>""",
    "/text.html": """<!DOCTYPE html><html><head><meta charset="utf-8"><title>Texte</title></head>
<body><p id="t">Voici du code : &lt;img src=x onerror="document.title='pris'"&gt; fin du vol.</p></body></html>""",
    "/frames.html": """<!DOCTYPE html><html><head><title>Cadres</title></head>
<frameset cols="50%,50%"><frame src="/frame-a.html"><frame src="/frame-b.html"></frameset></html>""",
    "/frame-b.html": """<!DOCTYPE html><html><head><title>B</title></head>
<frameset rows="50%,50%"><frame src="/frame-c.html"><frame src="/frame-d.html"></frameset></html>""",
    "/popups.html": """<!DOCTYPE html><html><head><meta charset="utf-8"><title>Fenêtres</title></head>
<body><p>Cette page ouvre une fenêtre pendant son chargement.</p>
<script>window.open("/opened.html?early", "_blank");</script>
<img src="/slow.png" alt="">
<button id="later" onclick="window.open('/opened.html?later', '_blank')">Ouvrir</button>
</body></html>""",
    "/opened.html": "<!DOCTYPE html><html><head><title>Ouverte</title></head><body>Ouverte</body></html>",
}
for name, links in (("a", ["/a1.html", "/a2.html"]), ("c", ["/c1.html"]), ("d", ["/d1.html"])):
    anchors = "".join(f'<a href="{l}">{l}</a> ' for l in links)
    PAGES[f"/frame-{name}.html"] = (f'<!DOCTYPE html><html lang="fr"><head><meta charset="utf-8"><title>{name}</title></head>'
                                    f"<body><p>Le vol du héron {name}. Fin.</p><p>{anchors}</p></body></html>")
PIXEL = base64.b64decode("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==")


class Pages(BaseHTTPRequestHandler):
    def do_GET(self):
        path = self.path.split("?")[0]
        if path == "/slow.png":
            time.sleep(2.5)  # keeps the page loading while it opens its window
            body, kind = PIXEL, "image/png"
        elif path in PAGES:
            body, kind = PAGES[path].encode(), "text/html; charset=utf-8"
        else:
            body, kind = b"<!DOCTYPE html><title>x</title>x", "text/html"
        self.send_response(200)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def wait_for(check, what, timeout=15):
    deadline = time.time() + timeout
    while True:
        value = check()
        if value:
            return value
        if time.time() > deadline:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(0.1)


def expect(actual, wanted, what):
    if actual != wanted:
        raise AssertionError(f"{what}:\n  got      {actual!r}\n  expected {wanted!r}")


def extension_id(folder):
    with open(os.path.join(folder, "manifest.json")) as f:
        key = base64.b64decode(json.load(f)["key"])
    return "".join(chr(ord("a") + int(c, 16)) for c in hashlib.sha256(key).hexdigest()[:32])


class Bus:
    """A private session bus whose service folder may hold the test
    program's activation file."""

    def __init__(self, work, template, program):
        self.work, self.program = work, program
        os.makedirs(os.path.join(work, "services"))
        with open(template) as f:
            config = f.read().replace("@DIR@", work)
        with open(os.path.join(work, "bus.conf"), "w") as f:
            f.write(config)
        self.daemon = subprocess.Popen(["dbus-daemon", "--config-file=" + os.path.join(work, "bus.conf"),
                                        "--nofork", "--print-address=1"], stdout=subprocess.PIPE, text=True)
        self.address = self.daemon.stdout.readline().strip()
        self.env = dict(os.environ, DBUS_SESSION_BUS_ADDRESS=self.address)
        self.table = os.path.join(work, "table.json")
        self.record = os.path.join(work, "record.jsonl")
        with open(self.table, "w") as f:
            json.dump(TABLE, f)
        self.direct = None

    def send(self, *args):
        r = subprocess.run(["dbus-send", "--session", "--print-reply", *args], env=self.env,
                           capture_output=True, text=True, timeout=10)
        return r.stdout + r.stderr

    def running(self):
        return "boolean true" in self.send("--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                                           "org.freedesktop.DBus.NameHasOwner", "string:Yolvane.Application")

    def activatable(self, on):
        service = os.path.join(self.work, "services", "Yolvane.Application.service")
        if on:
            with open(service, "w") as f:
                f.write(f"[D-BUS Service]\nName=Yolvane.Application\n"
                        f"Exec={self.program} --table {self.table} --record {self.record}\n")
        elif os.path.exists(service):
            os.remove(service)
        self.send("--dest=org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.ReloadConfig")

    def start_program(self):
        self.direct = subprocess.Popen([self.program, "--table", self.table, "--record", self.record], env=self.env)
        wait_for(self.running, "the test program")

    def stop_program(self):
        self.send("--dest=Yolvane.Application", "/Test", "Yolvane.Test.Quit")
        wait_for(lambda: not self.running(), "the test program to end")
        if self.direct:
            self.direct.wait(10)
            self.direct = None

    def calls(self, method):
        if not os.path.exists(self.record):
            return []
        with open(self.record) as f:
            return [e for e in map(json.loads, filter(str.strip, f)) if e["method"] == method]

    def close(self):
        if self.running():
            self.stop_program()
        self.daemon.terminate()
        self.daemon.wait(10)


class Band:
    """The browser with the band, one tab for pages and one for the popup."""

    def __init__(self, driver, ext_id, shots):
        self.d, self.id, self.shots = driver, ext_id, shots
        self.page = driver.current_window_handle
        driver.switch_to.new_window("tab")
        self.popup = driver.current_window_handle
        driver.get(f"chrome-extension://{ext_id}/popup.html")
        tabs = self.script("const done = arguments[arguments.length - 1];"
                           "chrome.tabs.query({}, (t) => done(t.map((x) => [x.id, x.url])));", run_async=True)
        self.page_tab = next(t for t, url in tabs if not url.startswith("chrome-extension:"))
        self.open_popup()

    def script(self, code, *args, run_async=False):
        return (self.d.execute_async_script if run_async else self.d.execute_script)(code, *args)

    def open_popup(self):
        self.d.switch_to.window(self.popup)
        self.d.get(f"chrome-extension://{self.id}/popup.html?tab={self.page_tab}")
        wait_for(lambda: self.d.find_element(By.ID, "ctl_213"), "the popup")

    def goto(self, url, complete=True):
        self.d.switch_to.window(self.page)
        self.d.get(url)
        if complete:
            wait_for(lambda: self.script("return document.readyState") == "complete", "the page")

    def click(self, selector):
        self.d.switch_to.window(self.popup)
        self.d.find_element(By.CSS_SELECTOR, selector).click()

    def idle(self):
        self.d.switch_to.window(self.popup)
        wait_for(lambda: not self.script("return document.body.classList.contains('busy')"), "the command")

    def command(self, control):
        self.click("#" + control)
        self.idle()

    def status(self):
        self.d.switch_to.window(self.popup)
        return self.d.find_element(By.ID, "status").text

    def tree_labels(self):
        self.d.switch_to.window(self.popup)
        return self.script("return Array.from(document.querySelectorAll('#tree .label'), (l) => l.textContent)")

    def visible(self, element_id):
        self.d.switch_to.window(self.popup)
        return self.script(f"return !document.getElementById('{element_id}').hidden")

    def spans(self):
        """The band's spans in each document of the page tab: [text, style]."""
        self.d.switch_to.window(self.page)
        return self.script("""
            const out = {};
            const walk = (w, name) => {
              out[name] = Array.from(w.document.querySelectorAll('span#YV2'),
                                     (s) => [s.textContent, s.getAttribute('style')]);
              out[name + ' nested'] = w.document.querySelectorAll('span#YV2 span#YV2').length;
              for (let i = 0; i < w.frames.length; i++) walk(w.frames[i], name + '/' + i);
            };
            walk(window, 'top');
            return out;""")

    def shot(self, name, window=None):
        self.d.switch_to.window(window or self.popup)
        self.d.save_screenshot(os.path.join(self.shots, name + ".png"))


def run(args, work):
    ext_id = extension_id(args.extension)
    bus = Bus(os.path.join(work, "bus"), args.bus_config, args.program)
    server = ThreadingHTTPServer(("127.0.0.1", 0), Pages)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    base = f"http://127.0.0.1:{server.server_address[1]}"
    driver = None
    try:
        # The host registered as a user would, in a fresh profile.
        home, config = os.path.join(work, "home"), os.path.join(work, "config")
        env = dict(bus.env, HOME=home, XDG_CONFIG_HOME=config,
                   ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":log_path=" + os.path.join(work, "asan"))
        subprocess.run([args.host, "--register"], env=env, check=True, capture_output=True)
        bus.activatable(True)
        bus.start_program()

        options = webdriver.ChromeOptions()
        options.binary_location = CHROMIUM
        for flag in ("--headless=new", "--user-data-dir=" + os.path.join(config, "chromium"),
                     "--load-extension=" + args.extension, "--disable-features=DisableLoadExtensionCommandLineSwitch",
                     "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
                     "--disable-component-update", "--disable-sync", "--disable-popup-blocking",
                     "--window-size=900,500"):
            options.add_argument(flag)
        if os.geteuid() == 0:
            options.add_argument("--no-sandbox")  # Chromium refuses to start as root without it
        driver = webdriver.Chrome(service=Service(CHROMEDRIVER, env=env), options=options)
        driver.set_script_timeout(15)

        band = Band(driver, ext_id, args.screenshots)
        band.goto(base + "/words.html")
        band.open_popup()
        expect(band.script("return document.activeElement.id"), "ctl_105", "the focus on opening")
        expect(band.d.find_element(By.ID, "ctl_32773").get_attribute("title"), "Hide PopupWindows", "a tooltip")
        band.shot("01-popup")

        # The menu, built at each opening; "Help ..." does nothing.
        band.click("#ctl_32768 .arrow")
        expect(band.script("return Array.from(document.querySelectorAll('#menu [role=menuitem]'), (m) => m.id + ' ' + m.textContent)"),
               ["ctl_32778 Run Yolvane", "ctl_32777 Add document to Yolvane", "ctl_32779 Add Document links to Yolvane",
                "ctl_32775 Yolvane's Home Page", "ctl_32776 Help ..."], "the menu")
        band.shot("02-menu")
        band.command("#ctl_32776".lstrip("#"))
        expect(band.visible("menu"), False, "the menu after Help")

        # The tree, from the program; a category chosen.
        band.command("ctl_213")
        expect(band.visible("tree"), True, "the tree")
        expect(band.tree_labels(), ["No Category profiling", "Oiseaux", "Hérons", "Requête vol"], "the tree")
        band.click("#tree .item[data-id='12'] .expander")
        band.shot("03-tree")
        band.click("#tree .item[data-id='12'] .label")
        expect(band.visible("tree"), False, "the tree after choosing")
        expect(band.d.find_element(By.CSS_SELECTOR, "#ctl_213 .text").text, "Oiseaux", "the chooser")
        # The chooser has the focus; its arrow keys move along the row, Alt+Down
        # shows the tree and Escape hides it.
        active = lambda: band.script("return document.activeElement.id")
        expect(active(), "ctl_213", "the focus after choosing")
        band.d.switch_to.active_element.send_keys(Keys.ARROW_RIGHT)
        expect(active(), "ctl_105", "the focus after Right on the chooser")
        band.d.find_element(By.ID, "ctl_213").send_keys(Keys.ARROW_UP)
        expect(active(), "ctl_32771", "the focus after Up on the chooser")
        band.d.find_element(By.ID, "ctl_213").send_keys(Keys.ALT, Keys.ARROW_DOWN)
        expect(band.visible("tree"), True, "the tree after Alt+Down")
        band.d.find_element(By.ID, "tree").send_keys(Keys.ESCAPE)
        expect(band.visible("tree"), False, "the tree after Escape")

        # A keyword typed, Enter: the category's words and the keyword in the page.
        box = band.d.find_element(By.ID, "ctl_105")
        box.send_keys("vol", Keys.ENTER)
        band.idle()
        first = [[w, YELLOW3] for w in ("Le ", "héron ", "cendré ", "et ", "la ", "cigogne ", "blanche ", "pêchent ",
                                        "dans ", "le ", "marais")]
        for k in (1, 5, 10):
            first[k][1] = UNDER + YELLOW3
        wanted = first + [["vol ", CYAN], ["marais", UNDER]]
        spans = band.spans()
        expect(spans["top"], wanted, "the highlighted words")
        band.shot("04-words-highlighted", band.page)
        band.command("ctl_32772")
        spans = band.spans()
        expect((spans["top"], spans["top nested"]), (wanted, 0), "one layer after highlighting twice")

        # Add the page: the program reads its address and title back.
        band.command("ctl_32770")
        added = bus.calls("AddHtmlDoc")
        expect([(a["item"], a["url"], a["title"], a["document"], a["html"]) for a in added],
               [(12, base + "/words.html", "Le héron cendré", True, True)], "the added page")
        expect(band.status(), "Yolvane took: Le héron cendré", "the status line")
        band.shot("05-page-added")

        # A query chosen: its keywords come into the keyword box.
        band.command("ctl_213")
        band.click("#tree .item[data-id='14'] .label")
        band.command("ctl_32772")
        expect(band.d.find_element(By.ID, "ctl_105").get_attribute("value"), "vol migration ", "the query's keywords")
        band.command("ctl_213")
        band.click("#tree .item[data-id='0'] .label")

        # Page text that reads as markup stays text.
        band.goto(base + "/text.html")
        band.open_popup()
        box = band.d.find_element(By.ID, "ctl_105")
        box.clear()
        box.send_keys("img onerror", Keys.ENTER)
        band.idle()
        band.d.switch_to.window(band.page)
        expect(band.script("return [document.images.length, document.title, document.getElementById('t').textContent]"),
               [0, "Texte", "Voici du code : <img src=x onerror=\"document.title='pris'\"> fin du vol."],
               "the text page after highlighting")
        expect([s for s in band.spans()["top"] if s[1] == CYAN], [["img ", CYAN], ["onerror", CYAN]], "its keywords")
        band.shot("06-text-page", band.page)

        # A frameset with a frame holding frames: each document highlighted,
        # and the frames' links handed over.
        band.goto(base + "/frames.html")
        wait_for(lambda: band.script("return window.frames.length === 2 && window.frames[1].frames.length === 2 && "
                                     "window.frames[1].frames[1].document.readyState === 'complete'"), "the frames")
        band.open_popup()
        box = band.d.find_element(By.ID, "ctl_105")
        box.clear()
        box.send_keys("vol", Keys.ENTER)
        band.idle()
        spans = band.spans()
        for frame in ("top/0", "top/1/0", "top/1/1"):
            expect([s for s in spans[frame] if s[1] == CYAN], [["vol ", CYAN]], "the keyword in frame " + frame)
        expect(spans["top"] + spans["top/1"], [], "the framesets themselves")
        band.shot("07-frameset-highlighted", band.page)
        band.command("ctl_32771")
        expect(bus.calls("AddHtmlDocLinks")[-1]["links"],
               [base + p for p in ("/a1.html", "/a2.html", "/c1.html", "/d1.html")], "the frames' links")

        # Pop-up blocking: a window opened while the page loads is closed, one
        # opened by a click afterwards stays. Blocking is off at first: the
        # early window stays then.
        tabs = lambda: band.d.window_handles
        band.goto(base + "/popups.html", complete=False)
        wait_for(lambda: len(tabs()) == 3, "the early window with blocking off")
        band.d.switch_to.window([h for h in tabs() if h not in (band.page, band.popup)][0])
        band.d.close()
        band.open_popup()
        band.command("ctl_32773")
        expect(band.script("return document.getElementById('ctl_32773').classList.contains('checked')"), True,
               "the blocking button")
        band.shot("08-blocking-on")
        band.goto(base + "/popups.html", complete=False)
        band.d.switch_to.window(band.page)
        wait_for(lambda: band.script("return document.readyState") == "complete", "the slow page", 20)
        time.sleep(0.5)
        expect(len(tabs()), 2, "tabs once the page has loaded (the early window closed)")
        band.d.find_element(By.ID, "later").click()
        wait_for(lambda: len(tabs()) == 3, "the window opened by a click")
        time.sleep(0.5)
        expect(len(tabs()), 3, "the window opened by a click stays")
        band.d.switch_to.window([h for h in tabs() if h not in (band.page, band.popup)][0])
        band.d.close()
        band.open_popup()
        band.command("ctl_32773")

        # The home page.
        band.click("#ctl_32768 .arrow")
        band.command("ctl_32775")
        band.d.switch_to.window(band.page)
        wait_for(lambda: band.d.current_url == f"chrome-extension://{ext_id}/home.html", "the home page")
        band.shot("09-home", band.page)

        # The program stopped but startable: the band asks first.
        bus.stop_program()
        band.open_popup()
        band.click("#ctl_213")
        wait_for(lambda: band.visible("question"), "the question")
        expect(band.d.find_element(By.CSS_SELECTOR, "#question .text").get_attribute("textContent"), QUESTION, "the question")
        band.shot("10-question")
        band.command("ctl_2")
        expect(band.tree_labels(), ["No Category profiling"], "the tree after Cancel")
        expect(bus.running(), False, "the program after Cancel")
        band.shot("11-after-cancel")
        band.d.find_element(By.ID, "tree").send_keys(Keys.ESCAPE)
        band.click("#ctl_213")
        wait_for(lambda: band.visible("question"), "the question again")
        band.command("ctl_1")
        expect(band.tree_labels(), ["No Category profiling", "Oiseaux", "Hérons", "Requête vol"], "the tree after OK")
        expect(len(bus.calls("started")), 2, "the program started by the bus")
        band.shot("12-after-ok")
        band.d.find_element(By.ID, "tree").send_keys(Keys.ESCAPE)

        # Neither running nor startable: string 103.
        bus.stop_program()
        bus.activatable(False)
        band.command("ctl_32769")
        expect(band.status(), STRING_103, "the status line")
        expect(band.script("const done = arguments[arguments.length - 1];"
                           "chrome.action.getTitle({tabId: %d}).then(done);" % band.page_tab, run_async=True),
               STRING_103, "the action's title for the tab")
        band.shot("13-not-registered")
    finally:
        if driver:
            driver.quit()
        server.shutdown()
        bus.close()
    reports = [f for f in os.listdir(work) if f.startswith("asan")]
    for report in reports:
        with open(os.path.join(work, report)) as f:
            sys.stderr.write(f.read())
    if reports:
        raise AssertionError("the host reported memory errors")


def main():
    parser = argparse.ArgumentParser()
    for name in ("--host", "--program", "--extension", "--bus-config", "--screenshots"):
        parser.add_argument(name, required=True)
    args = parser.parse_args()
    shutil.rmtree(args.screenshots, ignore_errors=True)
    os.makedirs(args.screenshots)
    work = tempfile.mkdtemp(prefix="yvband-")
    try:
        run(args, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("browser band end to end: passed; screenshots in", args.screenshots)


if __name__ == "__main__":
    main()
