#!/usr/bin/env python3
"""Serves the pram site on this computer only (127.0.0.1), with the headers
that make the page cross-origin isolated, so it may use SharedArrayBuffer.

    python3 web/serve.py [--port N] [DIR]

DIR defaults to build-web/site, the port to 8000 (0 picks a free one). The
URL is printed once the server listens. --no-isolation leaves the headers
out, to try the service worker that adds them for hosts without headers.
"""
import argparse
import functools
import http.server
import os
import sys


class SiteHandler(http.server.SimpleHTTPRequestHandler):
    isolation = True
    extensions_map = {
        **http.server.SimpleHTTPRequestHandler.extensions_map,
        ".wasm": "application/wasm",
        ".js": "text/javascript",
        ".mjs": "text/javascript",
        ".json": "application/json",
        ".pasm": "text/plain; charset=utf-8",
        ".pal": "text/plain; charset=utf-8",
    }

    def end_headers(self):
        if self.isolation:
            self.send_header("Cross-Origin-Opener-Policy", "same-origin")
            self.send_header("Cross-Origin-Embedder-Policy", "require-corp")
            self.send_header("Cross-Origin-Resource-Policy", "same-origin")
        self.send_header("Cache-Control", "no-cache")
        super().end_headers()

    def log_message(self, format, *args):
        if os.environ.get("PRAM_SERVE_LOG"):
            super().log_message(format, *args)


def main():
    parser = argparse.ArgumentParser(description="Serve the pram site on 127.0.0.1.")
    parser.add_argument("--port", type=int, default=8000, help="port (default 8000; 0: a free one)")
    parser.add_argument("--no-isolation", action="store_true",
                        help="leave out the cross-origin isolation headers")
    parser.add_argument("dir", nargs="?", default="build-web/site", help="the site folder")
    options = parser.parse_args()
    if not os.path.isfile(os.path.join(options.dir, "index.html")):
        sys.exit(f"serve.py: {options.dir} holds no index.html; build the site first "
                 "(emcmake cmake -S . -B build-web -DCMAKE_BUILD_TYPE=Release && cmake --build build-web -j)")
    handler = type("Handler", (SiteHandler,), {"isolation": not options.no_isolation})
    server = http.server.ThreadingHTTPServer(
        ("127.0.0.1", options.port), functools.partial(handler, directory=options.dir))
    print(f"Serving {options.dir} at http://127.0.0.1:{server.server_address[1]}/", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        server.server_close()


if __name__ == "__main__":
    main()
