// The show's web page in a real headless browser, Chromium or Firefox ESR, driven by
// puppeteer-core (Chromium over its DevTools protocol, Firefox over WebDriver BiDi).
//
// Usage: node browser.mjs CHECKS BROWSER WEB_BUILD DESKTOP_BUILD
//   CHECKS  sound: with a sound server of the caller's own (tests/web/browser.sh starts it), with
//                  a testshow archive whose one row is held for 2.4 s:
//                  - the page says "click to start" before the click; after it the canvas shows
//                    exactly the show's frame of the held row (its pixels compared by showframe),
//                    and F1 hands over a TGA download that is that frame too;
//                  - F2 switches the browser's full screen (Firefox refuses it to automated
//                    input: there F2 asks for it), F8 opens the group's page in a tab;
//                  - the page's audio context runs and the music position advances at the speed
//                    of real time;
//                  - Esc ends the show, the page says so and offers to play again, which plays;
//                  - a damaged archive and a damaged picture show the show's own error message
//                    (the one the desktop show prints for the same archive) on the page;
//                  then plays the show's own archive, records the sound server's output for 30 s
//                  (ZV_WEB_RECORD_SECONDS) and reports what the page measured: click to first
//                  frame, the show's own work per frame, and gaps in the music that the module
//                  does not have; of those no more than a busy machine explains: at most three
//                  more than the same browser has playing the module's own rendering from memory.
//           silent: with no sound server: a browser that cannot start its sound still plays the
//                  show, silently on the page's clock, and the page says so in one line; the held
//                  row's frame exact and the position at the speed of real time. Chromium plays
//                  to an output of its own without a server, so it is also given an audio context
//                  that never starts, as Firefox's does.
//           phone: Chromium emulating a 390 x 844 touch screen, upright and on its side: a tap
//                  starts the show, the picture fills the width (on its side the height) with its
//                  4:3 shape kept, and a tap on the playing show switches full screen.
//           sizes: the page plus data, compressed (no browser).
//   BROWSER chromium or firefox.
// Starts and stops everything else it uses (its web server, the browser). Exit 0 when all checks
// pass, 1 otherwise, 77 (a skip) when the browser is missing.
import {spawn, spawnSync} from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import zlib from "node:zlib";
import puppeteer from "puppeteer-core";

const WIDTH = 640, HEIGHT = 480;
const ROW_SECONDS = 6 * 2.5 / 125; // speed 6 at 125 BPM
const HELD = [0, 20];
const GROUP_URL = "https://www.pouet.net/search.php?what=trevosk&type=group";
const SILENT_LINE = "no sound output: the music plays silently";
const EXECUTABLES = {chromium: "/usr/bin/chromium", firefox: "/usr/bin/firefox-esr"};

const failures = [];
function check(condition, what, detail = "") {
  if (condition)
    console.log("ok: " + what);
  else {
    console.log("FAIL: " + what + (detail ? ": " + detail : ""));
    failures.push(what);
  }
  return condition;
}
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
// A key held as long as a hand holds it: the show reads keys on its next frame, and the page's
// full screen is asked for in the next key event after that, as browsers want it.
const press = (page, key) => page.keyboard.press(key, {delay: 50});
const same = (a, b) => JSON.stringify(a) === JSON.stringify(b);
const show = (value) => JSON.stringify(value);

const TYPES = {".html": "text/html", ".js": "text/javascript", ".wasm": "application/wasm",
               ".pak": "application/octet-stream"};

// A static file server for one folder, on loopback.
async function serve(folder) {
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, "http://x").pathname).replace(/^\/+/, "");
    const file = path.join(folder, name || "index.html");
    fs.readFile(file, (error, data) => {
      if (error || !file.startsWith(folder)) {
        response.writeHead(404);
        response.end();
        return;
      }
      response.writeHead(200, {"Content-Type": TYPES[path.extname(file)] || "application/octet-stream"});
      response.end(data);
    });
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return {url: `http://127.0.0.1:${server.address().port}/`,
          stop: () => new Promise((resolve) => {
            server.close(resolve);
            server.closeAllConnections(); // a browser keeps its connections open for long
          })};
}

function pageFolder(webBuild, work, name, archive) {
  const folder = path.join(work, name);
  fs.mkdirSync(folder);
  for (const file of ["index.html", "page.js", "zelvorant.js", "zelvorant.wasm"])
    fs.copyFileSync(path.join(webBuild, file), path.join(folder, file));
  fs.copyFileSync(archive, path.join(folder, "zelvorant.pak"));
  return folder;
}

