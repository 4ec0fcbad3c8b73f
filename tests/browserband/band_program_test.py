#!/usr/bin/python3
"""The band end to end against the installed program: headless Chromium
with the staged extension and host, and the staged yolvane started by a
private session bus through its installed activation file (offscreen, with
private settings and runtime folders, a copy of a small base as its start-up
base and no plug-ins). The popup's tree comes from the program's base, a page
served on a free loopback port is filed under the chosen category, and the
words the program then gives for that category are highlighted in the page;
once the browser has gone, the program ends by itself. Screenshots go to
--screenshots."""
import os
import re
import select
import shutil
import signal

from bandsupport import (Band, PageServer, PrivateBus, expect, extension_id, run_test, sanitizer_reports, start_browser,
                         wait_for)

# The fixture base: the root, "Oiseaux" (1) holding "Hérons" (2), and
# "Mammifères" (3).
HERONS = 2
UNDERLINE = " text-decoration:underline; "
# A page in the program's own single-byte encoding: the program keeps a
# page's bytes as they come, so the accented words of a UTF-8 page are other
# words to it than to the browser.
PAGE = """<!DOCTYPE html><html lang="fr"><head><meta charset="iso-8859-1"><title>Les hérons du marais</title></head>
<body><h1>Les hérons</h1>
<p>Le héron cendré guette les grenouilles de l'étang. Une grue survole l'Étang à Noël.</p>
</body></html>"""
# The program answers an activated start-up in a few seconds; a sanitized
# build is slower.
START_UP = 60


def settings(folder, base):
    """The settings of a user who has seen the first start's notice, with
    base as the last base opened."""
    os.makedirs(folder, mode=0o700)
    path = os.path.join(folder, "user.reg")
    with open(path, "w") as f:
        f.write(f'YVREG 1\n[]\n"Current Base"=sz:"{base}"\n"bHideIntro"=dword:00000001\n')
    os.chmod(path, 0o600)


def program_environment(work):
    """What the bus hands the program it starts: private folders, the
    offscreen platform, no display."""
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY")}
    for name in ("home", "runtime", "tmp", "plugins"):
        os.makedirs(os.path.join(work, name), mode=0o700, exist_ok=True)
    home = os.path.join(work, "home")
    env.update(HOME=home, XDG_CONFIG_HOME=home + "/.config", XDG_DATA_HOME=home + "/.local/share",
               XDG_CACHE_HOME=home + "/.cache", XDG_RUNTIME_DIR=os.path.join(work, "runtime"),
               YV_CONFIG_DIR=os.path.join(work, "settings"), TMPDIR=os.path.join(work, "tmp"),
               QT_QPA_PLATFORM="offscreen",
               # No plug-in: a reader, whose start asks for no login.
               YV_PLUGIN_DIR=os.path.join(work, "plugins"),
               DBUS_SESSION_BUS_ADDRESS="unix:path=" + os.path.join(work, "bus", "bus"),
               ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":log_path=" + os.path.join(work, "asan-program"))
    return env


def profile(bus, item):
    """The program's GetItemProfile answer, read from dbus-send's reply."""
    reply = bus.send("--dest=Yolvane.Application", "/Application", "Yolvane.Application.GetItemProfile",
                     "int32:%d" % item, timeout=30)
    found = re.search(r'string "(.*)"', reply, re.S)
    if not found:
        raise AssertionError("no profile from the program: " + reply)
    return found.group(1)


def program_process(bus):
    """A pidfd of the program the bus started, taken while it is on the bus:
    it names that very process, which its pid alone stops doing once the bus
    has reaped it and the number has gone to another process."""
    reply = bus.daemon_call("GetConnectionUnixProcessID", "string:Yolvane.Application")
    found = re.search(r"uint32 (\d+)", reply)
    if not found:
        raise AssertionError("no process of the program on the bus: " + reply)
    process = os.pidfd_open(int(found.group(1)))
    if not bus.running():
        os.close(process)
        raise AssertionError("the program left the bus before its process was taken")
    return process


