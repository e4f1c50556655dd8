#!/usr/bin/python3
"""A loopback SMTP server for the crash reporter's mail tests (aiosmtpd).

    smtp_server.py MODE PORT OUT_DIR [CERT KEY]

MODE "starttls": offers STARTTLS with CERT/KEY, requires it before anything
else, and takes AUTH only after it. MODE "plain": no TLS at all, AUTH
offered in the clear, so that a client sending credentials would be seen.
MODE "silent": accepts connections and never says a word, like a server
that hangs; each accepted connection appends a line to OUT_DIR/accepted.

Each mail lands in OUT_DIR/mail-N.eml with its envelope sender in
mail-N.from. Every AUTH attempt appends one line to OUT_DIR/auth.log:
"ok LOGIN" when login and password match the environment's
SMTP_TEST_ACCOUNT and SMTP_TEST_PASSWORD, "refused LOGIN" otherwise; a
password is never written anywhere. OUT_DIR/ready appears once it listens.
"""
import os
import signal
import socket
import ssl
import sys
import threading

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult

mode, port, out = sys.argv[1], int(sys.argv[2]), sys.argv[3]


def wait_for_the_end():
    done = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: done.set())
    signal.signal(signal.SIGINT, lambda *_: done.set())
    done.wait()


if mode == "silent":
    listener = socket.create_server(("127.0.0.1", port))
    held = []

    def accept_and_hold():
        while True:
            connection, _ = listener.accept()
            held.append(connection)
            with open(os.path.join(out, "accepted"), "a") as f:
                f.write("connection\n")

    threading.Thread(target=accept_and_hold, daemon=True).start()
    open(os.path.join(out, "ready"), "w").close()
    wait_for_the_end()
    sys.exit(0)


class Keeper:
    count = 0

    async def handle_DATA(self, server, session, envelope):
        Keeper.count += 1
        base = os.path.join(out, "mail-%d" % Keeper.count)
        with open(base + ".from", "w") as f:
            f.write(envelope.mail_from)
        with open(base + ".eml", "wb") as f:
            f.write(envelope.original_content or envelope.content)
        return "250 OK"


def authenticator(server, session, envelope, mechanism, auth_data):
    login = auth_data.login.decode(errors="replace")
    good = (login == os.environ.get("SMTP_TEST_ACCOUNT")
            and auth_data.password.decode(errors="replace") == os.environ.get("SMTP_TEST_PASSWORD"))
    with open(os.path.join(out, "auth.log"), "a") as f:
        f.write("%s %s\n" % ("ok" if good else "refused", login))
    return AuthResult(success=good)


kwargs = dict(hostname="127.0.0.1", port=port, authenticator=authenticator,
              auth_exclude_mechanism=["CRAM-MD5"])
if mode == "starttls":
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(sys.argv[4], sys.argv[5])
    kwargs.update(tls_context=context, require_starttls=True, auth_require_tls=True)
else:
    kwargs.update(auth_require_tls=False)

controller = Controller(Keeper(), **kwargs)
controller.start()
open(os.path.join(out, "ready"), "w").close()
wait_for_the_end()
controller.stop()