async function launch(which, work, downloads, extra = {}) {
  const executablePath = EXECUTABLES[which];
  const common = {executablePath, headless: true, defaultViewport: {width: WIDTH, height: HEIGHT},
                  protocolTimeout: 120000, ...extra};
  if (which === "firefox") {
    return puppeteer.launch({...common, browser: "firefox",
      extraPrefsFirefox: {
        "browser.download.folderList": 2, "browser.download.dir": downloads,
        "browser.download.useDownloadDir": true,
        "browser.download.always_ask_before_handling_new_types": false,
        "browser.helperApps.neverAsk.saveToDisk": "application/octet-stream",
        "browser.download.panel.shown": true,
      }});
  }
  // The machine's network is closed: Chromium's own background connections are left out.
  // Headless, puppeteer mutes Chromium; the sound server's recording wants to hear it.
  return puppeteer.launch({...common, browser: "chrome", ignoreDefaultArgs: ["--mute-audio"],
    args: ["--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
           "--disable-background-networking", "--disable-component-update", "--disable-sync",
           `--user-data-dir=${path.join(work, "chromium")}`],
    downloadBehavior: {policy: "allow", downloadPath: downloads}});
}

// Polls `fn` in the page until it returns something true; returns that, or null on time-out.
async function wait(page, fn, seconds, ...args) {
  const end = Date.now() + seconds * 1000;
  while (Date.now() < end) {
    const value = await page.evaluate(fn, ...args);
    if (value)
      return value;
    await sleep(50);
  }
  return null;
}

const ready = (page) => wait(page, () => window.zelvorant && window.zelvorant.state === "ready", 30);

// [order, row, page clock, audio clock] now, in seconds; the audio clock null without audio.
async function position(page) {
  const [p, now, audio] = await page.evaluate(() => {
    const m = window.zelvorant.module;
    return [m._page_music_position(), performance.now(),
            m.SDL2 && m.SDL2.audioContext ? m.SDL2.audioContext.currentTime : null];
  });
  return [p & 0xFFFF, p >>> 16, now / 1000, audio];
}

// The canvas's pixels as the show's screenshots are: 24 bits, blue green red, bottom up.
function writeTga(file, rgba, width, height) {
  const out = Buffer.alloc(18 + width * height * 3);
  out[2] = 2;
  out.writeUInt16LE(width, 12);
  out.writeUInt16LE(height, 14);
  out[16] = 24;
  let at = 18;
  for (let y = height - 1; y >= 0; --y) {
    for (let x = 0; x < width; ++x) {
      const i = (y * width + x) * 4;
      out[at++] = rgba[i + 2];
      out[at++] = rgba[i + 1];
      out[at++] = rgba[i];
    }
  }
  fs.writeFileSync(file, out);
}

// showframe's verdict on `picture` (its archive named as the show would: short, relative).
function showframe(desktopBuild, archive, picture, ...positions) {
  const run = spawnSync(path.join(desktopBuild, "showframe"),
                        [path.basename(archive), "tga", path.resolve(picture),
                         ...positions.map(([o, r]) => `${o}:${r}`)],
                        {cwd: path.dirname(archive), encoding: "utf8"});
  return {ok: run.status === 0, text: (run.stdout || "") + (run.stderr || "")};
}

// Arms the page to copy the canvas when the show draws `held`, and clicks to start.
async function armAndClick(page, held) {
  await page.evaluate((p) => { window.zelvorant.capture = {position: p, done: false}; },
                      held[1] << 16 | held[0]);
  await page.click("#overlay");
}

// Whether the canvas showed exactly the show's frame of the held row.
async function checkHeldFrame(page, desktopBuild, archive, work) {
  const captured = await wait(page, () => {
    const c = window.zelvorant.capture;
    return c.done && [c.width, c.height];
  }, 20);
  check(same(captured, [WIDTH, HEIGHT]), `a frame of the held row ${HELD.join(":")} was drawn`,
        show(captured));
  if (!captured)
    return;
  const pixels = Buffer.from(await page.evaluate(() => {
    const p = window.zelvorant.capture.pixels;
    let s = "";
    for (let i = 0; i < p.length; i += 32768)
      s += String.fromCharCode.apply(null, p.subarray(i, i + 32768));
    return btoa(s);
  }), "base64");
  const canvasTga = path.join(work, `canvas-${Date.now()}.tga`);
  writeTga(canvasTga, pixels, WIDTH, HEIGHT);
  const shown = showframe(desktopBuild, archive, canvasTga, HELD);
  check(shown.ok, `the canvas shows exactly the show's frame of ${HELD.join(":")}`, shown.text);
}

