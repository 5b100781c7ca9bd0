"""The page's fixtures: the static site built by tools/web.sh, served from
127.0.0.1 by the tests themselves (cross-origin isolated, as tools/web.sh
serve serves it, and once plain), and headless Chromium driven by Selenium.

Run: python3 -m pytest tests/web   (CORE2D_WEB_SITE=DIR uses a site already
built; otherwise it is built into build-web/test-site).
"""
import functools
import http.server
import os
import pathlib
import subprocess
import threading

import pytest
from selenium import webdriver
from selenium.webdriver.chrome.service import Service

from web_helpers import ROOT, open_page


@pytest.fixture(scope="session")
def site():
    given = os.environ.get("CORE2D_WEB_SITE")
    if given:
        return pathlib.Path(given).resolve()
    out = ROOT / "build-web" / "test-site"
    subprocess.run(["bash", str(ROOT / "tools" / "web.sh"), "build", str(out)], check=True)
    return out


def serve(site, isolated):
    class Handler(http.server.SimpleHTTPRequestHandler):
        def end_headers(self):
            if isolated:
                # As tools/web.sh serve sends them: the page may share memory with its workers.
                self.send_header("Cross-Origin-Opener-Policy", "same-origin")
                self.send_header("Cross-Origin-Embedder-Policy", "require-corp")
            super().end_headers()

        def log_message(self, *args):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Handler, directory=str(site)))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


@pytest.fixture(scope="session")
def url(site):
    server = serve(site, isolated=True)
    yield "http://127.0.0.1:%d/" % server.server_address[1]
    server.shutdown()


@pytest.fixture(scope="session")
def plain_url(site):
    server = serve(site, isolated=False)
    yield "http://127.0.0.1:%d/" % server.server_address[1]
    server.shutdown()


@pytest.fixture(scope="session")
def browser():
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for arg in ("--headless=new", "--no-sandbox", "--disable-gpu", "--window-size=1500,1300",
                "--disable-dev-shm-usage"):
        options.add_argument(arg)
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    driver.set_script_timeout(300)
    yield driver
    driver.quit()


@pytest.fixture
def page(browser, url):
    return open_page(browser, url)
