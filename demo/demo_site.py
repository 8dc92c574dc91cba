#!/usr/bin/python3
"""The local demo gallery site.

Serves, on 127.0.0.1:
  /galerias.txt            the gallery list, one line per gallery: code TAB date TAB
                           description (UTF-8, some with Portuguese accents)
  /insere?galeria=C&foto=N the registration page: records photo N in gallery C
  /                        a page showing every gallery with the photos registered
                           so far and their thumbnails
  /arquivos/...            the files of the FTP server's folder (photos, thumbnails)

Usage: demo_site.py --ftp-root DIR --base-path /fotos --thumb thumbs --state FILE [--port N]
Prints "port=<n>" on stdout when it is ready.
"""
import argparse
import html
import json
import os
import sys
import threading
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

GALLERIES = [
    (12, "2026-11-02", "Praia do Sol — verão"),
    (15, "2026-11-20", "Festa junina da escola"),
    (21, "2026-12-01", "Exposição de orquídeas"),
    (30, "2026-12-10", "Viagem à Serra da Mantiqueira"),
]

lock = threading.Lock()


def load_state(path):
    try:
        with open(path, encoding="utf-8") as f:
            return json.load(f)
    except (OSError, ValueError):
        return []


def save_state(path, state):
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        json.dump(state, f)
    os.replace(tmp, path)


class Handler(BaseHTTPRequestHandler):
    server_version = "PelicartaDemo/1.0"

    def log_message(self, fmt, *args):
        pass

    def send(self, status, body, ctype):
        self.send_response(status)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        parsed = urllib.parse.urlsplit(self.path)
        cfg = self.server.cfg
        if parsed.path == "/galerias.txt":
            body = "".join(f"{c}\t{d}\t{t}\r\n" for c, d, t in GALLERIES).encode("utf-8")
            return self.send(200, body, "text/plain; charset=utf-8")
        if parsed.path == "/insere":
            q = urllib.parse.parse_qs(parsed.query, keep_blank_values=True, encoding="latin-1")
            gallery = q.get("galeria", [""])[0]
            photo = q.get("foto", [""])[0]
            if not gallery.lstrip("-").isdigit() or not photo or "/" in photo or "\\" in photo:
                return self.send(400, b"bad request", "text/plain")
            with lock:
                state = load_state(cfg.state)
                state.append({"galeria": int(gallery), "foto": photo})
                save_state(cfg.state, state)
            return self.send(200, b"OK", "text/plain")
        if parsed.path.startswith("/arquivos/"):
            return self.serve_file(urllib.parse.unquote(parsed.path[len("/arquivos/"):], encoding="latin-1"))
        if parsed.path in ("/", "/index.html"):
            return self.send(200, self.page().encode("utf-8"), "text/html; charset=utf-8")
        return self.send(404, b"not found", "text/plain")

    def serve_file(self, rel):
        root = os.path.realpath(self.server.cfg.ftp_root)
        path = os.path.realpath(os.path.join(root, rel))
        if not path.startswith(root + os.sep) or not os.path.isfile(path):
            return self.send(404, b"not found", "text/plain")
        with open(path, "rb") as f:
            data = f.read()
        ctype = "image/gif" if path.lower().endswith(".gif") else "image/jpeg"
        return self.send(200, data, ctype)

    def page(self):
        cfg = self.server.cfg
        with lock:
            state = load_state(cfg.state)
        base = cfg.base_path.strip("/")
        parts = ["<!doctype html><html lang='pt'><head><meta charset='utf-8'>",
                 "<title>Galerias de fotos</title><style>",
                 "body{font-family:sans-serif;margin:2em;background:#fafafa}",
                 "h2{border-bottom:1px solid #ccc}",
                 ".f{display:inline-block;margin:6px;text-align:center;font-size:12px}",
                 ".f img{border:1px solid #999;display:block;margin:auto}",
                 "</style></head><body><h1>Galerias de fotos</h1>"]
        for code, _, title in GALLERIES:
            photos = [s["foto"] for s in state if s["galeria"] == code]
            parts.append(f"<h2>{html.escape(title)} <small>(código {code})</small></h2>")
            if not photos:
                parts.append("<p><i>Nenhuma foto ainda.</i></p>")
            for name in photos:
                photo_rel = f"{base}/{code}/{name}" if base else f"{code}/{name}"
                thumb_dir = f"{code}\\{cfg.thumb}"
                thumb_rel = f"{base}/{thumb_dir}/th-{name}" if base else f"{thumb_dir}/th-{name}"
                on_disk = os.path.isfile(os.path.join(cfg.ftp_root, photo_rel))
                q = lambda p: "/arquivos/" + urllib.parse.quote(p, encoding="latin-1")
                parts.append(f"<div class='f'><a href='{q(photo_rel)}'><img src='{q(thumb_rel)}' alt=''></a>"
                             f"{html.escape(name)}{'' if on_disk else ' (arquivo ausente)'}</div>")
        parts.append("</body></html>")
        return "".join(parts)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--ftp-root", required=True)
    ap.add_argument("--base-path", default="/fotos")
    ap.add_argument("--thumb", default="thumbs")
    ap.add_argument("--state", required=True)
    ap.add_argument("--port", type=int, default=0)
    cfg = ap.parse_args()
    server = ThreadingHTTPServer(("127.0.0.1", cfg.port), Handler)
    server.cfg = cfg
    print(f"port={server.server_address[1]}", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    sys.exit(main())