// Music position, page clock and audio clock over `seconds`, once the held row is over:
// [music, page, audio] seconds.
async function musicAgainstClock(page, seconds) {
  const holdEnd = (HELD[1] + 1) * ROW_SECONDS + 2.4 + 0.3;
  await wait(page, (end, rowSeconds) => {
    const p = window.zelvorant.module._page_music_position();
    return (p & 0xFFFF) > 0 || (p >>> 16) * rowSeconds > end;
  }, 20, holdEnd, ROW_SECONDS);
  const first = await position(page);
  await sleep(seconds * 1000);
  const last = await position(page);
  const rows = (last[0] * 64 + last[1]) - (first[0] * 64 + first[1]);
  return [rows * ROW_SECONDS, last[2] - first[2], last[3] - first[3]];
}

async function pressAndWaitEnd(page) {
  await press(page, "Escape");
  return wait(page, () => {
    const z = window.zelvorant;
    return z.exitCode !== null && !document.getElementById("again").hidden &&
           document.getElementById("message").textContent;
  }, 10);
}

async function testTestshow(which, browser, page, url, desktopBuild, archive, work, downloads) {
  await page.goto(url);
  const s = await wait(page, () => {
    const z = window.zelvorant;
    return z && z.state === "ready" && document.getElementById("message").textContent;
  }, 30);
  check(s === "click to start", "the page says 'click to start' over the canvas", show(s));
  check(await page.evaluate(() => window.zelvorant.frames) === 0, "nothing plays before the click");
  await armAndClick(page, HELD);
  const size = await wait(page, () => {
    const c = document.getElementById("canvas");
    return window.zelvorant.frames > 0 && [c.width, c.height];
  }, 20);
  check(same(size, [WIDTH, HEIGHT]), `the show draws on a ${WIDTH}x${HEIGHT} canvas`, show(size));
  const audio = await page.evaluate(() => {
    const c = window.zelvorant.module.SDL2;
    return [c && c.audioContext && c.audioContext.state, window.zelvorant.silent];
  });
  check(same(audio, ["running", false]), "the page's audio context runs", show(audio));

  await checkHeldFrame(page, desktopBuild, archive, work);

  // F1 while the row is held: a download of that frame.
  const [order, row] = await position(page);
  if (order === HELD[0] && row === HELD[1]) {
    await press(page, "F1");
    const got = await wait(page, () => window.zelvorant.downloads.length > 0 &&
                                        window.zelvorant.downloads[0], 10);
    // The browser may tidy the name: Firefox makes one space of the show's run of them.
    const names = got ? [got, got.replace(/\s+/g, " ")] : [];
    let file = null;
    const end = Date.now() + 10000;
    while (got && !file && Date.now() < end) {
      file = names.map((name) => path.join(downloads, name)).find((f) => fs.existsSync(f)) || null;
      await sleep(100);
    }
    if (check(file !== null, "F1 hands the frame over as a download",
              `${show(got)}; the folder has ${show(fs.readdirSync(downloads))}`)) {
      await sleep(300); // the browser may still be writing it
      const shown = showframe(desktopBuild, archive, file, HELD, [HELD[0], HELD[1] + 1]);
      check(shown.ok, `the downloaded screenshot ${path.basename(file)} is the frame shown`, shown.text);
    }
  } else {
    check(false, "F1 during the held row", "the row had passed when the canvas was read");
  }

  // F2 puts the show in the browser's full screen and back. Firefox refuses full screen to
  // input that automation makes (its document never has the focus), so there the check is
  // that F2 asks for it, once.
  await page.evaluate(() => {
    window.fullscreenAsked = [];
    const ask = Element.prototype.requestFullscreen;
    Element.prototype.requestFullscreen = function () {
      window.fullscreenAsked.push(this.id);
      return ask.apply(this, arguments);
    };
  });
  await press(page, "F2");
  const asked = await wait(page, () => window.fullscreenAsked.length > 0 && window.fullscreenAsked, 10);
  check(same(asked, ["canvas"]), "F2 asks the browser to show the canvas in full screen", show(asked));
  if (which !== "firefox") {
    const full = await wait(page, () => document.fullscreenElement && document.fullscreenElement.id, 10);
    check(full === "canvas", "F2 shows the canvas in the browser's full screen", show(full));
  }
  await press(page, "F2");
  const left = await wait(page, () => document.fullscreenElement === null && window.fullscreenAsked, 10);
  check(same(left, ["canvas"]), "F2 again leaves full screen", show(left));

  // F8 opens the group's page in a new tab, the show going on in its own.
  await page.evaluate(() => {
    window.opened = [];
    const open = window.open;
    window.open = function (url, target) {
      window.opened.push([url, target]);
      return open.apply(window, arguments);
    };
  });
  const tabs = await browser.pages();
  await press(page, "F8");
  const opened = await wait(page, () => window.opened.length > 0 && window.opened, 10);
  check(same(opened, [[GROUP_URL, "_blank"]]), "F8 opens the group's page in a new tab", show(opened));
  let newTabs = [];
  const end = Date.now() + 10000;
  while (Date.now() < end && newTabs.length === 0) {
    newTabs = (await browser.pages()).filter((p) => !tabs.includes(p));
    await sleep(100);
  }
  check(newTabs.length === 1, "the browser has the new tab", String(newTabs.length));
  for (const tab of newTabs)
    await tab.close();
  await page.bringToFront();

  // The music position, as the show reads it, at the speed of real time (after the held row).
  const [music, seconds, audioSeconds] = await musicAgainstClock(page, 3);
  console.log(`   ${(music / ROW_SECONDS).toFixed(0)} rows (${music.toFixed(2)} s of music) in ` +
              `${seconds.toFixed(2)} s of page time; audio clock ${audioSeconds.toFixed(2)} s`);
  check(Math.abs(music - seconds) < 0.4, "the music position advances at the speed of real time",
        `${music.toFixed(2)} s of music in ${seconds.toFixed(2)} s`);
  check(Math.abs(audioSeconds - seconds) < 0.4, "the audio clock runs in real time",
        `${audioSeconds.toFixed(2)} s in ${seconds.toFixed(2)} s`);

  await page.evaluate(() => { window.heard = window.zelvorant.module.SDL2.audioContext; });
  const said = await pressAndWaitEnd(page);
  check(said === "The show has ended.", "Esc ends the show and the page says so", show(said));
  check(await wait(page, () => window.heard.state === "closed", 5), "the ended show's audio is closed");
  const isReady = await ready(page);
  await page.click("#again");
  const replay = await wait(page, () => {
    const z = window.zelvorant;
    return z.plays === 2 && z.frames > 30 && z.module.SDL2.audioContext.state;
  }, 20);
  check(Boolean(isReady) && replay === "running", "'Play again' plays the show again", show(replay));
  await press(page, "Escape");
  check(await wait(page, () => window.zelvorant.exitCode !== null, 10), "Esc ends the second play too");
}

