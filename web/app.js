// The page: the deck editor, the Run and Stop buttons, the results and the
// plots; and window.core2d, the interface for tests and scripts:
//   await core2d.run(deckText, {video: false, onProgress, onChecked})
//     -> {keff, outputs: {console, "core.out", "core.pla", "core.txt"},
//         findings: [{line, kind, code, text}] (the deck check), ...}
//   rejects with an Error whose message is the report of the stopped run
//   (with .line, the deck line of a read failure, 0 when none; .outputs).
//   core2d.stop() ends every run at once (its promise rejects).
"use strict";

(function () {
  // Runs go to workers that have loaded the module already: one is kept
  // waiting, so a run starts at once.
  let spare = null;
  const running = new Set();

  function newWorker() {
    const w = new Worker("worker.js");
    w.loaded = new Promise((resolve) => {
      w.addEventListener("message", function first(e) {
        if (e.data.type === "loaded") { w.removeEventListener("message", first); resolve(); }
      });
    });
    return w;
  }
  function takeWorker() {
    const w = spare || newWorker();
    spare = newWorker();
    return w;
  }

  function stopError(report, line, extra) {
    const err = new Error(report);
    err.report = report;
    err.line = line || 0;
    Object.assign(err, extra || {});
    return err;
  }

  function run(deckText, options) {
    const opts = Object.assign({video: false}, options);
    const w = takeWorker();
    return new Promise((resolve, reject) => {
      let checked = null;
      const job = {worker: w, reject};
      running.add(job);
      const finish = () => { running.delete(job); w.terminate(); };
      w.onmessage = (e) => {
        const m = e.data;
        if (m.type === "checked") {
          checked = m;
          if (opts.onChecked) opts.onChecked(m);
        } else if (m.type === "progress") {
          if (opts.onProgress) opts.onProgress(m.iext, m.keff);
        } else if (m.type === "done") {
          finish();
          const r = m.result;
          r.findings = checked ? checked.findings : [];
          if (r.status === 0) {
            resolve(r);
          } else {
            // The deck read on its own names the line; a stop that only the
            // run meets (an index beyond the arrays) names none.
            const line = checked && checked.stop ? checked.stop.line : 0;
            reject(stopError(r.report, line, {outputs: r.outputs, status: r.status,
                                                kind: checked && checked.stop ? checked.stop.kind : ""}));
          }
        } else if (m.type === "failed") {
          finish();
          reject(new Error(m.message));
        }
      };
      w.onerror = (e) => { finish(); reject(new Error(e.message || "worker error")); };
      w.postMessage({type: "run", deck: deckText, video: !!opts.video});
    });
  }

  function stop() {
    for (const job of [...running]) {
      job.worker.terminate();
      running.delete(job);
      job.reject(stopError("the run was stopped", 0, {stopped: true}));
    }
  }

  window.core2d = {run, stop};
  spare = newWorker();
})();

