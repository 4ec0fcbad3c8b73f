#!/usr/bin/python3
"""The band end to end in headless Chromium: the extension loaded from the
source tree, the host registered in a fresh profile and started by the
browser, a private session bus with the test program playing the program's
automation object, and pages served on a free loopback port. Screenshots go
to --screenshots. Everything the test starts, it stops."""
import base64
import json
import os
import time

from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

from bandsupport import band_session, expect, run_test, sanitizer_reports, wait_for

DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data")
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
    # Item 16 is no item of the tree: the reading page's words.
    "profiles": {"12": "heron cigogne marais grue ", "14": "vol ::vol ::migration",
                 "16": "heron cigogne marais grue vol migration etang cendre cendree "},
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
# A page whose text is hard to read (white space of every kind, line breaks,
# elements shown as contents, inline blocks, hidden text, words cut by markup
# or by a comment, preformatted text, a table, a span of the page's own with
# the band's id), and the spans the band gave it when it still read the whole
# page before it asked the host.
with open(os.path.join(DATA, "reading.html"), encoding="utf-8") as f:
    PAGES["/reading.html"] = f.read()
with open(os.path.join(DATA, "reading.spans.json"), encoding="utf-8") as f:
    READING_SPANS = json.load(f)
PIXEL = "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg=="
# Keeps the page loading while it opens its window.
PAGES["/slow.png"] = (base64.b64decode(PIXEL), "image/png", 2.5)


def run(args, work):
    with band_session(args, work, TABLE, PAGES, args.screenshots) as (band, bus, server):
        base = server.base
        ext_id = band.id
        bus.activatable(True)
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
        # The spans of a part the page hid meanwhile go with the next
        # highlight, which does not read it: its text is whole again.
        band.d.switch_to.window(band.page)
        band.script("document.querySelector('p').style.display = 'none'")
        band.command("ctl_32772")
        band.d.switch_to.window(band.page)
        expect(band.script("const p = document.querySelector('p');"
                           "return [p.querySelectorAll('span').length, p.childNodes.length, p.textContent]"),
               [0, 1, "Le héron cendré et la cigogne blanche pêchent dans le marais. Le ciel est gris ce matin."],
               "the hidden paragraph after highlighting again")
        expect(band.spans()["top"], [["vol ", CYAN], ["marais", UNDER]], "the spans of the part shown")
        band.script("document.querySelector('p').style.display = ''")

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

        # The hard page: the same spans, twice over.
        band.goto(base + "/reading.html")
        band.open_popup()
        band.choose(16, "Marais")
        for _ in range(2):
            answer = band.call({"type": "command", "command": 0x8004, "tabId": band.page_tab, "keywords": "vol"})
            expect(answer.get("type"), "done", "the highlight's answer")
            spans = band.spans()
            expect((spans["top"], spans["top nested"]), (READING_SPANS, 0), "the hard page's spans")
        band.shot("06b-reading-page", band.page)
        band.choose(0, "")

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
    sanitizer_reports(work)


def main():
    run_test(run, ("--host", "--program", "--extension", "--bus-config", "--screenshots"), "yvband-", "browser band end to end")


if __name__ == "__main__":
    main()