// What the desktop show says on its error stream for `archive`, on SDL's display of no screen.
function desktopError(desktopBuild, archive, work) {
  const folder = fs.mkdtempSync(path.join(work, "desktop-"));
  fs.copyFileSync(archive, path.join(folder, "zelvorant.pak"));
  const run = spawnSync(path.join(desktopBuild, "zelvorant"), ["windowed"], {
    cwd: folder, encoding: "utf8", timeout: 60000,
    env: {...process.env, SDL_VIDEODRIVER: "offscreen", SDL_AUDIODRIVER: "dummy"}});
  const lines = (run.stderr || "").split("\n").filter((line) => line.startsWith("error: "));
  return lines.length ? lines[lines.length - 1] : null;
}

// [what, archive] for a cut-off archive and for one whose picture is garbage.
function damagedArchives(desktopBuild, work, archive) {
  const cut = path.join(work, "cut.pak");
  const data = fs.readFileSync(archive);
  fs.writeFileSync(cut, data.subarray(0, Math.floor(data.length / 3)));
  const members = path.join(work, "members");
  fs.mkdirSync(members);
  const zvpak = path.join(desktopBuild, "zvpak");
  const extract = spawnSync(zvpak, ["extract", path.basename(archive), "-C", members],
                            {cwd: path.dirname(archive)});
  if (extract.status !== 0)
    throw new Error("zvpak extract failed");
  const picture = fs.openSync(path.join(members, "zoja.pcx"), "r+");
  fs.writeSync(picture, Buffer.alloc(128), 0, 128, 0); // no PCX header
  fs.closeSync(picture);
  const badPicture = path.join(work, "bad_picture.pak");
  const names = fs.readdirSync(members).sort();
  if (spawnSync(zvpak, ["create", badPicture, ...names], {cwd: members}).status !== 0)
    throw new Error("zvpak create failed");
  return [["a cut-off archive", cut], ["an archive with a damaged picture", badPicture]];
}

