"""A generic SOAP client (zeep) reads the store's WSDL, uploads with the DATA header blocks
and reads the outcome. Exits 77 (skipped) when python's zeep is not installed."""

import os
import socket
import subprocess
import sys
import tempfile
import time

try:
    import zeep
except ImportError:
    print("SKIPPED: python3-zeep is not installed; the peer test needs it")
    sys.exit(77)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for(port, timeout=10.0):
    deadline = time.time() + timeout
    while time.time() < deadline:
        try:
            socket.create_connection(("127.0.0.1", port), 0.2).close()
            return True
        except OSError:
            time.sleep(0.05)
    return False


def main(server_binary):
    port = free_port()
    with tempfile.TemporaryDirectory() as data:
        server = subprocess.Popen([server_binary, "--data", data, "--port", str(port)],
                                  stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        try:
            if not wait_for(port):
                print("the server did not start:", server.stdout.read().decode())
                return 1
            url = "http://127.0.0.1:%d/MTOMServiceManager/SMTOMServiceManager.svc" % port
            client = zeep.Client(url + "?singleWsdl")
            online = client.service.IsServiceOnline()
            assert online.CODIGO_SALIDA == 0, online

            payload = bytes(range(256)) * 40
            headers = {"EMPRESA": 3, "TABLA": "BI_EMPDO", "PROGRAMA": "FERROX", "LLAVE": "",
                       "FILE": "cédula.pdf", "TIPO": 7, "GUID": ""}
            stored = client.service.LoadFileOnNativeStorageVarenta(P_ObjectFileSOAP=payload,
                                                                   _soapheaders=headers)
            assert stored.CODIGO_SALIDA == 0, stored
            guid = stored.DESCRIPCION_SALIDA
            path = os.path.join(data, "files", guid, "1")
            with open(path, "rb") as f:
                assert f.read() == payload, "stored bytes differ"

            listed = client.service.ViewListOfAttachments(_soapheaders={"EMPRESA": 3, "GUID": guid})
            assert listed.CODIGO_SALIDA == 0 and "cédula.pdf" in listed.DESCRIPCION_SALIDA, listed

            bad_guid = client.service.LoadFileOnNativeStorageVarenta(
                P_ObjectFileSOAP=payload, _soapheaders=dict(headers, GUID="no-es-un-guid"))
            assert bad_guid.CODIGO_SALIDA == 2, bad_guid
            print("zeep uploaded", len(payload), "bytes as", guid)
            return 0
        finally:
            server.terminate()
            server.wait(10)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
