#!/usr/bin/python3
"""A stand-in update server for the update check's tests.

update_server.py MODE [VERSION]: binds 127.0.0.1 on port 0, prints "port N" and serves
/about/version.json as MODE says: "json" (VERSION, default 9.0), "404", "500", "204", "silent"
(accepts, reads the request, never answers), "endless" (a 200 whose body never ends). Each request
prints "user-agent: ..." on its own line.
"""
import http.server
import socketserver
import sys
import time

MODE = sys.argv[1] if len(sys.argv) > 1 else "json"
VERSION = sys.argv[2] if len(sys.argv) > 2 else "9.0"


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        print("user-agent: " + self.headers.get("User-Agent", ""), flush=True)
        if MODE == "silent":
            time.sleep(3600)
            return
        if MODE in ("404", "500"):
            body = b"no"
            self.send_response(int(MODE))
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            return
        if MODE == "204":
            self.send_response(204)
            self.end_headers()
            return
        if MODE == "endless":
            self.send_response(200)
            self.send_header("Content-Type", "application/json")
            self.end_headers()
            sent = 0
            try:
                self.wfile.write(b'{"version":"9.0","page":"https://example.org/","notes":"')
                while True:
                    self.wfile.write(b"x" * 4096)
                    sent += 4096
            except (BrokenPipeError, ConnectionResetError):
                print("endless: stopped after %d bytes" % sent, flush=True)
            return
        body = ('{"version":"%s","date":"2026-01-01","page":"https://example.org/download","notes":null}'
                % VERSION).encode()
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


with Server(("127.0.0.1", 0), Handler) as server:
    print("port %d" % server.server_address[1], flush=True)
    server.serve_forever()
