#!/usr/bin/env python3
"""Stands in for the channel report service in the Wine tests.

Listens on 127.0.0.1 and a free port (written to PORT_FILE), answers every
request with an empty JSON object and appends its method and path to LOG_FILE,
one line each. Stops by itself after LIFETIME seconds.
"""
import http.server
import sys
import time


def main():
    port_file, log_file, lifetime = sys.argv[1], sys.argv[2], float(sys.argv[3])

    class Handler(http.server.BaseHTTPRequestHandler):
        def answer(self):
            length = int(self.headers.get("Content-Length") or 0)
            if length:
                self.rfile.read(length)
            with open(log_file, "a", encoding="utf-8") as log:
                log.write(f"{self.command} {self.path}\n")
            self.send_response(200)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", "2")
            self.end_headers()
            self.wfile.write(b"{}")

        do_GET = answer
        do_POST = answer

        def log_message(self, *args):
            pass

    server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
    server.timeout = 1
    with open(port_file, "w", encoding="utf-8") as out:
        out.write(f"{server.server_address[1]}\n")
    deadline = time.monotonic() + lifetime
    while time.monotonic() < deadline:
        server.handle_request()


if __name__ == "__main__":
    main()
