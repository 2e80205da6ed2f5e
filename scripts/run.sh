#!/usr/bin/env bash
# The importer on the embedded default: a demo SQLite database, the three reference servers on
# loopback, and lumo-host loading the module with a demo session. Without a display it runs
# under Xvfb and leaves a screenshot in var/screenshots/.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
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

HOST_ARGS=(--session "$ROOT/lumo/demo-session.ini" --marker "menu")
if [ -n "${DISPLAY:-}" ]; then
  "$BIN/lumo-host" "${HOST_ARGS[@]}" "$@"
else
  echo "run: no display; running under Xvfb, screenshot in $VAR/screenshots/lumo-host.png"
  xvfb-run -a -s "-screen 0 1280x800x24" "$BIN/lumo-host" "${HOST_ARGS[@]}" \
    --screenshot "$VAR/screenshots/lumo-host.png" --quit-after 4000 "$@"
fi
