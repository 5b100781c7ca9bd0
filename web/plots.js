// The page's figures: the flux map (and the map of a flux difference) drawn
// on a canvas with axes in cm, a colour bar with its unit and the two radii;
// the radial profile, the convergence history and the what-if trace with
// uPlot; and the CSV behind each.
import uPlot from "uplot";

// viridis, sampled at nine even steps: perceptually uniform, legible in grey
// and to the common colour-vision deficiencies.
const VIRIDIS = [[68, 1, 84], [71, 44, 122], [59, 81, 139], [44, 113, 142], [33, 144, 141],
                 [39, 173, 129], [92, 200, 99], [170, 220, 50], [253, 231, 37]];
// Blue - white - orange for differences (after ColorBrewer's PuOr, safe for
// red-green deficiencies).
const DIVERGING = [[45, 0, 75], [84, 39, 136], [128, 115, 172], [178, 171, 210], [247, 247, 247],
                   [253, 184, 99], [224, 130, 20], [179, 88, 6], [127, 59, 8]];

function ramp(stops, t) {
  if (!(t >= 0)) t = 0;
  if (t > 1) t = 1;
  const x = t * (stops.length - 1), i = Math.min(Math.floor(x), stops.length - 2), f = x - i;
  return stops[i].map((c, k) => Math.round(c + f * (stops[i + 1][k] - c)));
}

// Round steps for an axis from lo to hi, about n of them.
function ticks(lo, hi, n) {
  const span = hi - lo;
  if (!(span > 0) || !Number.isFinite(span)) return [lo];
  const raw = span / n, mag = 10 ** Math.floor(Math.log10(raw));
  const step = [1, 2, 5, 10].map((m) => m * mag).find((s) => s >= raw);
  const out = [];
  for (let v = Math.ceil(lo / step) * step; v <= hi + step * 1e-9; v += step) out.push(+v.toPrecision(12));
  return out;
}

export const fmt = (v, digits = 3) => (Number.isFinite(v) ? v.toExponential(digits) : String(v));

// A hatch for the nodes outside the reflector: not flux, so not a colour of
// the scale.
function hatch(ctx) {
  const p = document.createElement("canvas");
  p.width = p.height = 8;
  const c = p.getContext("2d");
  c.fillStyle = "#e6e6e6";
  c.fillRect(0, 0, 8, 8);
  c.strokeStyle = "#8a8a8a";
  c.beginPath(); c.moveTo(0, 8); c.lineTo(8, 0); c.stroke();
  return ctx.createPattern(p, "repeat");
}

const M = {left: 52, right: 12, top: 12, bottom: 44};

