#!/usr/bin/env python3
"""The show's web page in a real headless Chromium, driven over the WebDriver protocol.

Usage: browser.py WEB_BUILD DESKTOP_BUILD

Serves a copy of the page with an archive of its own from a local server, starts chromedriver,
and checks, with a testshow archive whose one row is held for 2.4 s:
  - the page says "click to start" before the click; after it the canvas shows exactly the
    show's frame of the held row (its pixels compared by showframe), and F1 hands over a TGA
    download that is that frame too;
  - the page's audio context runs and the music position advances at the speed of real time;
  - Esc ends the show, the page says so and offers to play again, which plays again;
  - a damaged archive and a damaged picture show the show's own error message (the one the
    desktop show prints for the same archive) on the page.
Then it plays the show's own archive and reports what the page measured: click to first frame,
the show's own work per frame, gaps in the music as heard through Web Audio over 30 s, and the
size of page plus data compressed. Starts and stops everything it uses. Exit 0 when all checks
pass, 1 otherwise, 77 (a skip) when Chromium or its driver is missing.
"""
import base64
import functools
import gzip
import http.server
import json
import os
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import urllib.error
import urllib.request

WIDTH, HEIGHT = 640, 480
ROW_SECONDS = 6 * 2.5 / 125  # speed 6 at 125 BPM
HELD = (0, 20)
GROUP_URL = "https://www.pouet.net/search.php?what=trevosk&type=group"
CHROMIUM = "/usr/bin/chromium"
CHROMEDRIVER = "/usr/bin/chromedriver"
ELEMENT = "element-6066-11e4-a52e-4f735466cecf"
KEYS = {"Escape": "\ue00c", "F1": "\ue031", "F2": "\ue032", "F8": "\ue038"}

failures = []


def check(condition, what, detail=""):
    if condition:
        print("ok: " + what, flush=True)
    else:
        print("FAIL: " + what + (": " + detail if detail else ""), flush=True)
        failures.append(what)
    return condition


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".wasm": "application/wasm", ".js": "text/javascript"}

    def log_message(self, *args):
        pass


class Server:
    """A static file server for one folder, on a thread of this process."""

    def __init__(self, folder):
        handler = functools.partial(QuietHandler, directory=folder)
        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self.url = "http://127.0.0.1:%d/" % self.httpd.server_address[1]
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def stop(self):
        self.httpd.shutdown()
        self.httpd.server_close()


