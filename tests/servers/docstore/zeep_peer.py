"""A generic SOAP client (zeep) reads the store's WSDL, uploads with the DATA header blocks
and reads the outcome. Exits 77 (skipped) when python's zeep is not installed."""

import os
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from server_process import start_on_free_port  # noqa: E402

try:
    import zeep
except ImportError:
    print("SKIPPED: python3-zeep is not installed; the peer test needs it")
    sys.exit(77)


def main(server_binary):
    with tempfile.TemporaryDirectory() as data:
        server, port = start_on_free_port([server_binary, "--data", data])
        try:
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
