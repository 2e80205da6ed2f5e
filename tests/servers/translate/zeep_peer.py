"""A SOAP client nobody here wrote (zeep) reads the translation service's WSDL and calls it.

Usage: zeep_peer.py SERVER_BINARY DATA_DIR
Exits 77 (skipped) when zeep is not installed.
"""
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from server_process import start_on_free_port  # noqa: E402

try:
    import zeep
    from zeep import xsd
except ImportError:
    print("SKIPPED: python3-zeep is not installed")
    sys.exit(77)

ARRAYS = "{http://schemas.microsoft.com/2003/10/Serialization/Arrays}ArrayOfanyType"


def check(condition, what):
    if not condition:
        raise SystemExit("FAILED: " + what)


def main():
    binary, data = sys.argv[1], sys.argv[2]
    process, port = start_on_free_port([binary, "--data", data])
    try:
        client = zeep.Client(f"http://127.0.0.1:{port}/SKWsAesml.svc?singleWsdl")

        answer = client.service.GetEspecificactionByLenguage(LangId="2", ProgramId="KFerrox")
        check(answer.ExitCode == 0, "the English definition of KFerrox exists")
        check('"texto"' in answer.Especification, "the definition is the JSON text")

        answer = client.service.GetEspecificactionByLenguage(LangId="99", ProgramId="KFerrox")
        check(answer.ExitCode == 1 and answer.Especification is None, "an unknown language has no definition")

        array = client.get_type(ARRAYS)
        request = array(anyType=[xsd.AnyObject(xsd.Int(), 2),
                                 xsd.AnyObject(xsd.String(), "Cancelar"),
                                 xsd.AnyObject(xsd.String(), "Sin traducción")])
        answer = client.service.Translate(pDataIN=request)
        check(answer.TranslateResult == 0, "Translate succeeds")
        check(list(answer.pDataOUT.anyType) == ["Cancel", "Sin traducción"], "texts translated in order")

        answer = client.service.Diccionario(pDataIN=array(anyType=[xsd.AnyObject(xsd.String(), "abc")]))
        check(answer.DiccionarioResult == 1 and answer.pStError, "a bad language is refused with a reason")

        answer = client.service.TranslateByAPI(Text="Guardar LOG", Source="es", Target="2")
        check(answer.ExitCode == 0 and answer.Especification == "Save log", "TranslateByAPI uses the dictionary")
        print("zeep peer: all calls answered as described")
    finally:
        process.terminate()
        try:
            process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


if __name__ == "__main__":
    main()
