// The page around the show: fetches the archive and the program while the visitor looks at
// "click to start", starts the show on the click (browsers let a page make sound only after
// the visitor acts), shows its end or its error message and offers to play again, and hands the
// files the show writes (F1's screenshots) to the visitor as downloads. On a touch screen a tap
// on the playing show switches full screen, as F2 does.
// What the page measures is on window.zelvorant, where its tests read it.
"use strict";

(function () {
  const archiveName = "zelvorant.pak";
  const folder = "/show"; // the show's working folder: its archive, and what it writes
  const canvas = document.getElementById("canvas");
  const overlay = document.getElementById("overlay");
  const message = document.getElementById("message");
  const keys = document.getElementById("keys");
  const again = document.getElementById("again");
  const notice = document.getElementById("notice");
  // How long the page waits after the click for the browser to start its sound: a browser with
  // no output device (Firefox without a sound server) keeps it suspended for good, and the show
  // then plays silently on the page's clock, as the desktop show does without a sound card.
  const soundWaitMs = 1000;

  const stats = {
    state: "loading",      // loading, ready, starting, running, ended
    error: null,           // the show's own error message, if it gave one
    exitCode: null,
    plays: 0,
    archiveBytes: 0,
    firstFrameMs: null,    // from the click until the first frame is on the screen
    soundStartMs: null,    // from the click until the browser's sound ran; null: it never did
    silent: false,         // this play has no sound: the browser's would not start
    frameWorkMs: [],       // the show's own time for each frame, from resuming to presenting
    frames: 0,
    downloads: [],         // names of the files handed over
    capture: null,         // set by a test: {position, done, pixels}
    module: null,
  };
  window.zelvorant = stats;

  let archive = null;       // the fetched archive's bytes; null when it could not be fetched
  let compiled = null;      // the WebAssembly module, compiled once for every play
  let instance = null;      // the program ready to start, or running
  let clickTime = 0;
  let resumedAt = null;
  let firstFramePending = false;

  function say(text, isError) {
    // The words are beside the canvas, not on it: a canvas in full screen would hide them.
    if (document.fullscreenElement)
      document.exitFullscreen().catch(() => {});
    message.textContent = text;
    overlay.classList.toggle("error", !!isError);
    overlay.hidden = false;
  }

  // Files the show wrote since it started go to the visitor as downloads and leave its folder.
  function handOverFiles(module) {
    for (const name of module.FS.readdir(folder)) {
      if (name === "." || name === ".." || name === archiveName)
        continue;
      const path = folder + "/" + name;
      if (!module.FS.isFile(module.FS.stat(path).mode))
        continue;
      const bytes = module.FS.readFile(path);
      module.FS.unlink(path);
      const url = URL.createObjectURL(new Blob([bytes], {type: "application/octet-stream"}));
      const link = document.createElement("a");
      link.href = url;
      link.download = name;
      document.body.appendChild(link);
      link.click();
      link.remove();
      setTimeout(() => URL.revokeObjectURL(url), 60000);
      stats.downloads.push(name);
    }
  }

  function captureFrame(module) {
    const capture = stats.capture;
    if (!capture || capture.done || module._page_music_position() !== capture.position)
      return;
    // Read in the same task as the drawing: a WebGL canvas is cleared once it is composited.
    const copy = document.createElement("canvas");
    copy.width = canvas.width;
    copy.height = canvas.height;
    const context = copy.getContext("2d");
    context.drawImage(canvas, 0, 0);
    capture.width = copy.width;
    capture.height = copy.height;
    capture.pixels = context.getImageData(0, 0, copy.width, copy.height).data;
    capture.done = true;
  }

  function pageHooks() {
    return {
      frameShown() {
        const now = performance.now();
        const module = instance;
        if (resumedAt !== null)
          stats.frameWorkMs.push(now - resumedAt);
        resumedAt = null;
        if (stats.frames++ === 0)
          firstFramePending = true;
        captureFrame(module);
        handOverFiles(module);
      },
      frameResumed() {
        resumedAt = performance.now();
        if (firstFramePending) {
          firstFramePending = false;
          stats.firstFrameMs = resumedAt - clickTime;
        }
      },
      showError(text) {
        stats.error = text.trim();
        say(stats.error, true);
      },
      showEnded(code) {
        stats.exitCode = code;
        stats.state = "ended";
        const module = instance;
        handOverFiles(module);
        // SDL closes its audio context with the device; one left open would keep playing.
        if (module.SDL2 && module.SDL2.audioContext)
          module.SDL2.audioContext.close();
        if (stats.error === null)
          say("The show has ended.", false);
        keys.hidden = true;
        notice.hidden = true;
        again.hidden = false;
        prepare();
      },
    };
  }

  // A fresh program with the archive in its folder, ready for callMain.
  function prepare() {
    const module = {
      canvas: canvas,
      page: pageHooks(),
      noInitialRun: true,
      print: (text) => console.log(text),
      printErr: (text) => console.warn(text),
      onAbort: (what) => {
        stats.state = "ended";
        stats.error = "The show stopped: " + what;
        say(stats.error, true);
      },
      instantiateWasm(imports, receive) {
        const compiling = compiled ? Promise.resolve(compiled)
          : WebAssembly.compileStreaming(fetch("zelvorant.wasm")).then((m) => (compiled = m));
        compiling.then((m) => WebAssembly.instantiate(m, imports))
          .then((made) => receive(made, compiled))
          .catch((error) => say("The show could not be loaded: " + error, true));
        return {};
      },
      preRun: [(m) => {
        m.FS.mkdir(folder);
        // Without the archive the show says itself that it is missing.
        if (archive)
          m.FS.writeFile(folder + "/" + archiveName, new Uint8Array(archive));
        m.FS.chdir(folder);
        // The show's frames hand control to the page themselves.
        m.ENV.SDL_EMSCRIPTEN_ASYNCIFY = "0";
      }],
    };
    return createZelvorant(module).then((ready) => {
      instance = ready;
      stats.module = ready;
      if (stats.state !== "loading")
        stats.state = "ready";
    });
  }

  // Resolves to whether `context` runs within `ms`; a browser may never settle resume().
  function soundStarts(context, ms) {
    if (!context)
      return Promise.resolve(false);
    if (context.state === "running")
      return Promise.resolve(true);
    return new Promise((resolve) => {
      const timer = setTimeout(() => resolve(context.state === "running"), ms);
      const ran = () => {
        if (context.state !== "running")
          return;
        clearTimeout(timer);
        resolve(true);
      };
      context.addEventListener("statechange", ran);
      context.resume().then(ran, () => {});
    });
  }

  function start() {
    if (stats.state !== "ready" || !instance)
      return;
    stats.state = "starting";
    stats.error = null;
    stats.exitCode = null;
    stats.frames = 0;
    stats.frameWorkMs = [];
    stats.firstFrameMs = null;
    stats.soundStartMs = null;
    stats.silent = false;
    stats.plays++;
    overlay.hidden = true;
    again.hidden = true;
    notice.hidden = true;
    clickTime = performance.now();
    resumedAt = null;
    // The audio context is made and resumed in the click's own task: only then may it sound.
    // SDL plays through it rather than making one of its own later.
    const module = instance;
    let context = null;
    try {
      context = new AudioContext();
    } catch (error) {
      console.warn("no audio context: " + error);
    }
    soundStarts(context, soundWaitMs).then((running) => {
      if (running) {
        stats.soundStartMs = performance.now() - clickTime;
        module.SDL2 = {audioContext: context};
      } else {
        if (context)
          context.close().catch(() => {});
        module._page_sound_off();
        stats.silent = true;
        notice.hidden = false;
      }
      stats.state = "running";
      // The show starts in a window, which here is the canvas; F2 makes it full screen.
      module.callMain(["windowed"]);
    });
  }

  // A tap on the playing show: a touch screen has no F2.
  canvas.addEventListener("touchend", (event) => {
    if (stats.state !== "running")
      return;
    event.preventDefault();
    if (document.fullscreenElement)
      document.exitFullscreen().catch(() => {});
    else
      canvas.requestFullscreen().catch(() => {});
  });

  overlay.addEventListener("click", start);

  const fetching = fetch(archiveName).then((response) => {
    if (!response.ok)
      throw new Error(response.status + " " + response.statusText);
    return response.arrayBuffer();
  }).then((bytes) => {
    archive = bytes;
    stats.archiveBytes = bytes.byteLength;
  }).catch((error) => console.warn(archiveName + ": " + error.message));

  fetching.then(prepare).then(() => {
    stats.state = "ready";
    say("click to start", false);
    keys.hidden = false;
  });
})();
