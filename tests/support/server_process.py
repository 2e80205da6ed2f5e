"""Starting a server of ours from a Python test: with "--port 0", so that the system gives it a
free port, which its start-up line names ("..., escuchando en http://127.0.0.1:41873"). A port
probed free and handed over later may be taken by another test's server in between."""

import re
import select
import subprocess
import time

ANNOUNCED = re.compile(rb"escuchando en [a-z]+://[^\s]*:(\d+)")


def start_on_free_port(arguments, timeout=15.0):
    """Starts `arguments` with "--port 0" added; gives the process and the port it announced.
    Raises SystemExit with the server's output when it ends or says nothing in time."""
    process = subprocess.Popen(list(arguments) + ["--port", "0"],
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    output = b""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        ready, _, _ = select.select([process.stdout], [], [], max(0.0, deadline - time.monotonic()))
        if not ready:
            break
        line = process.stdout.readline()
        if not line:  # the server ended
            process.wait()
            raise SystemExit("the server ended early:\n" + output.decode(errors="replace"))
        output += line
        match = ANNOUNCED.search(line)
        if match:
            return process, int(match.group(1))
    process.kill()
    process.wait()
    raise SystemExit("the server named no port in time:\n" + output.decode(errors="replace"))
