// Runs core2d (WebAssembly) off the page's thread.  The page sends
//   {type: "run", deck: "<text of core.dat>", video: true|false}
// and gets back, in order:
//   {type: "checked", readable, findings: [{line, text}], stop}   the deck read on its own
//   {type: "progress", iext, keff}                                 a few times a second
//   {type: "done", result}                                         the run, completed or stopped
// A run that must end at once is ended by terminating the worker.
//
// The same functions serve Node (the benchmark): require("./worker.js").
"use strict";

// Indices of the glue's texts, values and arrays (web/src/core2d_web.cpp).
const TEXT = {console: 0, out: 1, pla: 2, txt: 3, report: 4, findings: 5};
const VALUE = {status: 0, keff: 1, iext: 2, nmesh: 3, delta: 4, rcore: 5, rrefl: 6, side: 7,
               line: 8, kind: 9, record: 10, method: 11};
const ARRAY = {phi: 0, cls: 1, keffHistory: 2, sweeps: 3};
const STOP_KINDS = ["open", "end of file", "bad value", "write", "index"];

// Bytes as a string of the same length, one character per byte: the output
// files are ASCII, and this keeps every byte whatever they hold.
function bytesToString(bytes) {
  let s = "";
  for (let i = 0; i < bytes.length; i += 8192) s += String.fromCharCode.apply(null, bytes.subarray(i, i + 8192));
  return s;
}

function text(M, which, utf8) {
  const p = M._core2d_text(which), n = M._core2d_text_length(which);
  const bytes = M.HEAPU8.subarray(p, p + n);
  return utf8 ? new TextDecoder().decode(bytes) : bytesToString(bytes);
}

function array(M, which) {
  const p = M._core2d_array(which), n = M._core2d_array_length(which);
  return Float64Array.from(M.HEAPF64.subarray(p / 8, p / 8 + n));
}

// Calls fn(pointer, length) with the deck's UTF-8 bytes in the module's memory.
function withDeck(M, deckText, fn) {
  const bytes = new TextEncoder().encode(deckText);
  const p = M._malloc(bytes.length + 1);
  try {
    M.HEAPU8.set(bytes, p);
    return fn(p, bytes.length);
  } finally {
    M._free(p);
  }
}

function stopOf(M) {
  const kind = M._core2d_value(VALUE.kind);
  return {report: text(M, TEXT.report, true), line: M._core2d_value(VALUE.line),
          record: M._core2d_value(VALUE.record), kind: STOP_KINDS[kind] || String(kind)};
}

// Reads the deck without running it: whether it reads to its end, what stopped
// the read (with the deck line), and the findings of the deck check when the
// library has one.
function checkDeck(M, deckText) {
  const status = withDeck(M, deckText, (p, n) => M._core2d_check(p, n));
  if (status !== 0) return {readable: false, findings: [], stop: stopOf(M), hasCheck: !!M._core2d_has_check()};
  const findings = text(M, TEXT.findings, true).split("\n").filter((l) => l !== "").map((l) => {
    const [line, kind, code, ...message] = l.split("\t");
    return {line: Number(line), kind, code, text: message.join("\t")};
  });
  return {readable: true, findings, stop: null, hasCheck: !!M._core2d_has_check()};
}

// Runs the deck as the program would, answering the question with 1 (video)
// or 0.  Outputs are strings holding the program's bytes, CR LF included.
function runDeck(M, deckText, video) {
  const status = withDeck(M, deckText, (p, n) => M._core2d_run(p, n, video ? 1 : 0));
  const v = (k) => M._core2d_value(VALUE[k]);
  return {
    status,
    keff: v("keff"), iext: v("iext"), nmesh: v("nmesh"), delta: v("delta"), rcore: v("rcore"),
    rrefl: v("rrefl"), side: v("side"), method: v("method"),
    report: status === 0 ? "" : text(M, TEXT.report, true),
    outputs: {
      console: text(M, TEXT.console), "core.out": text(M, TEXT.out),
      "core.pla": text(M, TEXT.pla), "core.txt": text(M, TEXT.txt),
    },
    phi: array(M, ARRAY.phi), cls: array(M, ARRAY.cls),
    keffHistory: array(M, ARRAY.keffHistory), sweeps: array(M, ARRAY.sweeps),
  };
}

if (typeof module === "object" && module.exports) {
  module.exports = {checkDeck, runDeck};
} else if (typeof importScripts === "function") {
  importScripts("core2d.js");
  const ready = createCore2d({
    onProgress: (iext, keff) => postMessage({type: "progress", iext, keff}),
  });
  onmessage = async (e) => {
    const msg = e.data;
    if (msg.type !== "run") return;
    try {
      const M = await ready;
      const checked = checkDeck(M, msg.deck);
      postMessage({type: "checked", ...checked});
      const result = runDeck(M, msg.deck, msg.video);
      postMessage({type: "done", result},
                  [result.phi.buffer, result.cls.buffer, result.keffHistory.buffer, result.sweeps.buffer]);
    } catch (err) {
      postMessage({type: "failed", message: String(err && err.stack || err)});
    }
  };
  postMessage({type: "loaded"});
}
