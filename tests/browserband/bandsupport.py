"""What the band's end-to-end tests share: pages served on a free loopback
port, a private session bus, headless Chromium with the extension and its
host registered in a fresh profile, and the popup and the page driven as a
user would. Run by Debian's /usr/bin/python3, which has Selenium."""
import base64
import hashlib
import json
import os
import subprocess
import sys
import threading
import time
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
    (bytes, content type, seconds to wait before answering)."""

    def __init__(self, pages):
        class Handler(BaseHTTPRequestHandler):
            def do_GET(self):
                page = pages.get(self.path.split("?")[0], "<!DOCTYPE html><title>x</title>x")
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