def ended(process):
    """Whether the process the pidfd names has ended (the pidfd reads)."""
    return bool(select.select([process], [], [], 0)[0])


def run(args, work):
    host = os.path.join(args.stage, "lib/yolvane/bin/yvbrowserband")
    extension = os.path.join(args.stage, "share/yolvane/browserband/extension")
    ext_id = extension_id(extension)
    env = program_environment(work)
    base = os.path.join(work, "home", "oiseaux.yvs")
    shutil.copy(args.base, base)
    settings(env["YV_CONFIG_DIR"], base)
    bus = PrivateBus(os.path.join(work, "bus"), args.bus_config, env)
    shutil.copy(os.path.join(args.stage, "share/dbus-1/services/Yolvane.Application.service"),
                os.path.join(work, "bus", "services"))
    bus.reload()
    server = PageServer({"/herons.html": (PAGE.encode("latin-1"), "text/html; charset=iso-8859-1", 0)})
    url = server.base + "/herons.html"
    driver = None
    program = None
    try:
        driver = start_browser(work, host, extension, bus.env)
        band = Band(driver, ext_id, args.screenshots)
        band.goto(url)
        band.open_popup()

        # The program is not running: opening the chooser asks to start it;
        # OK starts it through the bus, and the tree is its base's.
        expect(bus.running(), False, "the program before the first command")
        band.click("#ctl_213")
        wait_for(lambda: band.visible("question"), "the question")
        band.shot("01-question")
        band.command("ctl_1", START_UP)
        program = program_process(bus)
        expect(band.tree_labels(), ["No Category profiling", "Oiseaux", "Hérons", "Mammifères"], "the tree")
        band.click("#tree .item[data-id='1'] .expander")
        band.shot("02-tree")
        band.click(f"#tree .item[data-id='{HERONS}'] .label")
        expect(band.chooser(), "Hérons", "the chooser")

        # The page added under the chosen category: the program reads it back
        # through the band's browser object, fetches it and files it; its
        # words come into the category's profile.
        expect(profile(bus, HERONS), "", "the category's profile before")
        band.command("ctl_32770")
        words = wait_for(lambda: profile(bus, HERONS), "the page filed under the category", 20).split(" ")
        for word in ("heron", "grenouilles", "etang", "noel"):
            if word not in words:
                raise AssertionError(f"{word!r} missing from the category's profile {words!r}")
        expect(band.status(), "", "the status line after adding the page")
        band.shot("03-page-added")

        # Highlighting takes the category's words from the program: those
        # it made from the page are underlined, as it made them ("Noël" is
        # its "noel", "l'Étang" its "étang"), the sentences tinted by their
        # count of them.
        band.command("ctl_32772")
        wanted = []
        for steps, tint in ((["Le ", "+héron ", "+cendré ", "+guette ", "les ", "+grenouilles ", "de ", "+l'étang"],
                             "color:#0000C0; background-color:#FFFF66;"),
                            (["Une ", "+grue ", "+survole ", "+l'Étang ", "à ", "+Noël"],
                             "color:#0000C0; background-color:#FFFF99;")):
            wanted += [[w.lstrip("+"), (UNDERLINE if w[0] == "+" else "") + tint] for w in steps]
        expect(band.spans()["top"], wanted, "the highlighted words")
        band.shot("04-page-highlighted", band.page)

        # The browser closed, its host goes, and with it the program's last
        # client: the program the bus started ends by itself.
        driver.quit()
        driver = None
        wait_for(lambda: not bus.running(), "the program to end once the browser has gone", 30)
        wait_for(lambda: ended(program), "the program's process to end")
    finally:
        if driver:
            driver.quit()
        server.close()
        if program is not None:
            try:
                signal.pidfd_send_signal(program, signal.SIGKILL)
            except ProcessLookupError:
                pass
            os.close(program)
        bus.close()
    sanitizer_reports(work)


def main():
    run_test(run, ("--stage", "--base", "--bus-config", "--screenshots"), "yvbandreal-", "browser band with the installed program")


if __name__ == "__main__":
    main()