async function testDamaged(page, webBuild, desktopBuild, work, archive) {
  for (const [what, damaged] of damagedArchives(desktopBuild, work, archive)) {
    const expected = desktopError(desktopBuild, damaged, work);
    if (!check(expected !== null, `the desktop show refuses ${what}`))
      continue;
    const server = await serve(pageFolder(webBuild, work, path.basename(damaged) + ".page", damaged));
    try {
      await page.goto(server.url);
      await ready(page);
      await page.click("#overlay");
      const shown = await wait(page, () => {
        const z = window.zelvorant;
        return z.exitCode !== null && [z.error, document.getElementById("message").textContent,
                                       !document.getElementById("overlay").hidden];
      }, 20);
      check(same(shown, [expected, expected, true]),
            `${what} shows the show's own message on the page: ${expected}`, show(shown));
    } finally {
      await server.stop();
    }
  }
}

// The show's module rendered straight to a file by libopenmpt's own player: its own rests.
function moduleReference(desktopBuild, work, rate) {
  const module = path.join(work, "mooi.xm");
  fs.copyFileSync(path.join(desktopBuild, "data", "mooi.xm"), module);
  const run = spawnSync("openmpt123", ["--render", "--float", "--samplerate", String(rate), "--force",
                                       module]);
  if (run.status !== 0)
    throw new Error("openmpt123 could not render the module");
  return module + ".wav";
}

// soundgaps's verdict on `recording`: its lines, the extra gaps (null when it gave none), and
// how many seconds of sound it holds.
function soundGaps(desktopBuild, recording, reference) {
  const run = spawnSync(path.join(desktopBuild, "soundgaps"), [recording, "--reference", reference,
                                                               "--list"], {encoding: "utf8"});
  const lines = ((run.stdout || "") + (run.stderr || "")).trim().split("\n");
  const summary = lines[lines.length - 1].split(" ");
  const after = (word) => summary.includes(word) ? Number(summary[summary.indexOf(word) + 1]) : null;
  return {status: run.status, lines, extra: after("extra"), sound: after("sound")};
}

// The first `seconds` of a float WAV file as 16-bit stereo PCM, for the browser to play.
function wavStart(reference, file, seconds) {
  const data = fs.readFileSync(reference);
  let at = 12;
  while (at + 8 <= data.length && data.toString("latin1", at, at + 4) !== "data")
    at += 8 + data.readUInt32LE(at + 4);
  const rate = data.readUInt32LE(24);
  const samples = Math.min((data.length - at - 8) / 4, Math.floor(seconds * rate) * 2);
  const out = Buffer.alloc(44 + samples * 2);
  out.write("RIFF", 0, "latin1");
  out.writeUInt32LE(36 + samples * 2, 4);
  out.write("WAVEfmt ", 8, "latin1");
  out.writeUInt32LE(16, 16);
  out.writeUInt16LE(1, 20);
  out.writeUInt16LE(2, 22);
  out.writeUInt32LE(rate, 24);
  out.writeUInt32LE(rate * 4, 28);
  out.writeUInt16LE(4, 32);
  out.writeUInt16LE(16, 34);
  out.write("data", 36, "latin1");
  out.writeUInt32LE(samples * 2, 40);
  for (let i = 0; i < samples; ++i) {
    const v = Math.max(-1, Math.min(1, data.readFloatLE(at + 8 + i * 4)));
    out.writeInt16LE(Math.round(v * 32767), 44 + i * 2);
  }
  fs.writeFileSync(file, out);
}

const OWN_PLAYER = `<!doctype html><html><body style="margin:0">
<div id="go" style="position:fixed;inset:0">play</div><script>
document.getElementById("go").onclick = async () => {
  const context = new AudioContext();
  const source = context.createBufferSource();
  source.buffer = await context.decodeAudioData(await (await fetch("music.wav")).arrayBuffer());
  source.connect(context.destination);
  source.start();
  window.playing = true;
};
</script></body></html>`;

