// Times whole runs of a deck in the WebAssembly build under Node: the module
// is compiled and instantiated once, then the deck is run REPEATS times
// (console copies on, answer 1, as run-decks.sh runs the program) and the
// best wall time of the module's run is printed in seconds, with the run's own
// processing time.
// Usage: node bench/web_run.js SITE DECK [REPEATS]
"use strict";
const fs = require("fs");
const path = require("path");

const [site, deckPath, repeatsArg] = process.argv.slice(2);
if (!site || !deckPath) {
  console.error("usage: node bench/web_run.js SITE DECK [REPEATS]");
  process.exit(2);
}
const repeats = Number(repeatsArg || 5);
const createCore2d = require(path.resolve(site, "core2d.js"));
const {runDeck} = require(path.resolve(site, "worker.js"));

(async () => {
  // This emscripten's loader fetches the .wasm by URL, which Node's fetch
  // does not take for a file path: the bytes are handed over instead.
  const M = await createCore2d({wasmBinary: fs.readFileSync(path.resolve(site, "core2d.wasm"))});
  const deck = fs.readFileSync(deckPath, "utf8");
  let best = Infinity, processing = "";
  for (let k = 0; k < repeats; ++k) {
    const t0 = process.hrtime.bigint();
    const r = runDeck(M, deck, {video: true});
    const seconds = Number(process.hrtime.bigint() - t0) / 1e9;
    if (r.stop) throw new Error(`${r.stop.kind}: ${r.stop.report}`);
    if (seconds < best) {
      best = seconds;
      processing = (/Processing time = *([^ ]+) s/.exec(r.outputs["core.out"]) || [])[1];
    }
  }
  console.log(`${best.toFixed(3)} ${processing}`);
})();
