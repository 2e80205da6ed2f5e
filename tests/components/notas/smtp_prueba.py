#!/usr/bin/python3
"""A mail server for the notes' tests. --mode starttls (the default): STARTTLS required, then a
login; --mode ssl: TLS from the first byte, then a login; --mode open: plain, no login (an
Exchange relay). Every message it accepts is written to the output folder as N.eml (the bytes
as received) with N.json (the envelope). Listens on 127.0.0.1 only (--port 0: a port the system
gives, which the start-up line names as the servers of the suite do); stops on SIGTERM."""

import argparse
import json
import pathlib
import signal
import ssl
import threading

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword


class ControladorEnPuertoPropio(Controller):
    """Keeps the port the listening socket got: with port 0 the controller itself would look for
    its server on port 0."""

    async def _create_server(self):
        servidor = await super()._create_server()
        self.port = servidor.sockets[0].getsockname()[1]
        return servidor


class Guardar:
    def __init__(self, carpeta):
        self.carpeta = carpeta
        self.cuantos = 0

    async def handle_DATA(self, server, session, envelope):
        self.cuantos += 1
        base = self.carpeta / str(self.cuantos)
        base.with_suffix(".eml").write_bytes(envelope.original_content)
        base.with_suffix(".json").write_text(
            json.dumps({"from": envelope.mail_from, "to": envelope.rcpt_tos}))
        return "250 OK"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--user", required=True)
    parser.add_argument("--password-file", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--mode", choices=("starttls", "ssl", "open"), default="starttls")
    args = parser.parse_args()

    clave = pathlib.Path(args.password_file).read_text().strip().encode()
    usuario = args.user.encode()

    def autenticar(server, session, envelope, mechanism, auth_data):
        ok = isinstance(auth_data, LoginPassword) and auth_data.login == usuario and auth_data.password == clave
        # handled=False: the server itself answers "535" to a refused login.
        return AuthResult(success=ok, handled=False)

    contexto = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    contexto.load_cert_chain(args.cert, args.key)
    opciones = {
        "starttls": dict(tls_context=contexto, require_starttls=True, auth_required=True, auth_require_tls=True),
        "ssl": dict(ssl_context=contexto, auth_required=True, auth_require_tls=False),
        "open": dict(auth_required=False, auth_require_tls=False),
    }[args.mode]
    controller = ControladorEnPuertoPropio(Guardar(pathlib.Path(args.out)), hostname="127.0.0.1",
                                           port=args.port, authenticator=autenticar, **opciones)
    controller.start()
    # Written only once this process listens and has answered the controller's own connection.
    print(f"smtp_prueba, escuchando en smtp://127.0.0.1:{controller.port}", flush=True)
    fin = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: fin.set())
    signal.signal(signal.SIGINT, lambda *_: fin.set())
    fin.wait()
    controller.stop()


if __name__ == "__main__":
    main()
