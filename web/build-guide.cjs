// The user guide as a page of the site: docs/guide.md through marked, its
// headings given the anchors the guide's own contents links use (GitHub's:
// "## 10. Error reports" -> #10-error-reports).  Links to the other Markdown
// documents, which the site does not carry, become their text.  The images
// the guide shows are copied beside the page, at the same relative paths.
// Usage: node web/build-guide.cjs MARKED_DIR GUIDE.md OUT.html
"use strict";
const fs = require("fs");
const path = require("path");
const {pathToFileURL} = require("url");

const [markedDir, guidePath, outPath] = process.argv.slice(2);

// A heading's anchor; a heading met again gets "-1", "-2"... as GitHub
// numbers them, so that every id of the page is its own.
const slugs = new Map();
function slug(text) {
  const base = text.toLowerCase().replace(/<[^>]*>/g, "").replace(/[^\p{L}\p{N}\s_-]/gu, "").trim().replace(/\s/g, "-");
  const seen = slugs.get(base) || 0;
  slugs.set(base, seen + 1);
  return seen ? `${base}-${seen}` : base;
}

(async () => {
  const {Marked} = await import(pathToFileURL(path.join(markedDir, "lib", "marked.esm.js")).href);
  const images = new Set();
  const marked = new Marked({
    gfm: true,
    walkTokens(token) {
      if (token.type === "image" && !/^([a-z]+:|\/|#)/i.test(token.href)) images.add(token.href);
    },
    renderer: {
      heading({tokens, depth, text}) {
        return `<h${depth} id="${slug(text)}">${this.parser.parseInline(tokens)}</h${depth}>\n`;
      },
      link({href, tokens}) {
        const inner = this.parser.parseInline(tokens);
        if (/^[^#:]*\.md(#.*)?$/.test(href)) return inner;
        return `<a href="${href}">${inner}</a>`;
      },
    },
  });
  const body = marked.parse(fs.readFileSync(guidePath, "utf8"));
  for (const href of images) {
    const to = path.join(path.dirname(outPath), href);
    fs.mkdirSync(path.dirname(to), {recursive: true});
    fs.copyFileSync(path.join(path.dirname(guidePath), href), to);
  }
  fs.writeFileSync(outPath, `<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>core2d user guide</title>
<meta name="viewport" content="width=device-width, initial-scale=1">
<link rel="stylesheet" href="style.css">
</head>
<body class="guide">
<header><nav><a href="index.html">&larr; back to the page</a></nav></header>
<main>
${body}
</main>
</body>
</html>
`);
})().catch((err) => { console.error(err); process.exit(1); });