// A map of `values` (node (I, J) at values[(J-1)*N + I-1], north up) with
// axes in cm, the radii, the outside region hatched and a colour bar below.
// diverging: a scale symmetric about zero.  Returns a one-line description.
// pinned: the deck of a pinned run ({rcore, rrefl}) whose radii are drawn
// too, dark over a light edge, dotted (core) and dash-dotted (reflector).
export function drawMap(canvas, r, values, {diverging = false, unit = "n/(cm²·s)", quantity = "flux", pinned = null} = {}) {
  const ctx = canvas.getContext("2d");
  const W = canvas.width, H = canvas.height, N = r.nmesh, side = r.deck.side;
  const size = Math.min(W - M.left - M.right, H - M.top - M.bottom - 46);
  ctx.clearRect(0, 0, W, H);
  ctx.fillStyle = "#fff";
  ctx.fillRect(0, 0, W, H);
  // An NMESH of 0 or less sets up no node: the run completes, with nothing
  // to draw.
  if (!(N >= 1)) {
    ctx.fillStyle = "#222";
    ctx.font = "14px system-ui, sans-serif";
    ctx.textAlign = "center"; ctx.textBaseline = "middle";
    const text = `NMESH ${r.deck.nmesh ?? N}: no node, no ${quantity} to map`;
    ctx.fillText(text, W / 2, H / 2);
    return text;
  }
  let lo = Infinity, hi = -Infinity, peak = null;
  for (let k = 0; k < values.length; ++k) {
    const v = values[k];
    if (r.materialClass[k] === 0 || !Number.isFinite(v)) continue;
    if (v < lo) lo = v;
    if (v > hi) { hi = v; peak = k; }
  }
  if (diverging) { const a = Math.max(Math.abs(lo), Math.abs(hi)); lo = -a; hi = a; }
  else lo = Math.min(0, lo);
  const colourOf = (v) => ramp(diverging ? DIVERGING : VIRIDIS, hi > lo ? (v - lo) / (hi - lo) : 0.5);
  // The cells, one pixel each, scaled up without smoothing.
  const img = ctx.createImageData(N, N);
  const outside = [];
  for (let J = 1; J <= N; ++J)
    for (let I = 1; I <= N; ++I) {
      const k = (J - 1) * N + (I - 1), v = values[k];
      if (r.materialClass[k] === 0) { outside.push([I, J]); continue; }
      const c = Number.isFinite(v) ? colourOf(v) : [255, 0, 255];
      const p = 4 * ((N - J) * N + (I - 1));
      img.data.set([c[0], c[1], c[2], 255], p);
    }
  const tmp = document.createElement("canvas");
  tmp.width = tmp.height = N;
  tmp.getContext("2d").putImageData(img, 0, 0);
  ctx.imageSmoothingEnabled = false;
  ctx.drawImage(tmp, M.left, M.top, size, size);
  const cell = size / N;
  ctx.fillStyle = hatch(ctx);
  for (const [I, J] of outside) ctx.fillRect(M.left + (I - 1) * cell, M.top + (N - J) * cell, cell + 0.5, cell + 0.5);
  // Axes in cm from the south-west corner of the region.
  const px = (x) => M.left + (x / side) * size, py = (y) => M.top + size - (y / side) * size;
  ctx.strokeStyle = "#222"; ctx.fillStyle = "#222"; ctx.lineWidth = 1;
  ctx.strokeRect(M.left, M.top, size, size);
  ctx.font = "12px system-ui, sans-serif";
  ctx.textAlign = "center"; ctx.textBaseline = "top";
  for (const t of ticks(0, side, 5)) {
    ctx.beginPath(); ctx.moveTo(px(t), M.top + size); ctx.lineTo(px(t), M.top + size + 5); ctx.stroke();
    ctx.fillText(String(t), px(t), M.top + size + 7);
  }
  ctx.fillText("x (cm)", M.left + size / 2, M.top + size + 22);
  ctx.textAlign = "right"; ctx.textBaseline = "middle";
  for (const t of ticks(0, side, 5)) {
    ctx.beginPath(); ctx.moveTo(M.left - 5, py(t)); ctx.lineTo(M.left, py(t)); ctx.stroke();
    ctx.fillText(String(t), M.left - 7, py(t));
  }
  ctx.save();
  ctx.translate(12, M.top + size / 2); ctx.rotate(-Math.PI / 2);
  ctx.textAlign = "center"; ctx.fillText("y (cm)", 0, 0);
  ctx.restore();
  // The radii: core solid, reflector dashed, white over a dark edge; a
  // pinned run's under them, the other way round.
  const circles = [[r.deck.rcore, CIRCLES.core], [r.deck.rrefl, CIRCLES.reflector]];
  if (pinned) circles.unshift([pinned.rcore, CIRCLES.pinnedCore], [pinned.rrefl, CIRCLES.pinnedReflector]);
  for (const [radius, {dash, strokes}] of circles) {
    if (!(radius > 0) || !Number.isFinite(radius)) continue;
    for (const [style, width] of strokes) {
      ctx.save();
      ctx.beginPath(); ctx.rect(M.left, M.top, size, size); ctx.clip();
      ctx.setLineDash(dash); ctx.strokeStyle = style; ctx.lineWidth = width;
      ctx.beginPath(); ctx.arc(px(side / 2), py(side / 2), (radius / side) * size, 0, 2 * Math.PI); ctx.stroke();
      ctx.restore();
    }
  }
  // The colour bar and its unit.
  const barY = M.top + size + 40, barW = size;
  for (let x = 0; x < barW; ++x) {
    const c = ramp(diverging ? DIVERGING : VIRIDIS, x / (barW - 1));
    ctx.fillStyle = `rgb(${c})`;
    ctx.fillRect(M.left + x, barY, 1, 12);
  }
  ctx.strokeStyle = "#222"; ctx.strokeRect(M.left, barY, barW, 12);
  ctx.fillStyle = "#222"; ctx.textBaseline = "top";
  ctx.textAlign = "left"; ctx.fillText(fmt(lo, 2), M.left, barY + 15);
  ctx.textAlign = "right"; ctx.fillText(fmt(hi, 2), M.left + barW, barY + 15);
  ctx.textAlign = "center"; ctx.fillText(`${quantity}, ${unit}`, M.left + barW / 2, barY + 15);
  const at = peak === null ? "" : ` at x = ${r.x[peak % N].toFixed(1)} cm, y = ${r.x[Math.floor(peak / N)].toFixed(1)} cm`;
  return `Map of the ${quantity} on the ${N} × ${N} mesh of a square ${side} cm on a side: ` +
    `from ${fmt(lo)} to ${fmt(hi)} ${unit}${diverging ? "" : ", highest" + at}; ` +
    `${outside.length} nodes outside the reflector (hatched); ${pinned ? "this run's " : ""}core radius ${r.deck.rcore} cm (solid circle), ` +
    `reflector outer radius ${r.deck.rrefl} cm (dashed circle)` +
    (pinned ? `; the pinned run's core radius ${pinned.rcore} cm (dotted circle), reflector outer radius ${pinned.rrefl} cm (dash-dotted circle).` : ".");
}

