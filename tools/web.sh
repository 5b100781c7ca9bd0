#!/usr/bin/env bash
# core2d in the browser: the library compiled to WebAssembly with the page
# around it, as a static site.
#   tools/web.sh build DIR   builds the site into DIR
#   tools/web.sh serve [PORT] builds it into build-web/site and serves it on
#                            127.0.0.1 (default port 8016), printing the address,
#                            cross-origin isolated (see below)
# Needs Debian's emscripten, nodejs and npm (installed when missing); the
# page's libraries (CodeMirror, marked) and its bundler (esbuild) come
# from npm at the versions pinned in web/package-lock.json.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work="$root/build-web"

usage() { echo "usage: tools/web.sh build DIR | serve [PORT]" >&2; exit 2; }

install_tools() {
  bash "$root/tools/setup.sh" emscripten nodejs python3 cmake
  # npm comes with some builds of nodejs and as its own package with Debian's.
  command -v npm >/dev/null || bash "$root/tools/setup.sh" npm
}

# The library sources (all of src/ but the program's main, the cosine of the
# initial source included) and the glue, each compiled to an object when its
# source, a header or the flags changed.  IEEE double arithmetic as in the
# native build: no contraction, no fast math.
# Two-lane vectors of doubles become WebAssembly SIMD (-msimd128).  Copies
# become the memory.copy instruction (-mbulk-memory): without it every copy
# of 512 bytes or more, such as a row of the flux after each Jacobi sweep,
# leaves the module for a JavaScript copy, which took a sixth of a Jacobi
# run's time.  A run's
# stops are C++ exceptions, caught in the run: WebAssembly's own exception
# handling (-fwasm-exceptions), which costs nothing on the paths that do not
# throw, where emscripten's JavaScript-based catching slows every call that
# might throw.
compile() {
  local flags=(-O2 -ffp-contract=off -fno-fast-math -std=c++20 -fwasm-exceptions -msimd128 -mbulk-memory
               -include "$root/web/src/libcxx_compat.hpp" -I"$root/src")
  mkdir -p "$work/obj"
  if [ "$(cat "$work/obj/flags" 2>/dev/null)" != "${flags[*]}" ]; then
    rm -f "$work"/obj/*.o
    echo "${flags[*]}" >"$work/obj/flags"
  fi
  local newest_header
  newest_header=$(find "$root/src" "$root/web/src" -name '*.hpp' -printf '%T@\n' | sort -n | tail -1)
  local sources=() src obj
  while IFS= read -r src; do sources+=("$src"); done < <(find "$root/src" -name '*.cpp' ! -path "$root/src/main.cpp" | sort)
  sources+=("$root/web/src/core2d_web.cpp")
  # The library's version, written by the native build's script (rewritten
  # only when the version or the commit changed, so its object is then
  # compiled again).
  mkdir -p "$work/generated"
  cmake -D SOURCE_DIR="$root" -D OUTPUT="$work/generated/version.cpp" -P "$root/cmake/version.cmake"
  sources+=("$work/generated/version.cpp")
  objects=()
  local stale=()
  for src in "${sources[@]}"; do
    obj="$work/obj/$(echo "${src#"$root"/}" | tr / _).o"
    objects+=("$obj")
    if [ ! -f "$obj" ] || [ "$src" -nt "$obj" ] ||
       awk -v h="$newest_header" -v o="$(stat -c %Y "$obj")" 'BEGIN { exit !(h > o) }'; then
      stale+=("$src" "$obj")
    fi
  done
  if [ ${#stale[@]} -gt 0 ]; then
    # Two compilers at a time; each gets the flags, then a source and its object.
    printf '%s\0' "${stale[@]}" |
      xargs -0 -n2 -P2 bash -c 'n=$#; src=${@:n-1:1}; obj=${!#}
        echo "em++ -c ${src#'"$root"/'}" >&2; em++ -c "$src" -o "$obj" "${@:1:n-2}"' _ "${flags[@]}" ||
      { echo "web.sh: compile failed" >&2; exit 1; }
  fi
}

# core2d.js (a factory, createCore2d, for workers and Node) and core2d.wasm;
# the module's functions are those web/src/core2d_web.cpp binds (embind).
link() {
  local out=$1
  # Debian's emscripten runs its JavaScript tools with Debian's node modules
  # (acorn), which a nodejs from elsewhere does not look for by itself.
  NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH} em++ -O2 -fwasm-exceptions -msimd128 -mbulk-memory "${objects[@]}" -o "$out/core2d.js" \
    -sMODULARIZE=1 -sEXPORT_NAME=createCore2d -sENVIRONMENT=web,worker,node \
    -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=33554432 -lembind
}

# The page's npm packages (editor, Markdown, the bundler, axe-core for
# the tests) at their pinned versions, into build-web/npm.
npm_packages() {
  mkdir -p "$work/npm"
  cp "$root/web/package.json" "$root/web/package-lock.json" "$work/npm/"
  if [ ! -f "$work/npm/node_modules/.installed" ] || [ "$root/web/package-lock.json" -nt "$work/npm/node_modules/.installed" ]; then
    (cd "$work/npm" && npm ci --no-audit --no-fund --loglevel=error)
    touch "$work/npm/node_modules/.installed"
  fi
}

# The page's script with the libraries it imports, one minified file; their
# licences beside it.
bundle() {
  local site=$1 modules="$work/npm/node_modules" pkg
  NODE_PATH="$modules" "$modules/.bin/esbuild" "$root/web/main.js" --bundle --minify --format=iife \
    --target=es2020 --legal-comments=none --log-level=warning --outfile="$site/app.js"
  mkdir -p "$site/licenses"
  for pkg in marked @codemirror/state @codemirror/view @codemirror/commands style-mod w3c-keyname crelt @marijn/find-cluster-break; do
    if [ -f "$modules/$pkg/LICENSE" ]; then cp "$modules/$pkg/LICENSE" "$site/licenses/$(echo "$pkg" | tr / _).LICENSE"; fi
  done
  node "$root/web/build-guide.cjs" "$modules/marked" "$root/docs/guide.md" "$site/guide.html"
}

build() {
  local site=$1
  install_tools
  compile
  npm_packages
  mkdir -p "$site/examples"
  site=$(cd "$site" && pwd)
  link "$site"
  cp "$root"/web/{index.html,worker.js,style.css} "$site/"
  bundle "$site"
  # The bundled decks, and their list for the page's chooser.
  local names=() f
  for f in "$root"/examples/*.dat; do
    cp "$f" "$site/examples/"
    names+=("\"$(basename "$f")\"")
  done
  (IFS=,; echo "[${names[*]}]") >"$site/examples/index.json"
  echo "web.sh: site built in $site ($(du -sb "$site" | cut -f1) bytes)"
}

case "${1:-}" in
  build)
    [ $# -eq 2 ] || usage
    build "$2"
    ;;
  serve)
    [ $# -le 2 ] || usage
    port=${2:-8016}
    build "$work/site"
    echo "web.sh: serving core2d at http://127.0.0.1:$port/ (Ctrl-C ends)"
    # Cross-origin isolated (COOP and COEP headers): the page then shares a
    # cancel flag with the run's worker, and Stop ends a run at its next
    # sweep with its outputs so far.
    exec python3 - "$port" "$work/site" <<'PY'
import functools, http.server, sys
class Isolated(http.server.SimpleHTTPRequestHandler):
    def end_headers(self):
        self.send_header("Cross-Origin-Opener-Policy", "same-origin")
        self.send_header("Cross-Origin-Embedder-Policy", "require-corp")
        super().end_headers()
handler = functools.partial(Isolated, directory=sys.argv[2])
http.server.ThreadingHTTPServer(("127.0.0.1", int(sys.argv[1])), handler).serve_forever()
PY
    ;;
  *) usage ;;
esac
