// A figure as a list of marks (rectangles, lines, circles, dots, text, a
// colour ramp, a grid of cells) in CSS pixels of a box w × h.  The same list
// is painted on a canvas (the page, the PNG download) and written as SVG (the
// vector download), so the two show one drawing.

const FONT = "system-ui, sans-serif";

// Text is placed by its alphabetic baseline in both renderers (SVG viewers
// disagree on the others): the offsets from a top or middle anchor, as
// fractions of the font size.
const BASELINE = {top: 0.8, middle: 0.35, alphabetic: 0, bottom: -0.22};

let measurer = null;
// The width in CSS pixels of `text` at `size` px (`weight` "bold" or "normal").
export function textWidth(text, size, weight = "normal") {
  if (!measurer) measurer = document.createElement("canvas").getContext("2d");
  measurer.font = `${weight} ${size}px ${FONT}`;
  return measurer.measureText(text).width;
}

// The largest font size from `size` down to `min` at which `text` fits `width`.
export function fitSize(text, width, size, weight = "normal", min = 8) {
  while (size > min && textWidth(text, size, weight) > width) size -= 0.5;
  return size;
}

export class Figure {
  constructor(w, h) {
    this.w = w;
    this.h = h;
    this.marks = [];
  }

  // opts: fill, stroke, width (of the stroke), clip ({x, y, w, h}).
  rect(x, y, w, h, opts = {}) { this.marks.push({type: "rect", x, y, w, h, ...opts}); }
  // A polyline; a null point breaks it.  opts: stroke, width, dash, clip.
  line(points, opts = {}) { this.marks.push({type: "line", points, ...opts}); }
  circle(cx, cy, r, opts = {}) { this.marks.push({type: "circle", cx, cy, r, ...opts}); }
  // Filled discs of radius r at each point.
  dots(points, r, fill, opts = {}) { this.marks.push({type: "dots", points, r, fill, ...opts}); }
  // opts: size, weight, align (left, center, right), baseline (top, middle,
  // alphabetic, bottom), fill, rotate (degrees, about x, y).
  text(x, y, text, opts = {}) {
    const {size = 12, baseline = "alphabetic", ...rest} = opts;
    this.marks.push({type: "text", x, y: y + BASELINE[baseline] * size, text: String(text), size, align: "left",
                     weight: "normal", fill: "#222", rotate: 0, ...rest});
  }
  // A horizontal colour ramp through evenly spaced stops ([r, g, b]).
  ramp(x, y, w, h, stops) { this.marks.push({type: "ramp", x, y, w, h, stops}); }
  // An n × n grid of square cells over the square (x, y, size): rgb holds
  // three bytes per cell, row by row from the top; a cell with hatched[k]
  // set is drawn hatched instead of coloured.
  cells(x, y, size, n, rgb, hatched) { this.marks.push({type: "cells", x, y, size, n, rgb, hatched}); }
}

// ------------------------------------------------------------------ canvas

// The nodes outside the reflector: grey, hatched by diagonals 8 px apart.
const HATCH_FILL = "#e6e6e6", HATCH_LINE = "#8a8a8a";

function clipTo(ctx, clip) {
  if (!clip) return;
  ctx.beginPath();
  ctx.rect(clip.x, clip.y, clip.w, clip.h);
  ctx.clip();
}

function stroke(ctx, m) {
  if (!m.stroke) return;
  ctx.strokeStyle = m.stroke;
  ctx.lineWidth = m.width || 1;
  ctx.setLineDash(m.dash || []);
  ctx.stroke();
}