// How the maps draw the radii: a dash pattern and the strokes laid one over
// the other ([colour, width]), so that each shows over any colour of the scale.
export const CIRCLES = {
  core: {dash: [], strokes: [["#000", 3.5], ["#fff", 1.8]]},
  reflector: {dash: [6, 4], strokes: [["#000", 3.5], ["#fff", 1.8]]},
  pinnedCore: {dash: [2, 3], strokes: [["#fff", 4], ["#000", 2]]},
  pinnedReflector: {dash: [10, 3, 2, 3], strokes: [["#fff", 4], ["#000", 2]]},
};

// A line drawn as the maps draw one kind of circle, for a legend.
export function circleSwatch(kind) {
  const {dash, strokes} = CIRCLES[kind];
  const ns = "http://www.w3.org/2000/svg", svg = document.createElementNS(ns, "svg");
  svg.setAttribute("width", "34"); svg.setAttribute("height", "8"); svg.setAttribute("aria-hidden", "true");
  svg.classList.add("circle-swatch");
  for (const [colour, width] of strokes) {
    const line = document.createElementNS(ns, "line");
    for (const [k, v] of Object.entries({x1: 1, y1: 4, x2: 33, y2: 4, stroke: colour, "stroke-width": width,
                                         "stroke-dasharray": dash.join(" ")})) line.setAttribute(k, v);
    svg.append(line);
  }
  return svg;
}

// Every node's distance from the centre and flux, out to a little beyond the
// reflector (two mesh pitches), nearest first.
export function profilePoints(r) {
  const N = r.nmesh, half = r.deck.side / 2, pts = [];
  const reach = Math.min(Math.max(r.deck.rrefl, r.deck.rcore) + 2 * r.delta, half * Math.SQRT2);
  for (let J = 1; J <= N; ++J)
    for (let I = 1; I <= N; ++I) {
      const x = r.x[I - 1] - half, y = r.x[J - 1] - half, d = Math.hypot(x, y);
      const v = r.flux[(J - 1) * N + (I - 1)];
      if (d <= reach && Number.isFinite(v)) pts.push([d, v]);
    }
  return {pts: pts.sort((a, b) => a[0] - b[0]), reach};
}

function radiusLines(radii) {
  return (u) => {
    const c = u.ctx;
    c.save();
    c.strokeStyle = "#333";
    c.lineWidth = 1.5;
    radii.forEach((rad, k) => {
      if (!Number.isFinite(rad)) return;
      const x = u.valToPos(rad, "x", true);
      c.setLineDash(k ? [6, 4] : []);
      c.beginPath(); c.moveTo(x, u.bbox.top); c.lineTo(x, u.bbox.top + u.bbox.height); c.stroke();
    });
    c.restore();
  };
}

const width = (el) => Math.max(260, Math.min(440, (el.parentElement || el).clientWidth || 420));

export function drawProfile(el, r) {
  const {pts, reach} = profilePoints(r);
  el.innerHTML = "";
  return new uPlot({
    width: width(el), height: 280,
    scales: {x: {time: false, range: [0, reach]}},
    legend: {show: false},
    axes: [{label: "distance from the centre (cm)"},
           {label: "flux (n/(cm²·s))", size: 72, values: (u, v) => v.map((t) => t.toExponential(1))}],
    series: [{}, {label: "flux", stroke: "#3b518b", paths: () => null, points: {show: true, size: 4, fill: "#3b518b"}}],
    hooks: {draw: [radiusLines([r.deck.rcore, r.deck.rrefl])]},
  }, [pts.map((p) => p[0]), pts.map((p) => p[1])], el);
}

export function drawConvergence(el, r) {
  const n = r.history.length, it = [], dk = [], sw = [];
  for (const step of r.history) {
    it.push(step.iext);
    dk.push(step.dkeff > 0 && Number.isFinite(step.dkeff) ? step.dkeff : null);
    sw.push(step.sweeps);
  }
  el.innerHTML = "";
  return new uPlot({
    width: width(el), height: 280,
    scales: {x: {time: false}, y: {distr: 3}, sweeps: {}},
    axes: [{label: "outer iteration"},
           {label: "|ΔKEFF| (no unit)", size: 64, values: (u, v) => v.map((t) => (t == null ? "" : t.toExponential(0)))},
           {scale: "sweeps", side: 1, label: "sweeps of the inner solve", grid: {show: false}}],
    series: [{}, {label: "|ΔKEFF|", stroke: "#b35806", points: {show: n < 60}},
             {label: "sweeps", scale: "sweeps", stroke: "#3b518b", dash: [5, 3], points: {show: n < 60}}],
  }, [it, dk, sw], el);
}

