#!/usr/bin/env python3
"""A static server on 127.0.0.1 for the page's tests: serve.py DIR PORT [--isolated].
--isolated sends the headers that make the page cross-origin isolated, so that it loads the
threaded build; without them it gets the single-threaded one."""
import functools
import http.server
import sys


class Handler(http.server.SimpleHTTPRequestHandler):
    isolated = False
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".mjs": "text/javascript", ".js": "text/javascript",
                      ".wasm": "application/wasm"}

    def end_headers(self):
        if self.isolated:
            self.send_header("Cross-Origin-Opener-Policy", "same-origin")
            self.send_header("Cross-Origin-Embedder-Policy", "require-corp")
        self.send_header("Cache-Control", "no-store")
        super().end_headers()

    def log_message(self, *args):
        pass


def main():
    folder, port = sys.argv[1], int(sys.argv[2])
    Handler.isolated = "--isolated" in sys.argv[3:]
    server = http.server.ThreadingHTTPServer(("127.0.0.1", port),
                                             functools.partial(Handler, directory=folder))
    server.serve_forever()


if __name__ == "__main__":
    main()
