#!/usr/bin/env python3
"""A time-stamp authority on loopback for signing tests (RFC 3161 over HTTP).

    timestamp_authority.py DIR

Makes a throw-away TSA certificate (DIR/tsa.pem) and answers every POSTed
time-stamp query with openssl's own reply, until it is ended. The port it
listens on is written to DIR/port once it listens.
"""
import http.server
import os
import subprocess
import sys

folder = sys.argv[1]
cert, key, config = (os.path.join(folder, n) for n in ("tsa.pem", "tsa.key", "tsa.cnf"))
subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                "-subj", "/CN=Tarnwell test time-stamp authority",
                "-addext", "extendedKeyUsage=critical,timeStamping", "-addext", "basicConstraints=CA:FALSE",
                "-keyout", key, "-out", cert], check=True, capture_output=True)
with open(os.path.join(folder, "serial"), "w") as serial:
    serial.write("01\n")
with open(config, "w") as out:
    out.write(f"""[ tsa ]
default_tsa = tsa_config
[ tsa_config ]
serial = {folder}/serial
signer_cert = {cert}
signer_key = {key}
signer_digest = sha256
default_policy = 1.2.3.4.1
digests = sha256, sha1
accuracy = secs:1
ess_cert_id_alg = sha256
""")


class Authority(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        query = os.path.join(folder, "query.tsq")
        reply = os.path.join(folder, "reply.tsr")
        with open(query, "wb") as out:
            out.write(self.rfile.read(int(self.headers["Content-Length"])))
        subprocess.run(["openssl", "ts", "-reply", "-config", config, "-queryfile", query, "-out", reply],
                       check=True, capture_output=True)
        with open(reply, "rb") as answer:
            body = answer.read()
        self.send_response(200)
        self.send_header("Content-Type", "application/timestamp-reply")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


server = http.server.HTTPServer(("127.0.0.1", 0), Authority)
with open(os.path.join(folder, "port.tmp"), "w") as out:
    out.write(str(server.server_address[1]))
os.rename(os.path.join(folder, "port.tmp"), os.path.join(folder, "port"))
server.serve_forever()