// Has the browser play the start of `reference` through the sound server, and records it.
async function browserOwnPlayback(page, work, reference, seconds) {
  const folder = path.join(work, "own.page");
  fs.mkdirSync(folder);
  fs.writeFileSync(path.join(folder, "index.html"), OWN_PLAYER);
  wavStart(reference, path.join(folder, "music.wav"), seconds + 2);
  const server = await serve(folder);
  const recording = path.join(work, "own.wav");
  try {
    await page.goto(server.url);
    const stopRecording = await recordSink(recording);
    await page.click("#go");
    await wait(page, () => window.playing, 10);
    await sleep(seconds * 1000);
    await stopRecording();
  } finally {
    await server.stop();
  }
  return recording;
}

// Records what the sound server's test sink plays into `file` until the returned stop is called.
async function recordSink(file) {
  const recorder = spawn("parecord", ["--device=test_sink.monitor", "--file-format=wav",
                                      "--format=s16le", "--rate=44100", "--channels=2", file]);
  const ended = new Promise((resolve) => recorder.on("exit", resolve));
  await sleep(300);
  return async () => {
    await sleep(300); // the sink's latency: what was played last is still on its way
    recorder.kill("SIGINT");
    await ended;
  };
}

function frameFigures(workMs) {
  const w = [...workMs].sort((a, b) => a - b), n = w.length;
  if (!n)
    return "no frames";
  return `over ${n} frames: median ${w[n >> 1].toFixed(2)} ms, 95% ${w[Math.floor(n * 0.95)].toFixed(2)}` +
         ` ms, 99% ${w[Math.floor(n * 0.99)].toFixed(2)} ms, longest ${w[n - 1].toFixed(2)} ms`;
}

// How long the page counts as starting, measured from its first sound.
const startSeconds = 2.5;

async function measureShow(page, which, webBuild, desktopBuild, work, recordSeconds) {
  const server = await serve(pageFolder(webBuild, work, "show.page", path.join(webBuild, "zelvorant.pak")));
  try {
    await page.goto(server.url);
    await ready(page);
    const recording = path.join(work, "page.wav");
    const stopRecording = await recordSink(recording);
    await page.click("#overlay");
    const first = await wait(page, () => window.zelvorant.firstFrameMs, 20);
    if (!check(first !== null, "the show's own archive plays in the page")) {
      await stopRecording();
      return;
    }
    const sound = await page.evaluate(() => window.zelvorant.soundStartMs);
    console.log(`figure: ${which}: click to first frame ${first.toFixed(0)} ms, the browser's sound ` +
                `running after ${sound === null ? "never" : sound.toFixed(0) + " ms"} (target < 1000)`);
    await sleep(recordSeconds * 1000);
    await stopRecording();
    const workMs = await page.evaluate(() => window.zelvorant.frameWorkMs);
    console.log(`figure: ${which}: the show's own work per frame ${frameFigures(workMs)} (target < 4)`);
    const reference = moduleReference(desktopBuild, work, 44100);
    const pageGaps = soundGaps(desktopBuild, recording, reference);
    console.log(`figure: ${which}: the page's music through the sound server over ${recordSeconds} s,` +
                ` gaps > 5 ms:\n     ${pageGaps.lines.join("\n     ")}`);
    check(pageGaps.status === 0 && pageGaps.extra !== null, "the page's recording has the module's music",
          pageGaps.lines.join("\n"));
    // Sound from the click to the end: nothing lost at the start or on the way.
    check(pageGaps.sound > recordSeconds - 2, `the recording holds ${recordSeconds} s of sound`,
          String(pageGaps.sound));
    await press(page, "Escape");
    await wait(page, () => window.zelvorant.exitCode !== null, 10);
    // The same browser, through the same server, plays the module's own rendering from memory,
    // no page's program in the way: what its output alone drops on this machine now.
    const own = await browserOwnPlayback(page, work, reference, recordSeconds);
    const ownGaps = soundGaps(desktopBuild, own, reference);
    console.log(`figure: ${which}: the same music played by the browser from memory: ` +
                ownGaps.lines[ownGaps.lines.length - 1]);
    check(ownGaps.sound > recordSeconds - 2, `the browser itself plays ${recordSeconds} s of sound`,
          String(ownGaps.sound));
    // The page's first seconds are its own case: the browser is still compiling the show and the
    // show sets itself up, and a few short dropouts there are a known fault of the page, held to
    // short ones here. After them, a few more than the browser alone: more than a busy machine
    // explains is the page's doing.
    const extraGaps = pageGaps.lines.map((line) => /^gap at ([0-9.]+) s .*, ([0-9.]+) ms \(extra\)$/.exec(line))
                                    .filter((match) => match !== null)
                                    .map((match) => ({at: Number(match[1]), ms: Number(match[2])}));
    const startGaps = extraGaps.filter((gap) => gap.at < startSeconds);
    const laterGaps = extraGaps.length - startGaps.length;
    console.log(`figure: ${which}: extra gaps in the first ${startSeconds} s: ${startGaps.length}` +
                `, longest ${Math.max(0, ...startGaps.map((gap) => gap.ms)).toFixed(1)} ms; after: ${laterGaps}`);
    check(startGaps.length <= 6 && startGaps.every((gap) => gap.ms <= 50),
          `the page's sound drops out only briefly while it starts (${startSeconds} s)`,
          startGaps.map((gap) => `${gap.ms} ms at ${gap.at} s`).join(", "));
    check(pageGaps.extra !== null && ownGaps.extra !== null && laterGaps <= ownGaps.extra + 3,
          "after that, the page's sound has no gap that the module and the browser's own output lack",
          `the page ${laterGaps}, the browser alone ${ownGaps.extra}`);
  } finally {
    await server.stop();
  }
}