const paintMark = {
  rect(ctx, m) {
    ctx.beginPath();
    ctx.rect(m.x, m.y, m.w, m.h);
    if (m.fill) { ctx.fillStyle = m.fill; ctx.fill(); }
    stroke(ctx, m);
  },
  line(ctx, m) {
    ctx.beginPath();
    let pen = false;
    for (const p of m.points) {
      if (!p) { pen = false; continue; }
      if (pen) ctx.lineTo(p[0], p[1]); else ctx.moveTo(p[0], p[1]);
      pen = true;
    }
    stroke(ctx, m);
  },
  circle(ctx, m) {
    ctx.beginPath();
    ctx.arc(m.cx, m.cy, m.r, 0, 2 * Math.PI);
    stroke(ctx, m);
  },
  dots(ctx, m) {
    ctx.fillStyle = m.fill;
    ctx.beginPath();
    for (const [x, y] of m.points) { ctx.moveTo(x + m.r, y); ctx.arc(x, y, m.r, 0, 2 * Math.PI); }
    ctx.fill();
  },
  text(ctx, m) {
    ctx.font = `${m.weight} ${m.size}px ${FONT}`;
    ctx.fillStyle = m.fill;
    ctx.textAlign = m.align;
    ctx.textBaseline = "alphabetic";
    ctx.translate(m.x, m.y);
    if (m.rotate) ctx.rotate((m.rotate * Math.PI) / 180);
    ctx.fillText(m.text, 0, 0);
  },
  ramp(ctx, m) {
    const g = ctx.createLinearGradient(m.x, 0, m.x + m.w, 0);
    m.stops.forEach((c, k) => g.addColorStop(k / (m.stops.length - 1), `rgb(${c})`));
    ctx.fillStyle = g;
    ctx.fillRect(m.x, m.y, m.w, m.h);
  },
  cells(ctx, m) {
    // One pixel a cell, scaled up without smoothing; the hatched cells over it.
    const {n} = m, img = ctx.createImageData(n, n);
    for (let k = 0; k < n * n; ++k) {
      if (m.hatched[k]) continue;
      img.data.set([m.rgb[3 * k], m.rgb[3 * k + 1], m.rgb[3 * k + 2], 255], 4 * k);
    }
    const tmp = document.createElement("canvas");
    tmp.width = tmp.height = n;
    tmp.getContext("2d").putImageData(img, 0, 0);
    ctx.imageSmoothingEnabled = false;
    ctx.drawImage(tmp, m.x, m.y, m.size, m.size);
    // The hatched cells as one path (no seam between two of them), grey,
    // with the diagonals x + y = 8k across it, as the SVG's pattern has them.
    const cell = m.size / n;
    ctx.beginPath();
    for (let k = 0; k < n * n; ++k)
      if (m.hatched[k]) ctx.rect(m.x + (k % n) * cell, m.y + Math.floor(k / n) * cell, cell, cell);
    ctx.fillStyle = HATCH_FILL;
    ctx.fill();
    ctx.clip();
    ctx.beginPath();
    const x0 = m.x, y0 = m.y, x1 = m.x + m.size, y1 = m.y + m.size;
    for (let s = Math.floor((x0 + y0) / 8) * 8; s <= x1 + y1; s += 8) { ctx.moveTo(s - y0, y0); ctx.lineTo(s - y1, y1); }
    ctx.strokeStyle = HATCH_LINE;
    ctx.lineWidth = 1;
    ctx.stroke();
  },
};

// Paints `fig` on `canvas` at `scale` device pixels per CSS pixel (the
// canvas takes the figure's size times the scale).
export function paint(canvas, fig, scale = 1) {
  canvas.width = Math.round(fig.w * scale);
  canvas.height = Math.round(fig.h * scale);
  const ctx = canvas.getContext("2d");
  ctx.setTransform(scale, 0, 0, scale, 0, 0);
  ctx.fillStyle = "#fff";
  ctx.fillRect(0, 0, fig.w, fig.h);
  for (const m of fig.marks) {
    ctx.save();
    clipTo(ctx, m.clip);
    paintMark[m.type](ctx, m);
    ctx.restore();
  }
}

// A PNG of the figure at `scale` device pixels per CSS pixel.
export function toPng(fig, scale = 2) {
  const canvas = document.createElement("canvas");
  paint(canvas, fig, scale);
  return new Promise((resolve, reject) => canvas.toBlob((b) => (b ? resolve(b) : reject(new Error("no PNG"))), "image/png"));
}

// -------------------------------------------------------------------- SVG

const esc = (s) => String(s).replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;").replace(/"/g, "&quot;");
// Coordinates to a hundredth of a pixel: enough for any screen or print.
const n2 = (v) => String(Math.round(v * 100) / 100);
const hex = (c) => "#" + c.map((v) => v.toString(16).padStart(2, "0")).join("");

function strokeAttrs(m) {
  if (!m.stroke) return ` fill="none"`;
  return ` fill="none" stroke="${esc(m.stroke)}" stroke-width="${n2(m.width || 1)}"` +
    (m.dash && m.dash.length ? ` stroke-dasharray="${m.dash.join(" ")}"` : "");
}

