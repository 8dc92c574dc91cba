#!/usr/bin/python3
"""A TCP proxy that delays every byte, for tests and benchmarks of far servers.

Usage: latency_proxy.py --delay-ms D [--cut-once TEXT] TARGET_PORT...
Listens on 127.0.0.1 on an ephemeral port for each TARGET_PORT (in order) and
prints "PORT <n>" for each, then runs until killed. Everything that goes
through is held D milliseconds in each direction (a round trip of 2 x D), in
order; a close is passed on after the bytes before it.

  --cut-once TEXT  the first connection whose client sends TEXT is closed at
                   once, both ways, before TEXT reaches the server (a connection
                   lost in the middle of a session); later ones pass
"""
import argparse
import asyncio
import sys


async def pipe(reader, writer, delay, watch=None):
    """Copies reader to writer, each chunk delayed by `delay` seconds."""
    loop = asyncio.get_running_loop()
    queue = asyncio.Queue()

    async def deliver():
        while True:
            due, data = await queue.get()
            wait = due - loop.time()
            if wait > 0:
                await asyncio.sleep(wait)
            if data is None:
                break
            writer.write(data)
            await writer.drain()
        writer.close()

    sender = asyncio.ensure_future(deliver())
    try:
        while True:
            data = await reader.read(65536)
            if not data:
                break
            if watch is not None and watch(data):
                sender.cancel()
                return "cut"
            queue.put_nowait((loop.time() + delay, data))
    except (ConnectionError, OSError):
        pass
    queue.put_nowait((loop.time() + delay, None))
    try:
        await sender
    except (ConnectionError, OSError, asyncio.CancelledError):
        pass
    return "ended"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--delay-ms", type=float, required=True)
    parser.add_argument("--cut-once")
    parser.add_argument("targets", type=int, nargs="+")
    args = parser.parse_args()
    delay = args.delay_ms / 1000.0
    cut = {"text": args.cut_once.encode("latin-1") if args.cut_once else None}

    async def serve():
        servers = []
        for target in args.targets:

            async def handle(client_reader, client_writer, target=target):
                try:
                    server_reader, server_writer = await asyncio.open_connection("127.0.0.1", target)
                except OSError:
                    client_writer.close()
                    return
                seen = bytearray()

                def watch(data):
                    if cut["text"] is None:
                        return False
                    seen.extend(data)
                    if cut["text"] in seen:
                        cut["text"] = None
                        return True
                    del seen[: max(0, len(seen) - len(cut["text"]))]
                    return False

                up = asyncio.ensure_future(pipe(client_reader, server_writer, delay, watch))
                down = asyncio.ensure_future(pipe(server_reader, client_writer, delay))
                done, _ = await asyncio.wait([up, down], return_when=asyncio.FIRST_COMPLETED)
                if up in done and up.result() == "cut":
                    down.cancel()
                    for w in (client_writer, server_writer):
                        try:
                            w.transport.abort()
                        except Exception:
                            pass
                    return
                await asyncio.gather(up, down, return_exceptions=True)

            server = await asyncio.start_server(handle, "127.0.0.1", 0)
            servers.append(server)
            print("PORT %d" % server.sockets[0].getsockname()[1], flush=True)
        await asyncio.gather(*(s.serve_forever() for s in servers))

    try:
        asyncio.run(serve())
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    sys.exit(main())
