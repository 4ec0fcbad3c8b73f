"""What the band's end-to-end tests share: pages served on a free loopback
port, a private session bus, headless Chromium with the extension and its
host registered in a fresh profile, and the popup and the page driven as a
user would. Run by Debian's /usr/bin/python3, which has Selenium."""
import argparse
import base64
import contextlib
import hashlib
import json
import mimetypes
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By

CHROMIUM = "/usr/lib/chromium/chromium"
CHROMEDRIVER = "/usr/bin/chromedriver"
PROGRAM_NAME = "Yolvane.Application"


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


class PageServer:
    """Serves pages on 127.0.0.1 and a free port: path -> HTML text, or
    (bytes, content type, seconds to wait before answering); and, under each
    prefix of folders, the files of its folder (a real page's style sheets
    and pictures)."""

    def __init__(self, pages, folders=None):
        folders = folders or {}

        def from_folder(path):
            for prefix, folder in folders.items():
                if not path.startswith(prefix):
                    continue
                name = os.path.normpath(os.path.join(folder, urllib.parse.unquote(path[len(prefix):])))
                if os.path.commonpath([name, os.path.normpath(folder)]) != os.path.normpath(folder):
                    return None  # outside the folder
                if os.path.isfile(name):
                    with open(name, "rb") as f:
                        return f.read(), mimetypes.guess_type(name)[0] or "application/octet-stream", 0
            return None

        class Handler(BaseHTTPRequestHandler):
            def do_GET(self):
                path = self.path.split("?")[0]
                page = pages.get(path) or from_folder(path) or "<!DOCTYPE html><title>x</title>x"
                body, kind, delay = page if isinstance(page, tuple) else (page.encode(), "text/html; charset=utf-8", 0)
                time.sleep(delay)
                self.send_response(200)
                self.send_header("Content-Type", kind)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.base = f"http://127.0.0.1:{self.server.server_address[1]}"
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()


class PrivateBus:
    """A private session bus (the template's @DIR@ is work; its services/
    folder is the one the bus may activate). What the bus starts gets env."""

    def __init__(self, work, template, env=None):
        self.work = work
        os.makedirs(os.path.join(work, "services"))
        with open(template) as f:
            config = f.read().replace("@DIR@", work)
        with open(os.path.join(work, "bus.conf"), "w") as f:
            f.write(config)
        self.daemon_log = open(os.path.join(work, "daemon.log"), "w")
        self.daemon = subprocess.Popen(["dbus-daemon", "--config-file=" + os.path.join(work, "bus.conf"),
                                        "--nofork", "--print-address=1"], stdout=subprocess.PIPE,
                                       stderr=self.daemon_log, text=True, env=env)
        self.address = self.daemon.stdout.readline().strip()
        self.env = dict(env or os.environ, DBUS_SESSION_BUS_ADDRESS=self.address)

    def send(self, *args, timeout=10):
        r = subprocess.run(["dbus-send", "--session", "--print-reply", *args], env=self.env,
                           capture_output=True, text=True, timeout=timeout)
        return r.stdout + r.stderr

    def daemon_call(self, method, *args):
        return self.send("--dest=org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus." + method, *args)

    def running(self):
        return "boolean true" in self.daemon_call("NameHasOwner", "string:" + PROGRAM_NAME)

    def reload(self):
        self.daemon_call("ReloadConfig")

    def close(self):
        self.daemon.terminate()
        self.daemon.wait(10)
        self.daemon_log.close()


class ProgramBus(PrivateBus):
    """A private session bus with the test program playing the program's
    automation object, answering from table (see TestProgram.cpp); its
    service folder may hold the program's activation file."""

    def __init__(self, work, template, program, table):
        super().__init__(work, template)
        self.program = program
        self.table = os.path.join(work, "table.json")
        self.record = os.path.join(work, "record.jsonl")
        with open(self.table, "w") as f:
            json.dump(table, f)
        self.direct = None

    def activatable(self, on):
        service = os.path.join(self.work, "services", "Yolvane.Application.service")
        if on:
            with open(service, "w") as f:
                f.write(f"[D-BUS Service]\nName=Yolvane.Application\n"
                        f"Exec={self.program} --table {self.table} --record {self.record}\n")
        elif os.path.exists(service):
            os.remove(service)
        self.reload()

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
        super().close()


def start_browser(work, host, extension, bus_env):
    """Registers the host as a user would, in a fresh profile under work, and
    starts headless Chromium on it with the extension; the driver. The host
    the browser starts inherits bus_env, and writes its sanitizer reports
    into work (see sanitizer_reports)."""
    home, config = os.path.join(work, "home"), os.path.join(work, "config")
    env = dict(bus_env, HOME=home, XDG_CONFIG_HOME=config,
               ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":log_path=" + os.path.join(work, "asan"))
    subprocess.run([host, "--register"], env=env, check=True, capture_output=True)
    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    for flag in ("--headless=new", "--user-data-dir=" + os.path.join(config, "chromium"),
                 "--load-extension=" + extension, "--disable-features=DisableLoadExtensionCommandLineSwitch",
                 "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync", "--window-size=900,500",
                 "--disable-popup-blocking"):  # the band's own blocking is what is measured
        options.add_argument(flag)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")  # Chromium refuses to start as root without it
    driver = webdriver.Chrome(service=Service(CHROMEDRIVER, env=env), options=options)
    driver.set_script_timeout(15)
    return driver


