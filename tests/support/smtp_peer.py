#!/usr/bin/python3
"""SMTP server for the tests: aiosmtpd on 127.0.0.1 with AUTH PLAIN and LOGIN.

Every accepted message is stored in the folder given by --dir as NNNN.eml (the
data as received, dot-unstuffed) and NNNN.env (envelope lines "MAIL FROM:",
"RCPT TO:", "AUTH:" and "TLS:yes" for mail that came inside TLS). Every AUTH
attempt adds its login name to auth.log in that folder. Recipients named with
--refuse are refused with 550. With --tls-cert and --tls-key the server offers
STARTTLS and announces AUTH only inside TLS; with --implicit-tls as well it
speaks TLS from the first byte. Runs until SIGTERM.
"""
import argparse
import os
import signal
import ssl
import threading

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--port", type=int, required=True)
    ap.add_argument("--dir", required=True)
    ap.add_argument("--user", action="append", default=[], help="name:password")
    ap.add_argument("--refuse", action="append", default=[])
    ap.add_argument("--auth-required", action="store_true")
    ap.add_argument("--exclude-auth", action="append", default=[],
                    help="an AUTH mechanism the server does not offer")
    ap.add_argument("--tls-cert")
    ap.add_argument("--tls-key")
    ap.add_argument("--implicit-tls", action="store_true")
    args = ap.parse_args()

    users = {}
    for u in args.user:
        name, _, password = u.partition(":")
        users[name.encode()] = password.encode()
    refused = {r.lower() for r in args.refuse}
    lock = threading.Lock()
    counter = [0]

    def authenticator(server, session, envelope, mechanism, auth_data):
        with lock, open(os.path.join(args.dir, "auth.log"), "a") as f:
            login = getattr(auth_data, "login", b"")
            f.write(login.decode(errors="replace") + "\n")
        ok = (isinstance(auth_data, LoginPassword)
              and users.get(auth_data.login) == auth_data.password)
        return AuthResult(success=ok, handled=False, auth_data=auth_data if ok else None)

    class Handler:
        async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
            if address.lower() in refused:
                return "550 5.1.1 <%s>: Recipient address rejected" % address
            envelope.rcpt_tos.append(address)
            return "250 OK"

        async def handle_DATA(self, server, session, envelope):
            with lock:
                counter[0] += 1
                n = counter[0]
            base = os.path.join(args.dir, "%04d" % n)
            with open(base + ".eml.tmp", "wb") as f:
                f.write(envelope.original_content or b"")
            lines = ["MAIL FROM:" + (envelope.mail_from or "")]
            lines += ["RCPT TO:" + r for r in envelope.rcpt_tos]
            login = session.auth_data
            if isinstance(login, LoginPassword):
                lines.append("AUTH:" + login.login.decode(errors="replace"))
            if server.transport.get_extra_info("ssl_object") is not None:
                lines.append("TLS:yes")
            with open(base + ".env", "w") as f:
                f.write("\n".join(lines) + "\n")
            os.rename(base + ".eml.tmp", base + ".eml")
            return "250 Message accepted for delivery"

    tls = {}
    if args.tls_cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.tls_cert, args.tls_key)
        if args.implicit_tls:
            tls = {"ssl_context": context}
        else:
            tls = {"tls_context": context}
    controller = Controller(
        Handler(), hostname="127.0.0.1", port=args.port, decode_data=False,
        authenticator=authenticator, auth_required=args.auth_required,
        auth_require_tls="tls_context" in tls,
        auth_exclude_mechanism=set(args.exclude_auth), **tls)
    controller.start()
    stop = threading.Event()
    signal.signal(signal.SIGTERM, lambda *a: stop.set())
    signal.signal(signal.SIGINT, lambda *a: stop.set())
    print("READY", flush=True)
    stop.wait()
    controller.stop()


if __name__ == "__main__":
    main()