// KEFF against the value a slider moved: t = {label, runs: [{value, keff,
// base}], plateaus, range: [lo, hi]}.  Each run is a point (the deck's own
// value ringed).  plateaus (for a radius; null otherwise): the flat pieces
// [{from, to, keff}] of a KEFF that steps where a node's centre crosses the
// radius, drawn flat across the step each run lies on, joined by a riser
// where two steps meet and left open over stretches not run; never a line
// from run to run as if KEFF moved smoothly.
export function drawTrace(el, t) {
  const runs = [...t.runs].sort((a, b) => a.value - b.value);
  el.innerHTML = "";
  const w = Math.max(260, Math.min(440, el.clientWidth || 420));
  let [lo, hi] = t.range;
  if (!(hi > lo)) { lo -= 1; hi += 1; }
  // At least 0.001 of KEFF on the axis: runs on one step differ by the stop
  // test's tolerance at most, which an axis fitted to them would blow up.
  const yRange = (u, mn, mx) => {
    if (!Number.isFinite(mn) || !Number.isFinite(mx)) return [0, 2];
    const mid = (mn + mx) / 2, half = Math.max(((mx - mn) / 2) * 1.15, 5e-4);
    return [mid - half, mid + half];
  };
  const steps = (u) => {
    const c = u.ctx, px = uPlot.pxRatio, b = u.bbox;
    c.save();
    c.beginPath(); c.rect(b.left, b.top, b.width, b.height); c.clip();
    c.lineWidth = 2.5 * px;
    c.strokeStyle = "#21908d";
    const X = (v) => u.valToPos(Math.max(lo, Math.min(hi, v)), "x", true), Y = (k) => u.valToPos(k, "y", true);
    (t.plateaus || []).forEach((s, k, all) => {
      if (!Number.isFinite(s.keff)) return;
      c.beginPath(); c.moveTo(X(s.from), Y(s.keff)); c.lineTo(X(s.to), Y(s.keff)); c.stroke();
      const next = all[k + 1];
      if (next && next.from === s.to && Number.isFinite(next.keff)) {
        c.beginPath(); c.moveTo(X(s.to), Y(s.keff)); c.lineTo(X(s.to), Y(next.keff)); c.stroke();
      }
    });
    const base = runs.find((p) => p.base);
    if (base && Number.isFinite(base.keff)) {
      c.lineWidth = 2 * px;
      c.strokeStyle = "#222";
      c.beginPath(); c.arc(u.valToPos(base.value, "x", true), Y(base.keff), 7 * px, 0, 2 * Math.PI); c.stroke();
    }
    c.restore();
  };
  return new uPlot({
    width: w, height: 240,
    scales: {x: {time: false, range: () => [lo, hi]}, y: {range: yRange}},
    legend: {show: false},
    axes: [{label: t.label}, {label: "KEFF (no unit)", size: 72, values: (u, v) => v.map((x) => x.toFixed(4))}],
    series: [{}, {label: "KEFF", stroke: "#21908d", paths: () => null, points: {show: true, size: 7, fill: "#21908d"}}],
    hooks: {draw: [steps]},
  }, [runs.map((p) => p.value), runs.map((p) => p.keff)], el);
}

// CSV texts behind the figures.
export function mapCsv(r, values, column) {
  const N = r.nmesh, rows = [`I,J,x (cm),y (cm),material class,${column}`];
  for (let J = 1; J <= N; ++J)
    for (let I = 1; I <= N; ++I) {
      const k = (J - 1) * N + (I - 1);
      rows.push(`${I},${J},${r.x[I - 1]},${r.x[J - 1]},${r.materialClass[k]},${values[k]}`);
    }
  return rows.join("\n") + "\n";
}
export function profileCsv(r) {
  return "distance from the centre (cm),flux (n/(cm2.s))\n" +
    profilePoints(r).pts.map((p) => `${p[0]},${p[1]}`).join("\n") + "\n";
}
export function convergenceCsv(r) {
  return "outer iteration,KEFF,|dKEFF|,sweeps,capped,largest change\n" +
    r.history.map((h) => `${h.iext},${h.keff},${h.dkeff},${h.sweeps},${h.capped},${h.errmax}`).join("\n") + "\n";
}
