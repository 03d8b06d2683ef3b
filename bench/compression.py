# SPDX-License-Identifier: Apache-2.0
"""What compressing the page's scene and changes would cost on loopback: each payload of a served
document at 10^5 ellipses (the scene, and the change an edit of all of them sends), compressed by
Brotli and gzip at a fast and at the default level, against sending it as it is. Times are the
median of five compressions; the transfer is measured on loopback by the same server.

  /usr/bin/python3 bench/compression.py --shell build/release/bin/ellipse-shell [--count 100000]
"""
import argparse
import ctypes
import ctypes.util
import os
import socket
import statistics
import sys
import time
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "browser"))
from serving import Server  # noqa: E402
from page_bench import start_script  # noqa: E402

BROTLI = ctypes.CDLL(ctypes.util.find_library("brotlienc") or "libbrotlienc.so.1")


def brotli(data, quality):
    size = ctypes.c_size_t(len(data) + 1024)
    out = ctypes.create_string_buffer(size.value)
    # Window 22 and the generic mode are the library's defaults.
    if not BROTLI.BrotliEncoderCompress(quality, 22, 0, ctypes.c_size_t(len(data)), data, ctypes.byref(size), out):
        raise RuntimeError("brotli failed")
    return out.raw[:size.value]


def timed(function, runs=5):
    times = []
    for _ in range(runs):
        began = time.perf_counter()
        result = function()
        times.append(time.perf_counter() - began)
    return statistics.median(times) * 1000, result


def fetch(port, path):
    """The raw body of GET `path`, and the time from sending the request to the last byte."""
    sock = socket.create_connection(("127.0.0.1", port))
    began = time.perf_counter()
    sock.sendall(f"GET {path} HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nConnection: close\r\n\r\n".encode())
    chunks = []
    while True:
        chunk = sock.recv(1 << 20)
        if not chunk:
            break
        chunks.append(chunk)
    elapsed = (time.perf_counter() - began) * 1000
    sock.close()
    return b"".join(chunks).split(b"\r\n\r\n", 1)[1], elapsed


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--shell", required=True)
    parser.add_argument("--count", type=int, default=100000)
    args = parser.parse_args()
    server = Server(args.shell, start_script(args.count), start_timeout=600)
    try:
        scene, _ = fetch(server.port, "/api/scene")
        times = [fetch(server.port, "/api/scene")[1] for _ in range(5)]
        server.post("select", {"all": True})
        status, answer = server.post("set", {"name": "StartingAngle", "value": 45})
        assert status == 200, answer
        sock = socket.create_connection(("127.0.0.1", server.port))
        sock.sendall(f"GET /api/events?after={answer['seq'] - 1} HTTP/1.1\r\nHost: 127.0.0.1:{server.port}\r\n\r\n"
                     .encode())
        buffer = b""
        while b"\n\n" not in buffer.split(b"data: ", 1)[-1]:
            buffer += sock.recv(1 << 20)
        sock.close()
        change = buffer.split(b"data: ", 1)[1].split(b"\n\n", 1)[0]
    finally:
        server.stop()
        server.close()
    print(f"scene of {args.count} ellipses served in {statistics.median(times):.1f} ms (median of 5, "
          "building the JSON included)")
    for name, payload in [("scene", scene), ("change of an edit of all", change)]:
        print(f"{name}: {len(payload) / 1e6:.2f} MB as it is")
        for label, compress in [("brotli 1", lambda: brotli(payload, 1)), ("brotli 5", lambda: brotli(payload, 5)),
                                ("brotli 11 (the library's default)", lambda: brotli(payload, 11)),
                                ("gzip 1", lambda: zlib.compress(payload, 1)),
                                ("gzip 6 (the library's default)", lambda: zlib.compress(payload, 6))]:
            runs = 1 if "11" in label else 5
            ms, out = timed(compress, runs)
            print(f"  {label:<34} {len(out) / 1e6:6.2f} MB in {ms:7.1f} ms")


if __name__ == "__main__":
    main()