const svgMark = {
  rect: (m) => `<rect x="${n2(m.x)}" y="${n2(m.y)}" width="${n2(m.w)}" height="${n2(m.h)}"` +
    (m.fill ? ` fill="${esc(m.fill)}"` : ` fill="none"`) +
    (m.stroke ? ` stroke="${esc(m.stroke)}" stroke-width="${n2(m.width || 1)}"` : "") + "/>",
  line(m) {
    let d = "", pen = false;
    for (const p of m.points) {
      if (!p) { pen = false; continue; }
      d += `${pen ? "L" : "M"}${n2(p[0])} ${n2(p[1])}`;
      pen = true;
    }
    return d ? `<path d="${d}"${strokeAttrs(m)}/>` : "";
  },
  circle: (m) => `<circle cx="${n2(m.cx)}" cy="${n2(m.cy)}" r="${n2(m.r)}"${strokeAttrs(m)}/>`,
  dots: (m) => `<g fill="${esc(m.fill)}">` +
    m.points.map(([x, y]) => `<circle cx="${n2(x)}" cy="${n2(y)}" r="${n2(m.r)}"/>`).join("") + "</g>",
  text: (m) => `<text x="${n2(m.x)}" y="${n2(m.y)}" font-size="${m.size}"` +
    (m.weight !== "normal" ? ` font-weight="${m.weight}"` : "") +
    (m.align !== "left" ? ` text-anchor="${m.align === "center" ? "middle" : "end"}"` : "") +
    (m.fill !== "#222" ? ` fill="${esc(m.fill)}"` : "") +
    (m.rotate ? ` transform="rotate(${m.rotate} ${n2(m.x)} ${n2(m.y)})"` : "") + `>${esc(m.text)}</text>`,
  ramp(m, defs) {
    const id = `ramp${defs.length}`;
    defs.push(`<linearGradient id="${id}">` + m.stops.map((c, k) =>
      `<stop offset="${n2(k / (m.stops.length - 1))}" stop-color="${hex(c)}"/>`).join("") + "</linearGradient>");
    return `<rect x="${n2(m.x)}" y="${n2(m.y)}" width="${n2(m.w)}" height="${n2(m.h)}" fill="url(#${id})"/>`;
  },
  cells(m, defs) {
    // A rectangle for each run of cells of one colour along a row.
    if (!defs.includes(HATCH)) defs.push(HATCH);
    const {n} = m, cell = m.size / n, out = [];
    const key = (k) => (m.hatched[k] ? "h" : hex([m.rgb[3 * k], m.rgb[3 * k + 1], m.rgb[3 * k + 2]]));
    for (let row = 0; row < n; ++row) {
      for (let col = 0; col < n;) {
        const k = row * n + col, c = key(k);
        let end = col + 1;
        while (end < n && key(row * n + end) === c) ++end;
        out.push(`<rect x="${n2(m.x + col * cell)}" y="${n2(m.y + row * cell)}" width="${n2((end - col) * cell)}" ` +
                 `height="${n2(cell)}" fill="${c === "h" ? "url(#hatch)" : c}"/>`);
        col = end;
      }
    }
    return `<g shape-rendering="crispEdges">${out.join("")}</g>`;
  },
};
const HATCH = `<pattern id="hatch" width="8" height="8" patternUnits="userSpaceOnUse">` +
  `<rect width="8" height="8" fill="${HATCH_FILL}"/><path d="M-1 9L9 -1" stroke="${HATCH_LINE}"/></pattern>`;

// The figure as an SVG document; `title` becomes its <title>.
export function toSvg(fig, title = "") {
  const defs = [], clips = new Map(), body = [];
  for (const m of fig.marks) {
    let s = svgMark[m.type](m, defs);
    if (m.clip) {
      const k = [m.clip.x, m.clip.y, m.clip.w, m.clip.h].map(n2).join(" ");
      if (!clips.has(k)) {
        clips.set(k, `clip${clips.size}`);
        defs.push(`<clipPath id="${clips.get(k)}"><rect x="${n2(m.clip.x)}" y="${n2(m.clip.y)}" ` +
                  `width="${n2(m.clip.w)}" height="${n2(m.clip.h)}"/></clipPath>`);
      }
      s = `<g clip-path="url(#${clips.get(k)})">${s}</g>`;
    }
    body.push(s);
  }
  return `<?xml version="1.0" encoding="UTF-8"?>\n` +
    `<svg xmlns="http://www.w3.org/2000/svg" width="${fig.w}" height="${fig.h}" viewBox="0 0 ${fig.w} ${fig.h}" ` +
    `font-family="${FONT}" fill="#222">\n` +
    (title ? `<title>${esc(title)}</title>\n` : "") +
    (defs.length ? `<defs>${defs.join("")}</defs>\n` : "") +
    `<rect width="${fig.w}" height="${fig.h}" fill="#fff"/>\n` + body.join("\n") + "\n</svg>\n";
}