@contextlib.contextmanager
def band_session(args, work, table, pages, shots, own_window=False, folders=None):
    """The test program (args.program) on a private bus answering from table,
    pages (and folders) served on loopback, and the browser with the band
    (args.host, args.extension): yields (band, bus, server) and stops them all."""
    bus = ProgramBus(os.path.join(work, "bus"), args.bus_config, args.program, table)
    server = PageServer(pages, folders)
    driver = None
    try:
        bus.start_program()
        driver = start_browser(work, args.host, args.extension, bus.env)
        yield Band(driver, extension_id(args.extension), shots, own_window), bus, server
    finally:
        if driver:
            driver.quit()
        server.close()
        bus.close()


def run_test(run, options, prefix, what):
    """A test script's main: its options (--screenshots among them), a fresh
    screenshots folder and a private work folder for run(args, work), gone
    at the end."""
    parser = argparse.ArgumentParser()
    for name in options:
        parser.add_argument(name, required=True)
    args = parser.parse_args()
    shutil.rmtree(args.screenshots, ignore_errors=True)
    os.makedirs(args.screenshots)
    work = tempfile.mkdtemp(prefix=prefix)
    start = time.time()
    try:
        run(args, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print(f"{what}: passed in {time.time() - start:.1f} s; screenshots in {args.screenshots}")


def sanitizer_reports(work):
    """Copies the sanitizer reports written under work to standard error;
    fails when there is one."""
    reports = [f for f in os.listdir(work) if f.startswith("asan")]
    for report in reports:
        with open(os.path.join(work, report)) as f:
            sys.stderr.write(f.read())
    if reports:
        raise AssertionError("memory errors reported: " + ", ".join(reports))


class Band:
    """The browser with the band, one tab for pages and one for the popup;
    with own_window, the popup in a window of its own, so that the page
    stays in view (and is drawn) while the band works on it."""

    def __init__(self, driver, ext_id, shots, own_window=False):
        self.d, self.id, self.shots = driver, ext_id, shots
        self.page = driver.current_window_handle
        driver.switch_to.new_window("window" if own_window else "tab")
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

    def idle(self, timeout=15):
        self.d.switch_to.window(self.popup)
        wait_for(lambda: not self.script("return document.body.classList.contains('busy')"), "the command", timeout)

    def command(self, control, timeout=15):
        self.click("#" + control)
        self.idle(timeout)

    def status(self):
        self.d.switch_to.window(self.popup)
        return self.d.find_element(By.ID, "status").text

    def chooser(self):
        self.d.switch_to.window(self.popup)
        return self.d.find_element(By.CSS_SELECTOR, "#ctl_213 .text").text

    def tree_labels(self):
        self.d.switch_to.window(self.popup)
        return self.script("return Array.from(document.querySelectorAll('#tree .label'), (l) => l.textContent)")

    def visible(self, element_id):
        self.d.switch_to.window(self.popup)
        return self.script(f"return !document.getElementById('{element_id}').hidden")

    def call(self, message, timeout=120):
        """What the worker answers the popup's message (its `call`)."""
        self.d.switch_to.window(self.popup)
        self.d.set_script_timeout(timeout)
        return self.script("const done = arguments[arguments.length - 1];"
                           "call(arguments[0]).then(done, (e) => done({type: 'failed', error: String(e)}));",
                           message, run_async=True)

    def choose(self, item, label):
        """Chooses a category as a click in the tree does."""
        self.d.switch_to.window(self.popup)
        self.script("worker.postMessage({type: 'choose', id: arguments[0], label: arguments[1]})", item, label)
        wait_for(lambda: self.call({"type": "state"})["state"]["category"] == item, "the chosen category")

    def in_band_world(self, code, *args, frame=0):
        """Runs code (a function's text) in the band's world of the page,
        beside its content script; its result (a promise is awaited)."""
        self.d.switch_to.window(self.popup)
        return self.script("const done = arguments[arguments.length - 1];"
                           f"const func = {code};"
                           "chrome.scripting.executeScript({target: {tabId, frameIds: [arguments[0]]}, func, args: arguments[1]})"
                           ".then((r) => done(r[0].result), (e) => done({failed: String(e)}));",
                           frame, list(args), run_async=True)

    def drawn(self):
        """Waits until the page has drawn what it holds now."""
        self.d.switch_to.window(self.page)
        self.script("const done = arguments[arguments.length - 1];"
                    "requestAnimationFrame(() => { const c = new MessageChannel();"
                    " c.port1.onmessage = () => done(); c.port2.postMessage(0); });", run_async=True)

    def span_summary(self, every=20011):
        """The band's spans in the page: their count, a digest of their texts
        and styles in document order, and every so manyth of them."""
        self.d.switch_to.window(self.page)
        return self.script("""
            const done = arguments[arguments.length - 1];
            const spans = Array.from(document.querySelectorAll('span#YV2'), (s) => [s.textContent, s.getAttribute('style')]);
            crypto.subtle.digest('SHA-256', new TextEncoder().encode(JSON.stringify(spans))).then((h) => done({
              count: spans.length,
              digest: Array.from(new Uint8Array(h), (b) => b.toString(16).padStart(2, '0')).join(''),
              sample: spans.filter((s, i) => i % arguments[0] === 0),
              nested: document.querySelectorAll('span#YV2 span#YV2').length}));""", every, run_async=True)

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