// A browser whose sound never starts: its audio context stays suspended and resume() never
// settles, as Firefox's does without a sound server.
function refuseSound() {
  const Real = window.AudioContext;
  window.AudioContext = class extends Real {
    constructor(...args) {
      super(...args);
      super.suspend();
    }
    get state() { return "suspended"; }
    resume() { return new Promise(() => {}); }
  };
}

async function testSilent(page, url, desktopBuild, archive, work, expectSilent) {
  await page.goto(url);
  await ready(page);
  await armAndClick(page, HELD);
  const first = await wait(page, () => window.zelvorant.firstFrameMs, 20);
  const state = await page.evaluate(() => {
    const z = window.zelvorant, notice = document.getElementById("notice");
    return [z.silent, !notice.hidden && notice.textContent];
  });
  console.log(`figure: click to first frame ${first === null ? "never" : first.toFixed(0) + " ms"}` +
              `, ${expectSilent ? "the browser's sound never starting" : "sound running"}`);
  check(first !== null && first < 2000, "the show starts within two seconds of the click", String(first));
  check(same(state, expectSilent ? [true, SILENT_LINE] : [false, false]),
        expectSilent ? `the page says '${SILENT_LINE}'` : "the page's sound runs and it says nothing of it",
        show(state));
  await checkHeldFrame(page, desktopBuild, archive, work);
  const [music, seconds] = await musicAgainstClock(page, 3);
  check(Math.abs(music - seconds) < 0.4, "the music position advances at the speed of real time",
        `${music.toFixed(2)} s of music in ${seconds.toFixed(2)} s`);
  const said = await pressAndWaitEnd(page);
  const noticeGone = await page.evaluate(() => document.getElementById("notice").hidden);
  check(said === "The show has ended." && noticeGone, "Esc ends the silent show and the page says so",
        show(said));
}

async function testPhone(browser, url) {
  const page = await browser.newPage();
  const shapes = [["upright", 390, 844, false], ["on its side", 844, 390, true]];
  try {
    for (const [how, width, height, isLandscape] of shapes) {
      await page.setViewport({width, height, isMobile: true, hasTouch: true, isLandscape,
                              deviceScaleFactor: 3});
      await page.goto(url);
      await ready(page);
      await page.touchscreen.tap(width / 2, height / 2);
      const playing = await wait(page, () => window.zelvorant.state === "running" &&
                                             window.zelvorant.frames > 5, 20);
      check(playing, `phone ${how}: a tap starts the show`);
      const box = await page.evaluate(() => {
        const r = document.getElementById("canvas").getBoundingClientRect();
        return [r.left, r.top, r.width, r.height];
      });
      const fillsWidth = width * 3 <= height * 4;
      const expected = fillsWidth ? [0, (height - width * 3 / 4) / 2, width, width * 3 / 4]
                                  : [(width - height * 4 / 3) / 2, 0, height * 4 / 3, height];
      check(box.every((v, i) => Math.abs(v - expected[i]) < 1),
            `phone ${how}: the picture fills the ${fillsWidth ? "width" : "height"} at 4:3, centred`,
            show(box) + " instead of " + show(expected));
      await page.touchscreen.tap(width / 2, height / 2);
      const full = await wait(page, () => document.fullscreenElement && document.fullscreenElement.id, 10);
      check(full === "canvas", `phone ${how}: a tap on the show makes it full screen`, show(full));
      await page.touchscreen.tap(width / 2, height / 2);
      check(await wait(page, () => document.fullscreenElement === null, 10),
            `phone ${how}: another tap leaves full screen`);
      check(await page.evaluate(() => window.zelvorant.state === "running"),
            `phone ${how}: the taps left the show playing`);
    }
  } finally {
    await page.close();
  }
}

