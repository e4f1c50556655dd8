#!/usr/bin/python3
"""A loopback update service that misbehaves on purpose, for the crash
reporter's end-to-end cases.

    stub_service.py MODE PORT_FILE LOG_FILE

MODE 500: every request gets "500 Internal Server Error".
MODE download500: the query names a newer file on this service, whose
  download then gets "500 Internal Server Error".
MODE silent: requests are read and never answered.
MODE hostilestatus: every request gets a 500 whose status line holds the
  bytes of the environment's STUB_STATUS_TEXT (read as Latin-1).
MODE hostilereply: the query is answered with "http://127.0.0.1:PORT/files/"
  and the environment's STUB_REPLY_NAME (read as Latin-1); anything else 404.
MODE reset: every request is answered with a reset of the connection.
MODE downloadstall: the query names a newer file on this service, whose
  download then sends its headers and a first few bytes, and nothing more.
Writes the chosen port to PORT_FILE once it listens and logs each request line.
"""
import os
import socket
import struct
import sys

MODES = ("500", "download500", "downloadstall", "silent", "reset", "hostilestatus", "hostilereply")

if len(sys.argv) != 4 or sys.argv[1] not in MODES:
    sys.exit("usage: stub_service.py %s PORT_FILE LOG_FILE" % "|".join(MODES))
mode, port_file, log_file = sys.argv[1:]

server = socket.socket()
server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
server.bind(("127.0.0.1", 0))
server.listen(16)
port = server.getsockname()[1]
log = open(log_file, "a", buffering=1)
with open(port_file + ".tmp", "w") as f:
    f.write("%d\n" % port)
os.rename(port_file + ".tmp", port_file)

held = []  # answered never, or never to the end; kept open
while True:
    client, _ = server.accept()
    reader = client.makefile("rb")
    line = reader.readline()
    if not line:
        reader.close()
        client.close()
        continue
    line = line.decode("latin-1").rstrip("\n").rstrip("\r")
    log.write(line + "\n")
    while True:
        header = reader.readline()
        if not header or header in (b"\r\n", b"\n"):
            break
    if mode == "reset":
        # Closing with a zero linger time sends RST instead of FIN.
        client.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    elif mode == "hostilestatus":
        client.sendall(b"HTTP/1.1 500 " + os.environ["STUB_STATUS_TEXT"].encode("latin-1") +
                       b"\r\nContent-Type: text/plain\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
    elif mode == "hostilereply" and line.startswith("GET /downloads/getfile.aspx"):
        body = ("http://127.0.0.1:%d/files/" % port).encode() + os.environ["STUB_REPLY_NAME"].encode("latin-1")
        client.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: %d\r\n"
                       b"Connection: close\r\n\r\n%s" % (len(body), body))
    elif mode == "hostilereply":
        client.sendall(b"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
    elif mode.startswith("download") and line.startswith("GET /downloads/getfile.aspx"):
        body = "http://127.0.0.1:%d/files/dolvin-firmware-1.0.bin" % port
        client.sendall(("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: %d\r\n"
                        "Connection: close\r\n\r\n%s" % (len(body), body)).encode())
    elif mode == "downloadstall":
        client.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                       b"Content-Length: 1048576\r\n\r\n" + b"x" * 1024)
        held.append((client, reader))
        continue
    elif mode != "silent":
        client.sendall(b"HTTP/1.1 500 Internal Server Error\r\nContent-Type: text/plain\r\n"
                       b"Content-Length: 12\r\nConnection: close\r\n\r\nServer error")
    else:
        held.append((client, reader))
        continue
    reader.close()
    client.close()
