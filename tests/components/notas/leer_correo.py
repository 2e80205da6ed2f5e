#!/usr/bin/python3
"""Prints a received message as JSON: its headers decoded, the text body and each attachment
(file name and base64 of its bytes), so the tests compare them without a MIME parser of their own."""

import base64
import email
import email.policy
import json
import sys

with open(sys.argv[1], "rb") as f:
    mensaje = email.message_from_binary_file(f, policy=email.policy.default)
cuerpo = mensaje.get_body(preferencelist=("plain",))
salida = {
    "subject": str(mensaje["Subject"]),
    "from": str(mensaje["From"]),
    "to": str(mensaje["To"]),
    "body": cuerpo.get_content() if cuerpo else None,
    "attachments": [{"name": parte.get_filename(),
                     "bytes": base64.b64encode(parte.get_payload(decode=True)).decode()}
                    for parte in mensaje.iter_attachments()],
}
print(json.dumps(salida))