// ------------------------------------------------------------------ the page
(function () {
  const $ = (id) => document.getElementById(id);
  const deck = $("deck"), gutter = $("gutter");
  let badLine = 0;

  function drawGutter() {
    const n = deck.value.split("\n").length;
    let html = "";
    for (let i = 1; i <= n; ++i) html += i === badLine ? `<span class="bad">${i}</span>\n` : `${i}\n`;
    gutter.innerHTML = html;
    gutter.scrollTop = deck.scrollTop;
  }
  deck.addEventListener("input", () => { badLine = 0; drawGutter(); });
  deck.addEventListener("scroll", () => { gutter.scrollTop = deck.scrollTop; });

  async function loadExamples() {
    const names = await (await fetch("examples/index.json")).json();
    const sel = $("example");
    for (const n of names) sel.add(new Option(n, n, false, n === "small-core.dat"));
    sel.onchange = () => loadExample(sel.value);
    await loadExample(sel.value);
  }
  async function loadExample(name) {
    deck.value = await (await fetch("examples/" + encodeURIComponent(name))).text();
    badLine = 0;
    drawGutter();
  }

  function showDeckError(report, line) {
    const box = $("deck-error");
    box.hidden = false;
    const lines = deck.value.split("\n");
    box.textContent = line > 0
      ? `Line ${line}: ${report}\n  ${line}| ${lines[line - 1] !== undefined ? lines[line - 1] : ""}`
      : report;
    badLine = line;
    drawGutter();
    if (line > 0) {
      // Put the caret on the line and scroll it into view.
      let start = 0;
      for (let i = 0; i < line - 1 && i < lines.length; ++i) start += lines[i].length + 1;
      deck.focus();
      deck.setSelectionRange(start, start + (lines[line - 1] || "").length);
      deck.scrollTop = Math.max(0, (line - 5) * 17.5);
    }
  }

  function showFindings(checked) {
    const list = $("findings");
    list.innerHTML = "";
    list.hidden = !checked.findings.length;
    for (const f of checked.findings) {
      const li = document.createElement("li");
      li.textContent = (f.line ? `line ${f.line}: ` : "") + `${f.kind} [${f.code}]: ${f.text}`;
      li.className = f.kind;
      list.appendChild(li);
    }
  }

  const fmtKeff = (k) => Number.isFinite(k) ? k.toFixed(9) : String(k);

  let busy = false;
  async function onRun() {
    if (busy) return;
    busy = true;
    $("run").disabled = true;
    $("stop").disabled = false;
    $("deck-error").hidden = true;
    $("findings").hidden = true;
    badLine = 0;
    drawGutter();
    $("status").textContent = "starting...";
    const started = performance.now();
    try {
      const r = await core2d.run(deck.value, {
        video: $("video").checked,
        onChecked: showFindings,
        onProgress: (iext, keff) => { $("status").textContent = `outer iteration ${iext}  KEFF ${fmtKeff(keff)}`; },
      });
      $("status").textContent = `done in ${((performance.now() - started) / 1000).toFixed(2)} s`;
      showResults(r);
    } catch (err) {
      if (err.stopped) {
        $("status").textContent = "stopped";
      } else {
        $("status").textContent = "the run stopped on the deck";
        showDeckError(err.report || String(err.message), err.line || 0);
      }
    } finally {
      busy = false;
      $("run").disabled = false;
      $("stop").disabled = true;
    }
  }
  $("run").onclick = onRun;
  $("stop").onclick = () => core2d.stop();

  // Downloads keep every byte: one character of the output string is one byte.
  function setDownload(a, text) {
    const bytes = new Uint8Array(text.length);
    for (let i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
    if (a.href) URL.revokeObjectURL(a.href);
    a.href = URL.createObjectURL(new Blob([bytes], {type: "text/plain"}));
  }

  let plots = [];
  function showResults(r) {
    $("results").hidden = false;
    $("keff").textContent = fmtKeff(r.keff);
    const out = r.outputs["core.out"];
    const at = out.lastIndexOf("  External Iteration number");
    $("final-block").textContent = (at >= 0 ? out.slice(at) : out).replace(/\r\n/g, "\n");
    $("console").textContent = r.outputs.console.replace(/\r\n/g, "\n");
    setDownload($("dl-out"), out);
    setDownload($("dl-pla"), r.outputs["core.pla"]);
    setDownload($("dl-txt"), r.outputs["core.txt"]);
    for (const p of plots) p.destroy();
    plots = [];
    drawFluxMap(r);
    plots.push(drawProfile(r), drawConvergence(r));
  }

  // Blue (low) to red (high), through cyan, green and yellow.
  function colour(t) {
    const stops = [[48, 18, 140], [30, 120, 220], [40, 190, 150], [170, 220, 50], [250, 190, 40], [210, 40, 30]];
    if (!(t >= 0)) t = 0;
    if (t > 1) t = 1;
    const x = t * (stops.length - 1), i = Math.min(Math.floor(x), stops.length - 2), f = x - i;
    return stops[i].map((c, k) => Math.round(c + f * (stops[i + 1][k] - c)));
  }

  // The heat map: node (I, J) as a cell, north up; the two radii as circles.
  function drawFluxMap(r) {
    const cv = $("flux-map"), ctx = cv.getContext("2d");
    const N = r.nmesh, S = cv.width;
    ctx.clearRect(0, 0, S, S);
    let max = 0;
    for (const v of r.phi) if (Number.isFinite(v) && v > max) max = v;
    const img = ctx.createImageData(N, N);
    for (let J = 1; J <= N; ++J)
      for (let I = 1; I <= N; ++I) {
        const v = r.phi[(J - 1) * N + (I - 1)];
        const c = Number.isFinite(v) ? colour(max > 0 ? v / max : 0) : [255, 255, 255];
        const p = 4 * ((N - J) * N + (I - 1));
        img.data[p] = c[0]; img.data[p + 1] = c[1]; img.data[p + 2] = c[2]; img.data[p + 3] = 255;
      }
    const tmp = document.createElement("canvas");
    tmp.width = N; tmp.height = N;
    tmp.getContext("2d").putImageData(img, 0, 0);
    ctx.imageSmoothingEnabled = false;
    ctx.drawImage(tmp, 0, 0, S, S);
    const scale = S / r.side;
    ctx.strokeStyle = "white";
    ctx.lineWidth = 2;
    for (const [radius, dash] of [[r.rcore, []], [r.rrefl, [6, 4]]]) {
      if (!(radius > 0) || !Number.isFinite(radius)) continue;
      ctx.setLineDash(dash);
      ctx.beginPath();
      ctx.arc(S / 2, S / 2, radius * scale, 0, 2 * Math.PI);
      ctx.stroke();
    }
    ctx.setLineDash([]);
    const bar = document.createElement("canvas");
    bar.width = 200; bar.height = 12;
    const b = bar.getContext("2d");
    for (let x = 0; x < 200; ++x) { const c = colour(x / 199); b.fillStyle = `rgb(${c})`; b.fillRect(x, 0, 1, 12); }
    const sc = $("flux-scale");
    sc.innerHTML = "";
    sc.append("0", bar, max.toExponential(3));
  }

  function drawProfile(r) {
    const N = r.nmesh, pts = [];
    for (let J = 1; J <= N; ++J)
      for (let I = 1; I <= N; ++I) {
        const x = r.delta * I - r.delta / 2 - r.side / 2, y = r.delta * J - r.delta / 2 - r.side / 2;
        const v = r.phi[(J - 1) * N + (I - 1)];
        if (Number.isFinite(v)) pts.push([Math.sqrt(x * x + y * y), v]);
      }
    pts.sort((a, b) => a[0] - b[0]);
    const radii = [r.rcore, r.rrefl];
    return new uPlot({
      width: 420, height: 300,
      scales: {x: {time: false}},
      axes: [{label: "distance from the centre (cm)"}, {label: "flux", size: 70,
              values: (u, v) => v.map((t) => t.toExponential(1))}],
      series: [{}, {label: "flux", stroke: "#1e64c8", paths: () => null, points: {show: true, size: 3, fill: "#1e64c8"}}],
      hooks: {draw: [(u) => {
        const c = u.ctx;
        c.save();
        c.strokeStyle = "#333";
        radii.forEach((rad, k) => {
          if (!Number.isFinite(rad)) return;
          const x = u.valToPos(rad, "x", true);
          c.setLineDash(k ? [6, 4] : []);
          c.beginPath(); c.moveTo(x, u.bbox.top); c.lineTo(x, u.bbox.top + u.bbox.height); c.stroke();
        });
        c.restore();
      }]},
    }, [pts.map((p) => p[0]), pts.map((p) => p[1])], $("profile"));
  }

  function drawConvergence(r) {
    const n = r.keffHistory.length, it = [], dk = [], sw = [];
    for (let i = 0; i < n; ++i) {
      it.push(i + 1);
      const d = Math.abs(r.keffHistory[i] - (i ? r.keffHistory[i - 1] : 1.0));
      dk.push(d > 0 && Number.isFinite(d) ? d : null);
      sw.push(i < r.sweeps.length ? r.sweeps[i] : null);
    }
    return new uPlot({
      width: 420, height: 300,
      scales: {x: {time: false}, y: {distr: 3}, sweeps: {}},
      axes: [{label: "outer iteration"},
             {label: "|ΔKEFF|", size: 60, values: (u, v) => v.map((t) => t == null ? "" : t.toExponential(0))},
             {scale: "sweeps", side: 1, label: "sweeps", grid: {show: false}}],
      series: [{}, {label: "|ΔKEFF|", stroke: "#c83c1e", points: {show: n < 60}},
               {label: "sweeps", scale: "sweeps", stroke: "#1e64c8", points: {show: n < 60}}],
    }, [it, dk, sw], $("convergence"));
  }

  loadExamples();
  drawGutter();
})();
