#!/usr/bin/env python3
"""Loopback HTTP and HTTPS server for the trust tests.

    server.py KIT_DIR [--port-file FILE]

Listens on 127.0.0.1 on ports chosen by the system and prints them as the first line of
standard output (also written to FILE when given):

    http=P1 https=P2 https-wronghost=P3 https-untrusted=P4

https uses the kit's certificate for 127.0.0.1 under "KORV Root CA G3"; https-wronghost one
for other.invalid only; https-untrusted one under the kit's evil root.

Every listener serves the files of KIT_DIR by path, a folder's address with a query that
holds name=ID (the 2D-Doc form of a certificate address, "?name=ID" or "...&&name=ID") as that
folder's ID.cer, and these routes:
    /special/hello           200 with the body "hello"
    /special/empty           200 with an empty body
    /special/204             204
    /special/404             404 with the body "no such page"
    /special/redirect        302 to /special/hello
    /special/redirect-file   302 to file:///etc/hostname
    /special/redirect-to?U   302 to the address U (percent-encoded)
    /special/big/N           200 with N zero bytes
    /special/hang            accepts the request and never answers
Stops on SIGTERM or SIGINT, or when standard input closes.

When the environment variable KORV_SERVER_REQUEST_LOG names a file, the path of every request
received is appended to it, one line each, before it is answered.
"""
import argparse
import http.server
import os
import signal
import ssl
import sys
import threading
import urllib.parse

STOP = threading.Event()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    kit_dir = "."

    def log_message(self, *args):
        pass

    def reply(self, code, body=b"", headers=()):
        self.send_response(code)
        for name, value in headers:
            self.send_header(name, value)
        if code != 204:
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if body and code != 204:
            self.wfile.write(body)

    def do_GET(self):
        request_log = os.environ.get("KORV_SERVER_REQUEST_LOG")
        if request_log:
            with open(request_log, "a", encoding="utf-8", errors="replace") as f:
                f.write(self.path + "\n")
        path, _, query = self.path.partition("?")
        names = [p[5:] for p in query.split("&") if p.startswith("name=")]
        if names and path.endswith("/"):
            self.send_file(path + names[-1] + ".cer")
            return
        if path == "/special/hello":
            self.reply(200, b"hello")
        elif path == "/special/empty":
            self.reply(200)
        elif path == "/special/204":
            self.reply(204)
        elif path == "/special/404":
            self.reply(404, b"no such page")
        elif path == "/special/redirect":
            self.reply(302, headers=[("Location", "/special/hello")])
        elif path == "/special/redirect-to":
            self.reply(302, headers=[("Location", urllib.parse.unquote(query))])
        elif path == "/special/redirect-file":
            self.reply(302, headers=[("Location", "file:///etc/hostname")])
        elif path.startswith("/special/big/"):
            self.send_big(int(path.rsplit("/", 1)[1]))
        elif path == "/special/hang":
            STOP.wait()
        else:
            self.send_file(path)

    def send_big(self, size):
        self.send_response(200)
        self.send_header("Content-Length", str(size))
        self.end_headers()
        block = bytes(1 << 20)
        try:
            while size > 0:
                n = min(size, len(block))
                self.wfile.write(block[:n])
                size -= n
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
            pass

    def send_file(self, path):
        root = os.path.realpath(self.kit_dir)
        full = os.path.realpath(os.path.join(root, path.lstrip("/")))
        if not full.startswith(root + os.sep) or not os.path.isfile(full):
            self.reply(404, b"no such file")
            return
        with open(full, "rb") as f:
            self.reply(200, f.read())


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        pass


def listener(kit_dir, cert=None, port=0):
    server = Server(("127.0.0.1", port), Handler)
    if cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(os.path.join(kit_dir, cert + ".pem"),
                                os.path.join(kit_dir, cert + ".key"))
        server.socket = context.wrap_socket(server.socket, server_side=True,
                                            do_handshake_on_connect=False)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("kit_dir")
    parser.add_argument("--port-file")
    parser.add_argument("--http-port", type=int, default=0,
                        help="fixed port of the plain http listener (the kit's base address)")
    args = parser.parse_args()
    Handler.kit_dir = args.kit_dir

    servers = [("http", listener(args.kit_dir, port=args.http_port)),
               ("https", listener(args.kit_dir, "server")),
               ("https-wronghost", listener(args.kit_dir, "server-wronghost")),
               ("https-untrusted", listener(args.kit_dir, "server-untrusted"))]
    line = " ".join("%s=%d" % (name, server.server_address[1]) for name, server in servers)
    if args.port_file:
        with open(args.port_file + ".tmp", "w") as f:
            f.write(line + "\n")
        os.replace(args.port_file + ".tmp", args.port_file)
    print(line, flush=True)

    # A signal ends the process at once: setting STOP from a handler could deadlock on the lock the
    # interrupted STOP.wait() holds.
    signal.signal(signal.SIGTERM, lambda *_: os._exit(0))
    signal.signal(signal.SIGINT, lambda *_: os._exit(0))
    threading.Thread(target=lambda: (sys.stdin.read(), STOP.set()), daemon=True).start()
    STOP.wait()
    os._exit(0)  # handler threads may still wait on hanging requests


if __name__ == "__main__":
    main()
