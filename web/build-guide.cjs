// The user guide as a page of the site: docs/guide.md through marked, its
// headings given the anchors the guide's own contents links use (GitHub's:
// "## 10. Error reports" -> #10-error-reports).  Links to the other Markdown
// documents, which the site does not carry, become their text.
// Usage: node web/build-guide.cjs MARKED_DIR GUIDE.md OUT.html
"use strict";
const fs = require("fs");
const path = require("path");
const {pathToFileURL} = require("url");

const [markedDir, guidePath, outPath] = process.argv.slice(2);

function slug(text) {
  return text.toLowerCase().replace(/<[^>]*>/g, "").replace(/[^\p{L}\p{N}\s_-]/gu, "").trim().replace(/\s/g, "-");
}

(async () => {
  const {Marked} = await import(pathToFileURL(path.join(markedDir, "lib", "marked.esm.js")).href);
  const marked = new Marked({
    gfm: true,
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
