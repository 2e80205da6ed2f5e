#!/usr/bin/env bash
# The whole road of the importer on the embedded default: a demo SQLite database, the three
# reference servers on loopback, and lumo-host loading the module with a demo session, which
# logs in and shows the company's tree. A few attachments named after demo employees wait in
# var/anexos/ for a bulk load. Without a display it runs under Xvfb and leaves a screenshot in
# var/screenshots/. Arguments go to lumo-host.
#
# `scripts/run.sh --servers` starts the same servers and demo files without the host, prints
# their addresses and a kferrox-import command for the demo, and keeps them running until
# Ctrl+C or SIGTERM, then stops them.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
SERVERS_ONLY=0
if [ "${1:-}" = --servers ]; then
  SERVERS_ONLY=1
  shift
  if [ $# -gt 0 ]; then
    echo "usage: scripts/run.sh [--servers | LUMO-HOST OPTIONS...]" >&2
    exit 2
  fi
fi
scripts/install-deps.sh
scripts/build.sh
BIN=$ROOT/${BUILD_DIR:-build}/bin

export ZELNOR_HOME=${ZELNOR_HOME:-$ROOT/var/zelnor}
VAR=$ROOT/var
mkdir -p "$VAR/log" "$VAR/docstore" "$VAR/screenshots" "$ZELNOR_HOME"

pids=()
stop_servers() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap stop_servers EXIT

wait_port() { # port name
  for _ in $(seq 1 100); do
    if (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; then return 0; fi
    sleep 0.1
  done
  echo "run: $2 did not start on port $1; see $VAR/log/$2.log" >&2
  exit 1
}

DB=$VAR/kferrox-demo.db
if [ ! -f "$DB" ]; then
  "$BIN/kferrox-appserver" --db "$DB" --init-db --seed demo
fi
"$BIN/kferrox-appserver" --db "$DB" --port 8710 >"$VAR/log/appserver.log" 2>&1 & pids+=($!)
"$BIN/kferrox-appserver" --bridge --port 8711 --target-port 8710 >"$VAR/log/bridge.log" 2>&1 & pids+=($!)
"$BIN/kferrox-docstore" --data "$VAR/docstore" --port 8720 >"$VAR/log/docstore.log" 2>&1 & pids+=($!)
"$BIN/kferrox-translate" --data "$ROOT/servers/translate/definitions" --port 8730 >"$VAR/log/translate.log" 2>&1 & pids+=($!)
wait_port 8710 appserver; wait_port 8711 bridge; wait_port 8720 docstore; wait_port 8730 translate

# Attachments for a bulk load by program, named ID_TIPO_ANEXO after employees of company 1; the
# last one breaks the pattern, so the importer rejects it.
ANEXOS=$VAR/anexos
if [ ! -d "$ANEXOS" ]; then
  mkdir -p "$ANEXOS"
  mapfile -t empleados < <(sqlite3 "$DB" \
    "SELECT CAST(COD_EMPL AS INTEGER) FROM BI_EMPLE WHERE COD_EMPR = 1 ORDER BY COD_EMPL LIMIT 2")
  pdf() { printf '%%PDF-1.4\n%% %s\n1 0 obj << /Type /Catalog >> endobj\ntrailer << /Root 1 0 R >>\n%%%%EOF\n' "$1" >"$2"; }
  pdf "Contrato de trabajo ${empleados[0]}" "$ANEXOS/${empleados[0]}_3_contrato.pdf"
  pdf "Hoja de vida ${empleados[1]}" "$ANEXOS/${empleados[1]}_2_hoja_de_vida.pdf"
  pdf "Contrato sin tipo ${empleados[0]}" "$ANEXOS/${empleados[0]}_contrato.pdf"
fi

if [ $SERVERS_ONLY -eq 1 ]; then
  # The demo user's password for kferrox-import, which reads it from a file only.
  PASSWORD_FILE=$VAR/mgomez.password
  (umask 077 && printf 'Gomez.2024\n' >"$PASSWORD_FILE")
  cat <<EOF
run: the demo servers are running on loopback:
  application server   127.0.0.1:8710  (database $DB, log $VAR/log/appserver.log)
  bridge               127.0.0.1:8711  (log $VAR/log/bridge.log)
  document store       http://127.0.0.1:8720/MTOMServiceManager/SMTOMServiceManager.svc  (files in $VAR/docstore)
  translation service  http://127.0.0.1:8730/SKWsAesml.svc/soap
run: the demo attachments as MGOMEZ, checked and nothing stored (without --dry-run they are stored;
     one file is named so that it is rejected, so the command ends with exit code 1):
  $BIN/kferrox-import --appserver 127.0.0.1:8710 --user MGOMEZ --password-file $PASSWORD_FILE --empresa 1 --programa BIEMPDO --dry-run $ANEXOS
run: Ctrl+C or SIGTERM stops the servers.
EOF
  trap 'exit 0' INT TERM
  # Until a signal, or until a server ends on its own (then the others are stopped too).
  status=0
  wait -n "${pids[@]}" || status=$?
  echo "run: a server ended (exit $status); stopping the others. See $VAR/log/." >&2
  exit 1
fi

echo "run: demo attachments in $ANEXOS: right-click \"Documentos del empleado\", choose" \
  "\"Adicionar Carga/Programa\", then \"Vincular Anexos\" (or drag the files onto the load) and \"Cargar Anexos\"."

HOST_ARGS=(--session "$ROOT/lumo/demo-session.ini" --marker "menu")
if [ -n "${DISPLAY:-}" ]; then
  "$BIN/lumo-host" "${HOST_ARGS[@]}" "$@"
else
  echo "run: no display; running under Xvfb, screenshot in $VAR/screenshots/lumo-host.png"
  xvfb-run -a -s "-screen 0 1280x800x24" "$BIN/lumo-host" "${HOST_ARGS[@]}" \
    --screenshot "$VAR/screenshots/lumo-host.png" --quit-after 4000 "$@"
fi
