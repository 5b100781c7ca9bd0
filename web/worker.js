// Runs core2d (WebAssembly) off the page's thread.  Once the module is
// loaded the worker posts
//   {type: "loaded", tables: {methods, deckFields, nodeFields, resultFields, defaults, version}}
// The page sends
//   {type: "run", deck: "<text of core.dat>", options: {video, maxOutputBytes, deckName},
//    cancel: Int32Array over a SharedArrayBuffer, or null, check: false when the
//    page has the deck's check already}
// and gets back, in order:
//   {type: "checked", deck, findings, stop}   the deck read on its own and checked
//                                             (unless check is false)
//   {type: "progress", progress}              about ten times a second
//   {type: "done", result}                    the run, completed or stopped
// and for a check alone
//   {type: "check", id, deck, deckName}  ->  {type: "checked", id, deck, findings, stop, layout}
// Every field is named by web/src/core2d_web.cpp.  The run ends at its next
// sweep once the page stores a nonzero value in `cancel`; without shared
// memory the page terminates the worker instead.
//
// The same functions serve Node (the benchmark): require("./worker.js").
"use strict";

// Bytes as a string of the same length, one character per byte: the output
// files are ASCII, and this keeps every byte whatever they hold.  ASCII goes
// through the platform's UTF-8 decoder, several times faster than building
// the string from character codes (a Jacobi run's outputs with console
// copies are 8 MB).  A strict decode that gives one character per byte had
// ASCII only: any other valid UTF-8 takes two to four bytes a character
// (a surrogate pair for four), and anything else makes it throw.  Other
// bytes are taken one by one.
const asciiDecoder = new TextDecoder("utf-8", {fatal: true, ignoreBOM: true});
function bytesToString(bytes) {
  try {
    const s = asciiDecoder.decode(bytes);
    if (s.length === bytes.length) return s;
  } catch (e) {
    // not UTF-8: taken one by one below
  }
  let s = "";
  for (let i = 0; i < bytes.length; i += 8192) s += String.fromCharCode.apply(null, bytes.subarray(i, i + 8192));
  return s;
}

// Runs the deck as the program would (options as core2d_web.cpp's run takes
// them).  The outputs become strings holding the program's bytes, CR LF
// included.
function runDeck(M, deckText, options) {
  const r = M.run(deckText, options || {});
  for (const name of Object.keys(r.outputs)) r.outputs[name] = bytesToString(r.outputs[name]);
  return r;
}

// The deck read on its own: its values, the deck check's findings, and the
// stop of a deck that cannot be read.
function checkDeck(M, deckText, deckName) {
  return M.check(deckText, deckName);
}

function tables(M) {
  return {methods: M.methods(), deckFields: M.deckFields(), nodeFields: M.nodeFields(), resultFields: M.resultFields(),
          defaults: M.defaults(), version: M.version()};
}

if (typeof module === "object" && module.exports) {
  module.exports = {bytesToString, checkDeck, runDeck, tables};
} else if (typeof importScripts === "function") {
  importScripts("core2d.js");
  const ready = createCore2d();
  onmessage = async (e) => {
    const msg = e.data;
    if (msg.type === "check") {
      try {
        postMessage({type: "checked", id: msg.id, ...checkDeck(await ready, msg.deck, msg.deckName)});
      } catch (err) {
        postMessage({type: "failed", id: msg.id, message: String(err && err.stack || err)});
      }
      return;
    }
    if (msg.type !== "run") return;
    try {
      const M = await ready;
      const options = Object.assign({}, msg.options);
      if (msg.check !== false) postMessage({type: "checked", ...checkDeck(M, msg.deck, options.deckName)});
      const cancel = msg.cancel;
      options.onProgress = (progress) => {
        postMessage({type: "progress", progress});
        return !!cancel && Atomics.load(cancel, 0) !== 0;
      };
      postMessage({type: "done", result: runDeck(M, msg.deck, options)});
    } catch (err) {
      postMessage({type: "failed", message: String(err && err.stack || err)});
    }
  };
  ready.then((M) => postMessage({type: "loaded", tables: tables(M)}),
             (err) => postMessage({type: "failed", message: String(err && err.stack || err)}));
}