function transferSizes(webBuild) {
  let raw = 0, packed = 0;
  for (const file of ["index.html", "page.js", "zelvorant.js", "zelvorant.wasm", "zelvorant.pak"]) {
    const data = fs.readFileSync(path.join(webBuild, file));
    const gz = zlib.gzipSync(data, {level: 9}).length;
    raw += data.length;
    packed += gz;
    console.log(`   ${file.padEnd(15)} ${String(data.length).padStart(9)} bytes, ${String(gz).padStart(9)} gzip -9`);
  }
  console.log(`figure: page plus data: ${raw} bytes, ${packed} compressed (target < 6 MB)`);
  check(packed < 6 * 1000 * 1000, "page plus data under 6 MB compressed");
}

function makeTestshow(desktopBuild, work) {
  spawnSync(path.join(desktopBuild, "testshow"), [work, "13", "64", "6", "--tempo", "125",
                                                  "--hold", HELD.join(":")], {stdio: "inherit"});
  const testshow = path.join(work, "testshow.pak");
  fs.renameSync(path.join(work, "zelvorant.pak"), testshow);
  return testshow;
}

async function main() {
  const [checks, which, webArg, desktopArg] = process.argv.slice(2);
  const webBuild = path.resolve(webArg), desktopBuild = path.resolve(desktopArg || ".");
  if (checks === "sizes") {
    transferSizes(webBuild);
    return failures.length ? 1 : 0;
  }
  if (!EXECUTABLES[which] || !["sound", "silent", "phone"].includes(checks)) {
    console.log("usage: browser.mjs sound|silent|phone|sizes chromium|firefox WEB_BUILD DESKTOP_BUILD");
    return 2;
  }
  if (!fs.existsSync(EXECUTABLES[which])) {
    console.log(`skip: ${EXECUTABLES[which]} is not installed`);
    return 77;
  }
  const work = fs.mkdtempSync(path.join(os.tmpdir(), "zv-web-"));
  const downloads = path.join(work, "downloads");
  fs.mkdirSync(downloads);
  const recordSeconds = Number(process.env.ZV_WEB_RECORD_SECONDS || "30");
  const started = Date.now();
  let browser = null;
  try {
    const testshow = makeTestshow(desktopBuild, work);
    const server = await serve(pageFolder(webBuild, work, "testshow.page", testshow));
    browser = await launch(which, work, downloads);
    const page = (await browser.pages())[0] || await browser.newPage();
    try {
      if (checks === "sound") {
        console.log(`== ${which}: a testshow archive held at ${HELD.join(":")}`);
        await testTestshow(which, browser, page, server.url, desktopBuild, testshow, work, downloads);
        console.log(`== ${which}: damaged archives`);
        await testDamaged(page, webBuild, desktopBuild, work, testshow);
        console.log(`== ${which}: the show's own archive, measured`);
        await measureShow(page, which, webBuild, desktopBuild, work, recordSeconds);
      } else if (checks === "silent") {
        console.log(`== ${which} with no sound server`);
        await testSilent(page, server.url, desktopBuild, testshow, work, which === "firefox");
        if (which === "chromium") {
          console.log(`== ${which} whose sound never starts`);
          const refusing = await browser.newPage();
          await refusing.evaluateOnNewDocument(refuseSound);
          await testSilent(refusing, server.url, desktopBuild, testshow, work, true);
          await refusing.close();
        }
      } else {
        console.log(`== ${which} as a phone`);
        await testPhone(browser, server.url);
      }
    } finally {
      await server.stop();
    }
  } catch (error) {
    check(false, "the test ran to its end", String(error && error.stack || error));
  } finally {
    if (browser)
      await browser.close().catch(() => {});
    if (failures.length)
      console.log("kept for a look: " + work);
    else
      fs.rmSync(work, {recursive: true, force: true});
  }
  console.log(`figure: ${which} ${checks} checks took ${((Date.now() - started) / 1000).toFixed(0)} s`);
  console.log(failures.length ? `${failures.length} check(s) failed` : "all checks passed");
  return failures.length ? 1 : 0;
}

process.exitCode = await main();
