"""What the browser benches share: a directory served on a local port, quiet,
cross-origin isolated on request (as tools/web.sh serve serves the site), and
headless Chromium driven by Selenium."""
import functools, http.server, threading

from selenium import webdriver
from selenium.webdriver.chrome.service import Service


class _Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


class _Isolated(_Quiet):
    def end_headers(self):
        self.send_header("Cross-Origin-Opener-Policy", "same-origin")
        self.send_header("Cross-Origin-Embedder-Policy", "require-corp")
        super().end_headers()


def serve(directory, isolated=False):
    """Serves `directory` on 127.0.0.1 in a thread; returns the server and its
    origin, "http://127.0.0.1:PORT/"."""
    handler = functools.partial(_Isolated if isolated else _Quiet, directory=str(directory))
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server, "http://127.0.0.1:%d/" % server.server_address[1]


def browser(script_timeout):
    """Headless Chromium, 1500 x 1300, with asynchronous scripts allowed
    `script_timeout` seconds."""
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for arg in ("--headless=new", "--no-sandbox", "--disable-gpu", "--window-size=1500,1300"):
        options.add_argument(arg)
    d = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    d.set_script_timeout(script_timeout)
    return d