class Browser:
    """chromedriver and one headless Chromium session, spoken to in WebDriver's JSON."""

    def __init__(self, downloads, profile):
        self.port = free_port()
        self.log = open(os.path.join(profile, "chromedriver.log"), "w")
        self.driver = subprocess.Popen([CHROMEDRIVER, "--port=%d" % self.port],
                                       stdout=self.log, stderr=subprocess.STDOUT)
        self.base = "http://127.0.0.1:%d" % self.port
        for _ in range(100):
            try:
                if self.request("GET", "/status")["ready"]:
                    break
            except (OSError, ValueError):
                pass
            time.sleep(0.1)
        args = ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
                "--no-first-run", "--disable-background-networking", "--disable-component-update",
                "--disable-sync", "--autoplay-policy=no-user-gesture-required",
                "--window-size=%d,%d" % (WIDTH, HEIGHT),
                "--user-data-dir=" + os.path.join(profile, "chromium")]
        options = {"binary": CHROMIUM, "args": args,
                   "prefs": {"download.default_directory": downloads,
                             "download.prompt_for_download": False}}
        session = self.request("POST", "/session", {"capabilities": {"alwaysMatch": {
            "browserName": "chrome", "goog:chromeOptions": options}}})
        self.session = "/session/" + session["sessionId"]
        self.command("POST", "/goog/cdp/execute", {"cmd": "Browser.setDownloadBehavior", "params": {
            "behavior": "allow", "downloadPath": downloads}})
        # The page's own area exactly 640 x 480, so that the canvas holds the frame pixel for pixel.
        for _ in range(3):
            inner = self.run("return [window.innerWidth, window.innerHeight];")
            if inner == [WIDTH, HEIGHT]:
                break
            rect = self.command("GET", "/window/rect")
            self.command("POST", "/window/rect", {"width": rect["width"] + WIDTH - inner[0],
                                                  "height": rect["height"] + HEIGHT - inner[1]})

    def request(self, method, path, body=None):
        data = json.dumps(body).encode() if body is not None else None
        request = urllib.request.Request(self.base + path, data=data, method=method,
                                         headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(request, timeout=60) as response:
                return json.loads(response.read())["value"]
        except urllib.error.HTTPError as error:
            raise RuntimeError("WebDriver %s %s: %s" % (method, path, error.read()[:500]))

    def command(self, method, path, body=None):
        return self.request(method, self.session + path, body)

    def open(self, url):
        self.command("POST", "/url", {"url": url})

    def run(self, script, *args):
        return self.command("POST", "/execute/sync", {"script": script, "args": list(args)})

    def click(self, selector):
        element = self.command("POST", "/element", {"using": "css selector", "value": selector})
        self.command("POST", "/element/%s/click" % element[ELEMENT], {})

    def press(self, key):
        code = KEYS[key]
        self.command("POST", "/actions", {"actions": [{"type": "key", "id": "keyboard", "actions": [
            {"type": "keyDown", "value": code}, {"type": "pause", "duration": 50},
            {"type": "keyUp", "value": code}]}]})
        self.command("DELETE", "/actions")

    def wait(self, script, seconds, *args):
        """Polls `script` until it returns something true; returns that, or None on time-out."""
        end = time.time() + seconds
        while time.time() < end:
            value = self.run(script, *args)
            if value:
                return value
            time.sleep(0.05)
        return None

    def close(self):
        try:
            self.request("DELETE", self.session)
        except Exception:
            pass
        self.driver.terminate()
        try:
            self.driver.wait(10)
        except subprocess.TimeoutExpired:
            self.driver.kill()
            self.driver.wait()
        self.log.close()


def write_tga(path, rgba, width, height):
    """The canvas's pixels as the show's screenshots are: 24 bits, blue green red, bottom up."""
    header = bytes([0, 0, 2] + [0] * 9) + struct.pack("<HHBB", width, height, 24, 0)
    rows = []
    for y in range(height - 1, -1, -1):
        row = bytearray(rgba[y * width * 4:(y + 1) * width * 4])
        bgr = bytearray(width * 3)
        bgr[0::3] = row[2::4]
        bgr[1::3] = row[1::4]
        bgr[2::3] = row[0::4]
        rows.append(bytes(bgr))
    with open(path, "wb") as f:
        f.write(header + b"".join(rows))


def page_folder(web_build, work, name, archive):
    folder = os.path.join(work, name)
    os.makedirs(folder)
    for file in ("index.html", "page.js", "zelvorant.js", "zelvorant.wasm"):
        shutil.copy(os.path.join(web_build, file), folder)
    shutil.copy(archive, os.path.join(folder, "zelvorant.pak"))
    return folder


def state(browser):
    return browser.run("const z = window.zelvorant; return z && {state: z.state, error: z.error,"
                       " exitCode: z.exitCode, frames: z.frames, plays: z.plays,"
                       " message: document.getElementById('message').textContent,"
                       " overlay: !document.getElementById('overlay').hidden,"
                       " again: !document.getElementById('again').hidden};")


def position(browser):
    p = browser.run("const m = window.zelvorant.module; return [m._page_music_position(),"
                    " performance.now()];")
    return p[0] & 0xFFFF, p[0] >> 16, p[1] / 1000


def desktop_error(desktop_build, archive, work):
    """What the desktop show says on its error stream for `archive`, on SDL's display of no screen."""
    folder = tempfile.mkdtemp(dir=work)
    shutil.copy(archive, os.path.join(folder, "zelvorant.pak"))
    env = dict(os.environ, SDL_VIDEODRIVER="offscreen", SDL_AUDIODRIVER="dummy")
    run = subprocess.run([os.path.join(desktop_build, "zelvorant"), "windowed"], cwd=folder,
                         env=env, capture_output=True, text=True, timeout=60)
    lines = [line for line in run.stderr.splitlines() if line.startswith("error: ")]
    return lines[-1] if lines else None


def damaged_archives(desktop_build, work, archive):
    """(what, archive) for a cut-off archive and for one whose picture is garbage."""
    cut = os.path.join(work, "cut.pak")
    with open(archive, "rb") as f:
        data = f.read()
    with open(cut, "wb") as f:
        f.write(data[:len(data) // 3])
    members = os.path.join(work, "members")
    os.makedirs(members)
    subprocess.run([os.path.join(desktop_build, "zvpak"), "extract", os.path.basename(archive),
                    "-C", members], cwd=os.path.dirname(archive), check=True, capture_output=True)
    with open(os.path.join(members, "zoja.pcx"), "r+b") as f:
        f.seek(0)
        f.write(b"\x00" * 128)  # no PCX header
    bad_picture = os.path.join(work, "bad_picture.pak")
    names = sorted(os.listdir(members))
    subprocess.run([os.path.join(desktop_build, "zvpak"), "create", bad_picture] + names,
                   cwd=members, check=True, capture_output=True)
    return [("a cut-off archive", cut), ("an archive with a damaged picture", bad_picture)]


def showframe(desktop_build, archive, picture, *positions):
    """showframe's verdict on `picture` (its archive named as the show would: short, relative)."""
    return subprocess.run([os.path.join(desktop_build, "showframe"), os.path.basename(archive),
                           "tga", os.path.abspath(picture)] + ["%d:%d" % p for p in positions],
                          cwd=os.path.dirname(archive), capture_output=True, text=True)


def test_testshow(browser, server_url, desktop_build, archive, work, downloads):
    browser.open(server_url)
    s = browser.wait("const z = window.zelvorant; return z && z.state === 'ready' &&"
                     " document.getElementById('message').textContent;", 30)
    check(s == "click to start", "the page says 'click to start' over the canvas", repr(s))
    check(browser.run("return window.zelvorant.frames;") == 0, "nothing plays before the click")
    browser.run("window.zelvorant.capture = {position: arguments[0], done: false};",
                HELD[1] << 16 | HELD[0])
    browser.click("#overlay")
    size = browser.wait("const c = document.getElementById('canvas');"
                        " return window.zelvorant.frames > 0 && [c.width, c.height];", 20)
    check(size == [WIDTH, HEIGHT], "the show draws on a %dx%d canvas" % (WIDTH, HEIGHT), repr(size))
    check(browser.run("const c = window.zelvorant.module.SDL2;"
                      " return c && c.audioContext && c.audioContext.state;") == "running",
          "the page's audio context runs")

    captured = browser.wait("const c = window.zelvorant.capture; return c.done &&"
                            " [c.width, c.height];", 20)
    check(captured == [WIDTH, HEIGHT], "a frame of the held row %d:%d was drawn" % HELD, repr(captured))
    if captured:
        pixels = base64.b64decode(browser.run(
            "const p = window.zelvorant.capture.pixels; let s = '';"
            " for (let i = 0; i < p.length; i += 32768)"
            "   s += String.fromCharCode.apply(null, p.subarray(i, i + 32768));"
            " return btoa(s);"))
        canvas_tga = os.path.join(work, "canvas.tga")
        write_tga(canvas_tga, pixels, WIDTH, HEIGHT)
        shown = showframe(desktop_build, archive, canvas_tga, HELD)
        check(shown.returncode == 0, "the canvas shows exactly the show's frame of %d:%d" % HELD,
              shown.stdout + shown.stderr)

    # F1 while the row is held: a download of that frame.
    order, row, _ = position(browser)
    if (order, row) == HELD:
        browser.press("F1")
        got = browser.wait("return window.zelvorant.downloads.length > 0 &&"
                           " window.zelvorant.downloads[0];", 10)
        path = os.path.join(downloads, got) if got else None
        end = time.time() + 10
        while path and not os.path.exists(path) and time.time() < end:
            time.sleep(0.1)
        if check(bool(path) and os.path.exists(path), "F1 hands the frame over as a download",
                 repr(got)):
            shown = showframe(desktop_build, archive, path, HELD, (HELD[0], HELD[1] + 1))
            check(shown.returncode == 0, "the downloaded screenshot %s is the frame shown" % got,
                  shown.stdout + shown.stderr)
    else:
        check(False, "F1 during the held row", "the row had passed when the canvas was read")

    # F2 puts the show in the browser's full screen and back.
    browser.press("F2")
    full = browser.wait("const e = document.fullscreenElement; return e && e.id;", 10)
    check(full == "canvas", "F2 shows the canvas in the browser's full screen", repr(full))
    browser.press("F2")
    check(browser.wait("return document.fullscreenElement === null;", 10),
          "F2 again leaves full screen")

    # F8 opens the group's page in a new tab, the show going on in its own.
    browser.run("window.opened = []; const open = window.open;"
                " window.open = function(url, target) { window.opened.push([url, target]);"
                "   return open.apply(window, arguments); };")
    own = browser.command("GET", "/window")
    tabs = browser.command("GET", "/window/handles")
    browser.press("F8")
    opened = browser.wait("return window.opened.length > 0 && window.opened;", 10)
    check(opened == [[GROUP_URL, "_blank"]], "F8 opens the group's page in a new tab", repr(opened))
    end = time.time() + 10
    while time.time() < end and len(browser.command("GET", "/window/handles")) == len(tabs):
        time.sleep(0.1)
    new_tabs = [h for h in browser.command("GET", "/window/handles") if h not in tabs]
    check(len(new_tabs) == 1, "the browser has the new tab", repr(new_tabs))
    for tab in new_tabs:
        browser.command("POST", "/window", {"handle": tab})
        browser.command("DELETE", "/window")
    browser.command("POST", "/window", {"handle": own})

    # The music position, as the show reads it, at the speed of real time (after the held row).
    hold_end = (HELD[1] + 1) * ROW_SECONDS + 2.4 + 0.3
    browser.wait("const p = window.zelvorant.module._page_music_position();"
                 " return (p & 0xFFFF) > 0 || (p >> 16) * arguments[1] > arguments[0];",
                 20, hold_end, ROW_SECONDS)
    first = position(browser)
    audio_first = browser.run("return window.zelvorant.module.SDL2.audioContext.currentTime;")
    time.sleep(3)
    last = position(browser)
    audio_last = browser.run("return window.zelvorant.module.SDL2.audioContext.currentTime;")
    rows = (last[0] * 64 + last[1]) - (first[0] * 64 + first[1])
    seconds = last[2] - first[2]
    music_seconds = rows * ROW_SECONDS
    print("   %d rows (%.2f s of music) in %.2f s of page time; audio clock %.2f s"
          % (rows, music_seconds, seconds, audio_last - audio_first))
    check(abs(music_seconds - seconds) < 0.4,
          "the music position advances at the speed of real time",
          "%.2f s of music in %.2f s" % (music_seconds, seconds))
    check(abs((audio_last - audio_first) - seconds) < 0.4, "the audio clock runs in real time")

    browser.run("window.heard = window.zelvorant.module.SDL2.audioContext;")
    browser.press("Escape")
    s = browser.wait("const z = window.zelvorant; return z.exitCode !== null &&"
                     " !document.getElementById('again').hidden &&"
                     " document.getElementById('message').textContent;", 10)
    check(s == "The show has ended.", "Esc ends the show and the page says so", repr(s))
    check(browser.run("return window.heard.state;") == "closed",
          "the ended show's audio is closed")
    ready = browser.wait("return window.zelvorant.state === 'ready';", 20)
    browser.click("#again")
    replay = browser.wait("const z = window.zelvorant; return z.plays === 2 && z.frames > 30"
                          " && z.module.SDL2.audioContext.state;", 20)
    check(bool(ready) and replay == "running", "'Play again' plays the show again", repr(replay))
    browser.press("Escape")
    check(browser.wait("return window.zelvorant.exitCode !== null;", 10),
          "Esc ends the second play too")


def test_damaged(browser, web_build, desktop_build, work, archive):
    for what, damaged in damaged_archives(desktop_build, work, archive):
        expected = desktop_error(desktop_build, damaged, work)
        if not check(expected is not None, "the desktop show refuses %s" % what):
            continue
        folder = page_folder(web_build, work, os.path.basename(damaged) + ".page", damaged)
        server = Server(folder)
        try:
            browser.open(server.url)
            browser.wait("return window.zelvorant && window.zelvorant.state === 'ready';", 30)
            browser.click("#overlay")
            shown = browser.wait("const z = window.zelvorant; return z.exitCode !== null &&"
                                 " [z.error, document.getElementById('message').textContent,"
                                 "  !document.getElementById('overlay').hidden];", 20)
            check(shown == [expected, expected, True],
                  "%s shows the show's own message on the page: %s" % (what, expected), repr(shown))
        finally:
            server.stop()


# Taps the show's sound from its first sample: the page's audio context is made beforehand with
# a recorder worklet in it, SDL takes it over, and its output node is wired to the recorder in
# the same task as the show starts, before any sound is played.
RECORDER = """
const done = arguments[arguments.length - 1];
const z = window.zelvorant, context = new AudioContext();
const code = `registerProcessor('zv-recorder', class extends AudioWorkletProcessor {
  process(inputs) {
    const input = inputs[0];
    if (input.length) this.port.postMessage([input[0].slice(), (input[1] || input[0]).slice()]);
    return true;
  }
});`;
const url = URL.createObjectURL(new Blob([code], {type: 'text/javascript'}));
context.audioWorklet.addModule(url).then(() => {
  const node = new AudioWorkletNode(context, 'zv-recorder', {numberOfOutputs: 0});
  const chunks = [];
  node.port.onmessage = (e) => chunks.push(e.data);
  z.recording = {chunks, node, rate: context.sampleRate};
  z.module.SDL2 = {audioContext: context};
  z.onStarted = (m) => m.SDL2.audio.scriptProcessorNode.connect(node);
  done(true);
}, (e) => done('worklet: ' + e));
"""

# The recording as interleaved 32-bit floats, base64.
RECORDED = """
const r = window.zelvorant.recording;
r.node.port.onmessage = null;
let frames = 0;
for (const [left] of r.chunks) frames += left.length;
const out = new Float32Array(2 * frames);
let at = 0;
for (const [left, right] of r.chunks)
  for (let i = 0; i < left.length; ++i) { out[at++] = left[i]; out[at++] = right[i]; }
const bytes = new Uint8Array(out.buffer);
let s = '';
for (let i = 0; i < bytes.length; i += 32768)
  s += String.fromCharCode.apply(null, bytes.subarray(i, i + 32768));
return [r.rate, btoa(s)];
"""


def write_wav(path, rate, interleaved):
    """Stereo 32-bit float PCM."""
    header = (b"RIFF" + struct.pack("<I", 36 + len(interleaved)) + b"WAVEfmt " +
              struct.pack("<IHHIIHH", 16, 3, 2, rate, rate * 8, 8, 32) +
              b"data" + struct.pack("<I", len(interleaved)))
    with open(path, "wb") as f:
        f.write(header + interleaved)


def module_reference(desktop_build, work, rate):
    """The show's module rendered straight to a file by libopenmpt's own player: its own rests."""
    module = os.path.join(work, "mooi.xm")
    shutil.copy(os.path.join(desktop_build, "data", "mooi.xm"), module)
    subprocess.run(["openmpt123", "--render", "--float", "--samplerate", str(rate), "--force",
                    module], check=True, capture_output=True)
    return module + ".wav"


def measure_show(browser, web_build, desktop_build, work, archive, record_seconds):
    folder = page_folder(web_build, work, "show.page", archive)
    server = Server(folder)
    try:
        browser.open(server.url)
        browser.wait("return window.zelvorant && window.zelvorant.state === 'ready';", 30)
        started = browser.command("POST", "/execute/async", {"script": RECORDER, "args": []})
        if not check(started is True, "the page's sound can be recorded", repr(started)):
            return
        browser.click("#overlay")
        first = browser.wait("return window.zelvorant.firstFrameMs;", 20)
        check(first is not None, "the show's own archive plays in the page")
        if first is None:
            return
        print("   click to first frame: %.0f ms (target < 1000)" % first)
        time.sleep(record_seconds)
        rate, recorded = browser.run(RECORDED)
        recording = os.path.join(work, "page.wav")
        write_wav(recording, rate, base64.b64decode(recorded))
        work_ms = sorted(browser.run("return window.zelvorant.frameWorkMs;"))
        frames = len(work_ms)
        if frames:
            print("   the show's own work per frame over %d frames: median %.2f ms, 95%% %.2f ms,"
                  " 99%% %.2f ms, longest %.2f ms (target < 4)"
                  % (frames, work_ms[frames // 2], work_ms[frames * 95 // 100],
                     work_ms[frames * 99 // 100], work_ms[-1]))
        reference = module_reference(desktop_build, work, rate)
        gaps = subprocess.run([os.path.join(desktop_build, "soundgaps"), recording, "--reference",
                               reference, "--list"], capture_output=True, text=True)
        print("   music through Web Audio, %.1f s at %d Hz, gaps > 5 ms: %s"
              % (len(recorded) * 3 / 4 / 8 / rate, rate,
                 "\n     ".join(gaps.stdout.strip().splitlines())))
        summary = gaps.stdout.strip().splitlines()[-1].split() if gaps.stdout.strip() else []
        check(gaps.returncode == 0 and len(summary) > 5 and summary[2] == "extra",
              "the page's recording has the module's music", gaps.stdout + gaps.stderr)
        browser.press("Escape")
        browser.wait("return window.zelvorant.exitCode !== null;", 10)
    finally:
        server.stop()


def transfer_sizes(web_build):
    total_raw = total_gz = 0
    for file in ("index.html", "page.js", "zelvorant.js", "zelvorant.wasm", "zelvorant.pak"):
        with open(os.path.join(web_build, file), "rb") as f:
            data = f.read()
        packed = len(gzip.compress(data, 9))
        total_raw += len(data)
        total_gz += packed
        print("   %-15s %9d bytes, %9d gzip -9" % (file, len(data), packed))
    print("   page plus data: %d bytes, %d compressed (target < 6 MB)" % (total_raw, total_gz))
    check(total_gz < 6 * 1000 * 1000, "page plus data under 6 MB compressed")


def main():
    web_build, desktop_build = (os.path.abspath(a) for a in sys.argv[1:3])
    for program in (CHROMIUM, CHROMEDRIVER):
        if not os.access(program, os.X_OK):
            print("skip: %s is not installed" % program)
            return 77
    work = tempfile.mkdtemp(prefix="zv-web-")
    downloads = os.path.join(work, "downloads")
    os.makedirs(downloads)
    record_seconds = float(os.environ.get("ZV_WEB_RECORD_SECONDS", "30"))
    browser = None
    try:
        subprocess.run([os.path.join(desktop_build, "testshow"), work, "13", "64", "6",
                        "--tempo", "125", "--hold", "%d:%d" % HELD], check=True)
        testshow = os.path.join(work, "testshow.pak")
        os.rename(os.path.join(work, "zelvorant.pak"), testshow)
        browser = Browser(downloads, work)
        print("== a testshow archive held at %d:%d" % HELD)
        server = Server(page_folder(web_build, work, "testshow.page", testshow))
        try:
            test_testshow(browser, server.url, desktop_build, testshow, work, downloads)
        finally:
            server.stop()
        print("== damaged archives")
        test_damaged(browser, web_build, desktop_build, work, testshow)
        print("== the show's own archive, measured")
        measure_show(browser, web_build, desktop_build, work, os.path.join(web_build, "zelvorant.pak"),
                     record_seconds)
        transfer_sizes(web_build)
    finally:
        if browser:
            browser.close()
        if failures:
            print("kept for a look: " + work)
        else:
            shutil.rmtree(work, ignore_errors=True)
    print("%d check(s) failed" % len(failures) if failures else "all checks passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
