// The second seat: the game's picture and sound from the seat server, and the friend's
// keys and pointer back to it. The messages are those of docs/seat-protocol.md.
"use strict";

(() => {
  // ---- Messages ---------------------------------------------------------------------
  const MSG_MODE = 0x01;
  const MSG_PALETTE = 0x02;
  const MSG_BOX = 0x03;
  const MSG_POINTER = 0x04;
  const MSG_SEAT = 0x05;
  const MSG_AUDIO = 0x06;
  const MSG_FRAME = 0x07;
  const MSG_KEY_OUT = 0x10;
  const MSG_POINTER_OUT = 0x11;

  const CLOSE_SEAT_TAKEN = 4001;
  const CLOSE_GAME_ENDED = 4002;
  const CLOSE_TOO_SLOW = 4003;
  const CLOSE_POLICY = 1008;
  const CLOSE_TOO_BIG = 1009;
  const CLOSE_BAD_MESSAGE = 4000;  // the page's own: the server sent something malformed

  const SEAT_SHARED = 0;
  const SEAT_YOURS = 1;
  const SEAT_VEILED = 2;

  const MAX_SIDE = 1024;  // no mode is larger; a Mode message past it is malformed

  // ---- Keys: KeyboardEvent.code to USB HID usages, page 7 ---------------------------
  const USAGES = (() => {
    const u = {};
    for (let i = 0; i < 26; ++i) u["Key" + String.fromCharCode(65 + i)] = 0x04 + i;
    for (let i = 1; i <= 9; ++i) u["Digit" + i] = 0x1d + i;
    u.Digit0 = 0x27;
    Object.assign(u, {
      Enter: 0x28, Escape: 0x29, Backspace: 0x2a, Tab: 0x2b, Space: 0x2c, Minus: 0x2d,
      Equal: 0x2e, BracketLeft: 0x2f, BracketRight: 0x30, Backslash: 0x31, Semicolon: 0x33,
      Quote: 0x34, Backquote: 0x35, Comma: 0x36, Period: 0x37, Slash: 0x38, CapsLock: 0x39,
      PrintScreen: 0x46, ScrollLock: 0x47, Pause: 0x48, Insert: 0x49, Home: 0x4a,
      PageUp: 0x4b, Delete: 0x4c, End: 0x4d, PageDown: 0x4e, ArrowRight: 0x4f,
      ArrowLeft: 0x50, ArrowDown: 0x51, ArrowUp: 0x52, NumLock: 0x53, NumpadDivide: 0x54,
      NumpadMultiply: 0x55, NumpadSubtract: 0x56, NumpadAdd: 0x57, NumpadEnter: 0x58,
      Numpad0: 0x62, NumpadDecimal: 0x63, IntlBackslash: 0x64, ContextMenu: 0x65,
      NumpadEqual: 0x67, IntlRo: 0x87, IntlYen: 0x89,
      ControlLeft: 0xe0, ShiftLeft: 0xe1, AltLeft: 0xe2, ControlRight: 0xe4,
      ShiftRight: 0xe5, AltRight: 0xe6,
    });
    for (let i = 1; i <= 9; ++i) u["Numpad" + i] = 0x58 + i;
    for (let i = 1; i <= 12; ++i) u["F" + i] = 0x39 + i;
    return u;
  })();
  // The grey arrows as the number-pad arrows 8, 2, 4 and 6.
  const ARROWS_AS_PAD = { ArrowUp: 0x60, ArrowDown: 0x5a, ArrowLeft: 0x5c, ArrowRight: 0x5e };
  // Left to the browser and never sent: full screen and the developer tools.
  const BROWSER_KEYS = new Set(["F11", "F12"]);

  // ---- The page's elements ------------------------------------------------------------
  const $ = (id) => document.getElementById(id);
  const canvas = $("screen");
  const view = canvas.getContext("2d", { alpha: false });
  const statusBox = $("status");
  const statusTitle = $("status-title");
  const statusText = $("status-text");
  const statusButton = $("status-button");
  const joinBox = $("join");
  const joinButton = $("join-button");
  const soundNote = $("sound-note");
  const veil = $("veil");
  const veilText = $("veil-text");
  const badge = $("badge");
  const arrowsToggle = $("arrows-toggle");
  const padToggle = $("pad-toggle");
  const pad = $("pad");

  // Counters the tests and a curious friend can read.
  const stats = {
    state: "connecting",  // connecting, playing, reconnecting, seat-taken, wrong-code, ended, gone
    states: [],  // the last states, oldest first
    connects: 0,
    closeCode: 0,
    messages: 0,
    bytes: 0,
    frames: 0,  // Frame messages shown
    boxes: 0,
    seat: SEAT_SHARED,
    veilText: "",
    audioPackets: 0,  // Audio messages received
    audioDecoded: 0,  // packets the decoder gave back
    audioFrames: 0,   // sample frames decoded
    audioScheduled: 0,
    audioDropped: 0,  // packets dropped to stay close behind the game
    audioLead_ms: 0,  // how long the last packet waits to be heard
    audioMaxLead_ms: 0,
    audioPeak: 0,  // the loudest sample decoded, 0 to 1
    sent: 0,
    errors: [],
  };
  window.seatStats = stats;

  function noteError(text) {
    stats.errors.push(text);
    if (stats.errors.length > 20) stats.errors.shift();
    console.warn("seat: " + text);
  }

  // ---- The picture --------------------------------------------------------------------
  // The picture at its own resolution: indices, palette, and the pixels through the
  // palette with the pointer drawn on them in `frameCanvas`. On screen it is scaled the
  // window's sharp way: whole multiples with nearest into `prescaled`, the rest of the way
  // to 4:3 smoothed.
  const picture = {
    width: 0,
    height: 0,
    indices: new Uint8Array(0),
    colours: new Uint32Array(256),  // RGBA as the bytes of ImageData, read as one word
    image: null,
    pointer: { x: 0, y: 0, visible: false },
    drawnPointer: null,  // the box the pointer was drawn in
    dirty: null,  // {x0, y0, x1, y1} of the image not yet put on frameCanvas
  };
  const frameCanvas = document.createElement("canvas");
  const frameContext = frameCanvas.getContext("2d", { alpha: false, willReadFrequently: true });
  const prescaled = document.createElement("canvas");
  const prescaledContext = prescaled.getContext("2d", { alpha: false });
  const littleEndian = new Uint8Array(new Uint32Array([1]).buffer)[0] === 1;

  function rgbaWord(r, g, b) {
    return littleEndian ? ((255 << 24) | (b << 16) | (g << 8) | r) >>> 0 : ((r << 24) | (g << 16) | (b << 8) | 255) >>> 0;
  }

  // The mouse driver's arrow: 'X' black outline, '.' white fill, one picture pixel each.
  const ARROW = [
    "X", "XX", "X.X", "X..X", "X...X", "X....X", "X.....X", "X......X", "X.......X",
    "X........X", "X.....XXXXX", "X..X..X", "X.X X..X", "XX  X..X", "X    X..X",
    "     X..X", "      X..X", "      X..X", "       XX",
  ];
  const ARROW_W = 11;
  const ARROW_H = ARROW.length;

  function markDirty(x0, y0, x1, y1) {
    x0 = Math.max(0, x0);
    y0 = Math.max(0, y0);
    x1 = Math.min(picture.width, x1);
    y1 = Math.min(picture.height, y1);
    if (x0 >= x1 || y0 >= y1) return;
    const d = picture.dirty;
    picture.dirty = d ? { x0: Math.min(d.x0, x0), y0: Math.min(d.y0, y0), x1: Math.max(d.x1, x1), y1: Math.max(d.y1, y1) }
                      : { x0, y0, x1, y1 };
  }

  function setMode(width, height) {
    picture.width = width;
    picture.height = height;
    picture.indices = new Uint8Array(width * height);
    picture.image = new ImageData(width, height);
    frameCanvas.width = width;
    frameCanvas.height = height;
    picture.drawnPointer = null;
    recolour(0, 0, width, height);
  }

  // The image of a box of the picture from its indices.
  function recolour(x, y, w, h) {
    const words = new Uint32Array(picture.image.data.buffer);
    const { indices, colours, width } = picture;
    for (let row = y; row < y + h; ++row) {
      let i = row * width + x;
      const end = i + w;
      for (; i < end; ++i) words[i] = colours[indices[i]];
    }
    markDirty(x, y, x + w, y + h);
  }

  function setPalette(body) {
    let count = body[0];
    if (count === 0) count = 256;
    if (body.length !== 1 + 3 * count) throw new Error("palette of the wrong size");
    for (let i = 0; i < count; ++i) {
      picture.colours[i] = rgbaWord(body[1 + 3 * i], body[2 + 3 * i], body[3 + 3 * i]);
    }
    if (picture.width > 0) recolour(0, 0, picture.width, picture.height);
  }

  function putBox(x, y, w, h, pixels) {
    if (pixels.length !== w * h) throw new Error("a box's pixels do not fill it");
    const { indices, width } = picture;
    for (let row = 0; row < h; ++row) {
      indices.set(pixels.subarray(row * w, (row + 1) * w), (y + row) * width + x);
    }
    recolour(x, y, w, h);
    ++stats.boxes;
  }

  async function inflate(bytes) {
    const stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream("deflate"));
    return new Uint8Array(await new Response(stream).arrayBuffer());
  }

  // The frame at the picture's resolution: the image where it changed, and the pointer.
  function composeFrame() {
    const old = picture.drawnPointer;
    if (old) markDirty(old.x, old.y, old.x + ARROW_W, old.y + ARROW_H);
    const d = picture.dirty;
    if (d) frameContext.putImageData(picture.image, 0, 0, d.x0, d.y0, d.x1 - d.x0, d.y1 - d.y0);
    picture.dirty = null;
    picture.drawnPointer = null;
    const p = picture.pointer;
    if (!p.visible) return;
    for (let row = 0; row < ARROW_H; ++row) {
      const line = ARROW[row];
      for (let col = 0; col < line.length; ++col) {
        const c = line[col];
        if (c === " ") continue;
        frameContext.fillStyle = c === "X" ? "#000" : "#fff";
        frameContext.fillRect(p.x + col, p.y + row, 1, 1);
      }
    }
    picture.drawnPointer = { x: p.x, y: p.y };
  }

  // Where the picture goes in the browser window: 4:3, as large as fits, centred, with
  // black bars; in device pixels.
  function pictureRect(outW, outH) {
    let w, h;
    if (outW >= (outH * 4) / 3) {
      h = outH;
      w = Math.round((h * 4) / 3);
    } else {
      w = outW;
      h = Math.round((w * 3) / 4);
    }
    w = Math.max(1, Math.min(w, outW));
    h = Math.max(1, Math.min(h, outH));
    return { x: Math.floor((outW - w) / 2), y: Math.floor((outH - h) / 2), w, h };
  }

  let layout = { x: 0, y: 0, w: 1, h: 1, scale: 1 };

  function render() {
    const dpr = window.devicePixelRatio || 1;
    const outW = Math.max(1, Math.round(canvas.clientWidth * dpr));
    const outH = Math.max(1, Math.round(canvas.clientHeight * dpr));
    if (canvas.width !== outW || canvas.height !== outH) {
      canvas.width = outW;
      canvas.height = outH;
    }
    view.fillStyle = "#000";
    view.fillRect(0, 0, outW, outH);
    if (picture.width === 0) return;
    const r = pictureRect(outW, outH);
    layout = { ...r, scale: dpr };
    const fx = Math.max(1, Math.floor(r.w / picture.width));
    const fy = Math.max(1, Math.floor(r.h / picture.height));
    let shown = frameCanvas;
    if (fx * picture.width !== r.w || fy * picture.height !== r.h) {
      // Whole multiples first, sharp; the rest of the way smoothed.
      const pw = fx * picture.width;
      const ph = fy * picture.height;
      if (prescaled.width !== pw || prescaled.height !== ph) {
        prescaled.width = pw;
        prescaled.height = ph;
      }
      prescaledContext.imageSmoothingEnabled = false;
      prescaledContext.drawImage(frameCanvas, 0, 0, pw, ph);
      shown = prescaled;
      view.imageSmoothingEnabled = true;
      view.imageSmoothingQuality = "low";
    } else {
      view.imageSmoothingEnabled = false;
    }
    view.drawImage(shown, r.x, r.y, r.w, r.h);
  }

  function present() {
    composeFrame();
    render();
    ++stats.frames;
  }

  window.addEventListener("resize", () => render());

  // ---- The seat -------------------------------------------------------------------------
  function setSeat(state, text) {
    stats.seat = state;
    stats.veilText = text;
    veil.hidden = state !== SEAT_VEILED;
    veilText.textContent = text;
    badge.hidden = state !== SEAT_YOURS;
  }

  // ---- The sound --------------------------------------------------------------------------
  // Opus packets decoded by WebCodecs and queued on an AudioContext a little ahead of its
  // output: a packet that would sit more than kMaxLead behind is dropped, and after a gap
  // the queue starts again kStartLead ahead.
  const kStartLead_s = 0.04;
  const kMaxLead_s = 0.1;
  const sound = { context: null, decoder: null, playAt: 0, enabled: false };

  function soundSupport() {
    if (typeof AudioDecoder === "undefined") {
      return window.isSecureContext
        ? "This browser cannot decode the game's sound (no WebCodecs)."
        : "The sound needs a secure page: open the link as https:// or through localhost (an SSH tunnel).";
    }
    if (typeof AudioContext === "undefined") return "This browser cannot play sound here.";
    return "";
  }

  function makeDecoder() {
    const decoder = new AudioDecoder({
      output: (data) => playDecoded(data),
      error: (e) => {
        noteError("audio decoder: " + e.message);
        sound.decoder = null;
      },
    });
    decoder.configure({ codec: "opus", sampleRate: 48000, numberOfChannels: 2 });
    return decoder;
  }

  function startSound() {
    if (sound.enabled || soundSupport() !== "") return;
    try {
      sound.context = new AudioContext({ sampleRate: 48000, latencyHint: "interactive" });
    } catch (e) {
      sound.context = new AudioContext({ latencyHint: "interactive" });
    }
    sound.context.resume();
    sound.enabled = true;
  }

  function channelData(data, channel, frames) {
    const out = new Float32Array(frames);
    const channels = data.numberOfChannels;
    const from = Math.min(channel, channels - 1);
    if (data.format === "f32-planar") {
      data.copyTo(out, { planeIndex: from });
      return out;
    }
    if (data.format === "f32") {
      const all = new Float32Array(frames * channels);
      data.copyTo(all, { planeIndex: 0 });
      for (let i = 0; i < frames; ++i) out[i] = all[i * channels + from];
      return out;
    }
    if (data.format === "s16" || data.format === "s16-planar") {
      const planar = data.format === "s16-planar";
      const all = new Int16Array(planar ? frames : frames * channels);
      data.copyTo(all, { planeIndex: planar ? from : 0 });
      for (let i = 0; i < frames; ++i) out[i] = all[planar ? i : i * channels + from] / 32768;
      return out;
    }
    data.copyTo(out, { planeIndex: from, format: "f32-planar" });
    return out;
  }

  function playDecoded(data) {
    try {
      const frames = data.numberOfFrames;
      ++stats.audioDecoded;
      stats.audioFrames += frames;
      const left = channelData(data, 0, frames);
      const right = channelData(data, 1, frames);
      let peak = stats.audioPeak;
      for (let i = 0; i < frames; ++i) peak = Math.max(peak, Math.abs(left[i]), Math.abs(right[i]));
      stats.audioPeak = peak;
      const ctx = sound.context;
      if (!ctx || ctx.state !== "running") return;
      const now = ctx.currentTime;
      if (sound.playAt < now + 0.005) sound.playAt = now + kStartLead_s;
      if (sound.playAt > now + kMaxLead_s) {
        ++stats.audioDropped;
        return;
      }
      const buffer = ctx.createBuffer(2, frames, data.sampleRate);
      buffer.copyToChannel(left, 0);
      buffer.copyToChannel(right, 1);
      const source = ctx.createBufferSource();
      source.buffer = buffer;
      source.connect(ctx.destination);
      source.start(sound.playAt);
      stats.audioLead_ms = Math.round((sound.playAt - now) * 1000);
      sound.playAt += frames / data.sampleRate;
      stats.audioMaxLead_ms = Math.max(stats.audioMaxLead_ms, stats.audioLead_ms);
      ++stats.audioScheduled;
    } catch (e) {
      noteError("audio: " + e.message);
    } finally {
      data.close();
    }
  }

  function takeAudio(body) {
    ++stats.audioPackets;
    if (!sound.enabled || body.length < 5) return;
    const sequence = new DataView(body.buffer, body.byteOffset, body.byteLength).getUint32(0, true);
    if (!sound.decoder || sound.decoder.state === "closed") sound.decoder = makeDecoder();
    sound.decoder.decode(new EncodedAudioChunk({
      type: "key",
      timestamp: sequence * 20000,
      duration: 20000,
      data: body.subarray(4),
    }));
  }

  // ---- The link -----------------------------------------------------------------------------
  const params = new URLSearchParams(location.search);
  const joinCode = params.get("join") || "";
  let socket = null;
  let attempts = 0;
  let droppedAt = 0;  // when a link that was playing dropped; 0 when none did
  // After a drop the server may still hold the old link until it times out (15 s), and
  // answers "seat taken" meanwhile: that is the friend's own seat, so the page keeps trying.
  const kOwnSeatGrace_ms = 20000;
  let reconnectTimer = 0;
  let pictureChain = Promise.resolve();
  let generation = 0;  // a socket's messages are taken only while it is the current one
  const kReconnectDelays_ms = [250, 500, 1000, 2000, 4000, 5000];
  const kMaxAttempts = 120;

  function seatUrl() {
    const url = new URL("seat", location.href);
    url.search = "?join=" + encodeURIComponent(joinCode);
    url.protocol = location.protocol === "https:" ? "wss:" : "ws:";
    return url.href;
  }

  function showStatus(title, text, button) {
    statusTitle.textContent = title;
    statusText.textContent = text || "";
    statusButton.hidden = !button;
    statusBox.hidden = false;
  }

  function hideStatus() {
    statusBox.hidden = true;
  }

  function setState(state) {
    stats.state = state;
    stats.states.push(state);
    if (stats.states.length > 20) stats.states.shift();
    document.body.dataset.state = state;
  }

  function connect() {
    reconnectTimer = 0;
    if (!joinCode) {
      wrongCode();
      return;
    }
    const mine = ++generation;
    pictureChain = Promise.resolve();
    let opened = false;
    let ws;
    try {
      ws = new WebSocket(seatUrl());
    } catch (e) {
      noteError("cannot open the link: " + e.message);
      dropped(0);
      return;
    }
    ws.binaryType = "arraybuffer";
    socket = ws;
    ws.onopen = () => {
      if (mine !== generation) return;
      opened = true;
      ++stats.connects;
    };
    ws.onmessage = (event) => {
      if (mine !== generation || !(event.data instanceof ArrayBuffer)) return;
      take(new Uint8Array(event.data), mine);
    };
    ws.onclose = (event) => {
      if (mine !== generation) return;
      socket = null;
      releaseAll();
      closed(event.code, event.reason, opened);
    };
  }

  function closed(code, reason, opened) {
    stats.closeCode = code;
    if (code === CLOSE_SEAT_TAKEN && droppedAt && performance.now() - droppedAt < kOwnSeatGrace_ms) {
      dropped(code);
      return;
    }
    if (code === CLOSE_SEAT_TAKEN) {
      setState("seat-taken");
      showStatus("The seat is taken", "Another friend is already playing at this seat.", true);
      return;
    }
    if (code === CLOSE_GAME_ENDED) {
      setState("ended");
      showStatus("The game has ended", "The game on your friend's machine was closed. Thanks for playing!");
      return;
    }
    if (!opened) {
      // A refused handshake looks like any broken link to a page: ask the server whether
      // the code is still good.
      fetch(new URL("?join=" + encodeURIComponent(joinCode), location.href), { cache: "no-store" })
        .then((answer) => (answer.status === 403 ? wrongCode() : dropped(code)))
        .catch(() => dropped(code));
      return;
    }
    dropped(code);
  }

  function wrongCode() {
    setState("wrong-code");
    showStatus("The join code is wrong",
               "This link does not open the seat. Ask your friend for the link the game printed when it started.");
  }

  function dropped(code) {
    if (attempts >= kMaxAttempts) {
      setState("gone");
      showStatus("The link dropped", "The game cannot be reached. Reload the page to try again.", true);
      return;
    }
    if (stats.state === "playing") droppedAt = performance.now();
    let why = "The link to the game dropped.";
    if (code === CLOSE_SEAT_TAKEN) why = "The game still holds the link that dropped.";
    if (code === CLOSE_TOO_SLOW) why = "The link was too slow to keep up, and the game dropped it.";
    if (code === CLOSE_POLICY || code === CLOSE_TOO_BIG) why = "The game refused a message and closed the link.";
    setState("reconnecting");
    showStatus("Reconnecting\u2026", why + " Trying again by itself.");
    const delay = kReconnectDelays_ms[Math.min(attempts, kReconnectDelays_ms.length - 1)];
    ++attempts;
    reconnectTimer = setTimeout(connect, delay);
  }

  function retry() {
    attempts = 0;
    if (reconnectTimer) clearTimeout(reconnectTimer);
    setState("connecting");
    showStatus("Connecting to the game\u2026", "");
    connect();
  }
  statusButton.addEventListener("click", retry);

  // A malformed message from the server closes the link; the next one starts afresh with
  // the whole picture.
  function refuse(why, mine) {
    noteError(why);
    if (mine !== generation || !socket) return;
    socket.close(CLOSE_BAD_MESSAGE, "bad message");
  }

  function take(bytes, mine) {
    ++stats.messages;
    stats.bytes += bytes.length;
    if (bytes.length === 0) return refuse("an empty message", mine);
    const type = bytes[0];
    const body = bytes.subarray(1);
    const data = new DataView(body.buffer, body.byteOffset, body.byteLength);
    if (type === MSG_AUDIO) return takeAudio(body);
    // The picture's messages in their order; a box is inflated as soon as it arrives.
    let step;
    switch (type) {
      case MSG_MODE: {
        if (body.length !== 4) return refuse("a Mode of the wrong size", mine);
        const w = data.getUint16(0, true);
        const h = data.getUint16(2, true);
        if (w < 1 || h < 1 || w > MAX_SIDE || h > MAX_SIDE) return refuse("a Mode out of range", mine);
        step = () => setMode(w, h);
        break;
      }
      case MSG_PALETTE:
        if (body.length < 1) return refuse("an empty Palette", mine);
        step = () => setPalette(body);
        break;
      case MSG_BOX: {
        if (body.length < 8) return refuse("a short Box", mine);
        const x = data.getUint16(0, true);
        const y = data.getUint16(2, true);
        const w = data.getUint16(4, true);
        const h = data.getUint16(6, true);
        const pixels = inflate(body.subarray(8));
        pixels.catch(() => {});
        step = async () => {
          if (x + w > picture.width || y + h > picture.height) throw new Error("a Box outside the picture");
          putBox(x, y, w, h, await pixels);
        };
        break;
      }
      case MSG_POINTER: {
        if (body.length !== 5) return refuse("a Pointer of the wrong size", mine);
        const p = { x: data.getInt16(0, true), y: data.getInt16(2, true), visible: body[4] !== 0 };
        step = () => { picture.pointer = p; };
        break;
      }
      case MSG_SEAT: {
        if (body.length < 1 || body[0] > SEAT_VEILED) return refuse("a bad Seat", mine);
        const text = new TextDecoder().decode(body.subarray(1));
        step = () => setSeat(body[0], text);
        break;
      }
      case MSG_FRAME:
        step = () => {
          present();
          if (stats.state !== "playing") {
            attempts = 0;
            droppedAt = 0;
            setState("playing");
            hideStatus();
          }
        };
        break;
      default:
        return refuse("an unknown message " + type, mine);
    }
    pictureChain = pictureChain.then(() => {
      if (mine !== generation) return;
      return step();
    }).catch((e) => refuse(e.message, mine));
  }

  function send(bytes) {
    if (!socket || socket.readyState !== WebSocket.OPEN) return false;
    socket.send(bytes);
    ++stats.sent;
    return true;
  }

  // ---- The friend's keys ------------------------------------------------------------------
  let arrowsAsPad = true;
  const held = new Map();  // code -> the key sent for its press
  let locks = 0;

  function lockState(event) {
    if (event && typeof event.getModifierState === "function") {
      locks = (event.getModifierState("NumLock") ? 1 : 0) | (event.getModifierState("CapsLock") ? 2 : 0);
    }
    return locks;
  }

  function sendKey(down, usage, lockBits) {
    const m = new Uint8Array(5);
    m[0] = MSG_KEY_OUT;
    m[1] = down ? 1 : 0;
    m[2] = usage & 0xff;
    m[3] = usage >> 8;
    m[4] = lockBits;
    send(m);
  }

  // A grey arrow sent as a number-pad arrow goes with Num Lock off, which makes those keys
  // arrows whatever the friend's own Num Lock is.
  function keyFor(code) {
    if (arrowsAsPad && code in ARROWS_AS_PAD) return { usage: ARROWS_AS_PAD[code], numLockOff: true };
    if (code in USAGES) return { usage: USAGES[code], numLockOff: false };
    return undefined;
  }

  function onKey(event, down) {
    if (!joinBox.hidden) {
      // The first key joins, as a click does.
      if (down) joinNow();
      event.preventDefault();
      return;
    }
    if (event.metaKey || BROWSER_KEYS.has(event.code)) return;
    // The release goes as its press went, though the toggle changed between.
    const key = down ? keyFor(event.code) : held.get(event.code);
    if (key === undefined) return;
    event.preventDefault();
    if (down) held.set(event.code, key);
    else held.delete(event.code);
    const bits = lockState(event);
    sendKey(down, key.usage, key.numLockOff ? bits & ~1 : bits);
  }

  window.addEventListener("keydown", (e) => onKey(e, true));
  window.addEventListener("keyup", (e) => onKey(e, false));

  function setArrowsAsPad(on) {
    arrowsAsPad = on;
    arrowsToggle.setAttribute("aria-pressed", on ? "true" : "false");
    arrowsToggle.textContent = "Arrows as number pad: " + (on ? "on" : "off");
  }
  arrowsToggle.addEventListener("mousedown", (e) => e.preventDefault());
  arrowsToggle.addEventListener("click", () => setArrowsAsPad(!arrowsAsPad));
  padToggle.addEventListener("mousedown", (e) => e.preventDefault());
  padToggle.addEventListener("click", () => {
    pad.hidden = !pad.hidden;
    padToggle.setAttribute("aria-pressed", pad.hidden ? "false" : "true");
  });
  if (window.matchMedia && window.matchMedia("(pointer: coarse)").matches) {
    pad.hidden = false;
    padToggle.setAttribute("aria-pressed", "true");
  }

  // The on-screen keys: pressed while touched.
  for (const button of pad.querySelectorAll("button")) {
    const usage = Number(button.dataset.usage);
    let down = false;
    const release = () => {
      if (!down) return;
      down = false;
      sendKey(false, usage, locks);
    };
    button.addEventListener("pointerdown", (e) => {
      e.preventDefault();
      button.setPointerCapture(e.pointerId);
      if (down) return;
      down = true;
      sendKey(true, usage, locks);
    });
    button.addEventListener("pointerup", release);
    button.addEventListener("pointercancel", release);
    button.addEventListener("lostpointercapture", release);
    button.addEventListener("contextmenu", (e) => e.preventDefault());
  }

  // ---- The friend's pointer --------------------------------------------------------------
  const kPointerInterval_ms = 15;  // moves alone go at most this often
  const pointerOut = { x: -1, y: -1, buttons: 0, sentAt: 0, timer: 0, pending: false };

  function picturePoint(event) {
    const dpr = layout.scale;
    const u = (event.clientX * dpr - layout.x) / layout.w;
    const v = (event.clientY * dpr - layout.y) / layout.h;
    const w = Math.max(1, picture.width);
    const h = Math.max(1, picture.height);
    return {
      x: Math.min(w - 1, Math.max(0, Math.floor(u * w))),
      y: Math.min(h - 1, Math.max(0, Math.floor(v * h))),
    };
  }

  function sendPointer() {
    pointerOut.pending = false;
    pointerOut.sentAt = performance.now();
    const m = new Uint8Array(6);
    const d = new DataView(m.buffer);
    m[0] = MSG_POINTER_OUT;
    d.setInt16(1, pointerOut.x, true);
    d.setInt16(3, pointerOut.y, true);
    m[5] = pointerOut.buttons;
    send(m);
  }

  function pointerEvent(event) {
    if (picture.width === 0) return;
    const p = picturePoint(event);
    // Pointer Events: 1 left, 2 right; the protocol's bits are the same.
    const buttons = event.buttons & 3;
    const moved = p.x !== pointerOut.x || p.y !== pointerOut.y;
    const pressed = buttons !== pointerOut.buttons;
    if (!moved && !pressed) return;
    pointerOut.x = p.x;
    pointerOut.y = p.y;
    pointerOut.buttons = buttons;
    if (pressed) {
      if (pointerOut.timer) clearTimeout(pointerOut.timer);
      pointerOut.timer = 0;
      sendPointer();
      return;
    }
    const wait = kPointerInterval_ms - (performance.now() - pointerOut.sentAt);
    if (wait <= 0 && !pointerOut.timer) {
      sendPointer();
    } else if (!pointerOut.timer) {
      pointerOut.timer = setTimeout(() => {
        pointerOut.timer = 0;
        sendPointer();
      }, Math.max(0, wait));
    }
  }

  canvas.addEventListener("pointerdown", (e) => {
    e.preventDefault();
    canvas.setPointerCapture(e.pointerId);
    if (e.pointerType === "touch" || e.pointerType === "pen") {
      // A touch goes to its place before it presses.
      const buttons = e.buttons;
      pointerEvent({ clientX: e.clientX, clientY: e.clientY, buttons: 0 });
      pointerEvent({ clientX: e.clientX, clientY: e.clientY, buttons });
      return;
    }
    pointerEvent(e);
  });
  canvas.addEventListener("pointermove", pointerEvent);
  canvas.addEventListener("pointerup", pointerEvent);
  canvas.addEventListener("pointercancel", (e) => pointerEvent({ clientX: e.clientX, clientY: e.clientY, buttons: 0 }));
  canvas.addEventListener("contextmenu", (e) => e.preventDefault());
  canvas.addEventListener("wheel", (e) => e.preventDefault(), { passive: false });

  // Whatever is held is let go when the page loses the keyboard or the link.
  function releaseAll() {
    for (const key of held.values()) sendKey(false, key.usage, key.numLockOff ? locks & ~1 : locks);
    held.clear();
    if (pointerOut.buttons !== 0) {
      pointerOut.buttons = 0;
      sendPointer();
    }
  }
  window.addEventListener("blur", releaseAll);

  // ---- Joining with sound -----------------------------------------------------------------
  function joinNow() {
    if (joinBox.hidden) return;
    joinBox.hidden = true;
    startSound();
  }
  joinBox.addEventListener("click", joinNow);
  joinButton.addEventListener("click", (e) => {
    e.stopPropagation();
    joinNow();
  });
  const unsupported = soundSupport();
  if (unsupported !== "") {
    joinButton.textContent = "Click to join";
    soundNote.textContent = unsupported;
    soundNote.hidden = false;
  }
  joinBox.hidden = false;

  // A hook for the tests: the picture at its own resolution as the page holds it, and a
  // way to send bytes of the test's choosing.
  window.seatDebug = {
    picture() {
      const w = picture.width;
      const h = picture.height;
      const rgb = w > 0 ? frameContext.getImageData(0, 0, w, h).data : new Uint8ClampedArray(0);
      return { width: w, height: h, indices: base64(picture.indices), rgba: base64(rgb) };
    },
    layout: () => ({ ...layout }),
    send: (bytes) => send(new Uint8Array(bytes)),
    sendRaw: (base64Bytes) => send(Uint8Array.from(atob(base64Bytes), (c) => c.charCodeAt(0))),
    setArrowsAsPad,
    soundState: () => (sound.context ? sound.context.state : "none"),
  };

  function base64(bytes) {
    let s = "";
    const step = 0x8000;
    for (let i = 0; i < bytes.length; i += step) s += String.fromCharCode.apply(null, bytes.subarray(i, i + step));
    return btoa(s);
  }

  setState("connecting");
  render();
  connect();
})();
