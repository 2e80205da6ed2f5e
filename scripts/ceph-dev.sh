#!/usr/bin/env bash
# A one-machine Ceph cluster with its S3 gateway, for tests and demos, from Debian's packages:
# one monitor and one OSD on loopback, radosgw's beast front end on 127.0.0.1, single-copy
# pools and one S3 user, all under DIR (configuration, keyrings, data, logs, pid files).
#
#   scripts/ceph-dev.sh start DIR [--durable] [--port N]
#   scripts/ceph-dev.sh stop DIR
#   scripts/ceph-dev.sh status DIR
#
# start: creates the cluster when DIR holds none, else starts the one in DIR again; waits until
#   the gateway answers a signed S3 request, then prints DIR/gateway.env (S3_ENDPOINT,
#   S3_ACCESS_KEY, S3_CREDENTIALS) and writes the user's keys to DIR/credentials (mode 0600).
#   The OSD keeps its objects in memory (memstore: quick, lost when it stops) unless --durable
#   is given at creation: then BlueStore over a sparse file under DIR, kept across stop/start.
#   --port N puts the gateway on port N; without it a free port is taken.
# stop: stops radosgw, the OSD, the manager (if any) and the monitor, in that order, and waits
#   for each. Nothing to stop is not an error.
# status: which daemons of DIR run; exit code 0 when all do, 3 when none does, 1 otherwise.
set -euo pipefail
umask 077 # keys, the user's secret and the data stay the owner's

usage() {
  echo "uso: scripts/ceph-dev.sh start|stop|status DIR [--durable] [--port N]" >&2
  exit 2
}

fail() {
  echo "ceph-dev: $*" >&2
  exit 1
}

[ $# -ge 2 ] || usage
ACTION=$1
DIR_ARG=$2
shift 2
DURABLE=0
PORT_ARG=""
while [ $# -gt 0 ]; do
  case $1 in
    --durable) DURABLE=1 ;;
    --port)
      [ $# -ge 2 ] || usage
      PORT_ARG=$2
      shift
      ;;
    *) usage ;;
  esac
  shift
done
case $ACTION in start | stop | status) ;; *) usage ;; esac
if [ -n "$PORT_ARG" ]; then
  [[ $PORT_ARG =~ ^[0-9]+$ ]] && [ "$PORT_ARG" -ge 1 ] && [ "$PORT_ARG" -le 65535 ] ||
    fail "--port necesita un número de puerto entre 1 y 65535, no \"$PORT_ARG\""
fi

# The daemons are told DIR by their configuration's path, which is also how stop and status
# recognise them among all processes: an absolute path without spaces or commas (ceph.conf
# values and its option lists do not quote).
if [ "$ACTION" = start ]; then mkdir -p "$DIR_ARG" || fail "no se puede crear la carpeta $DIR_ARG"; fi
[ -d "$DIR_ARG" ] || fail "la carpeta $DIR_ARG no existe"
DIR=$(cd "$DIR_ARG" && pwd -P)
[[ $DIR =~ ^/[A-Za-z0-9._/+-]+$ ]] ||
  fail "la carpeta $DIR tiene caracteres que la configuración de Ceph no admite; use una ruta sin espacios, comas ni comillas"
CONF=$DIR/ceph.conf
RUN=$DIR/run
LOG=$DIR/log
STATE=$DIR/cluster.env # what the cluster was made with: ports, object store, the user's keys

for tool in ceph-mon ceph-osd radosgw radosgw-admin ceph ceph-authtool monmaptool curl uuidgen ss openssl; do
  command -v "$tool" >/dev/null ||
    fail "falta el programa $tool; instale los paquetes con scripts/install-deps.sh (ceph-mon ceph-osd radosgw ceph-common curl)"
done

ceph_cli() { timeout 30 ceph -c "$CONF" -n client.admin "$@"; }

# The pid of daemon NAME (mon.a, osd.0, mgr.x, client.rgw) of this DIR, when it runs.
daemon_pid() {
  local pidfile=$RUN/$1.pid pid
  [ -f "$pidfile" ] || return 1
  pid=$(cat "$pidfile" 2>/dev/null) || return 1
  [[ $pid =~ ^[0-9]+$ ]] && alive "$pid" || return 1
  # Guards against a reused pid: the process must be a daemon started on this DIR's config.
  tr '\0' ' ' 2>/dev/null <"/proc/$pid/cmdline" | grep -qF -- "-c $CONF " || return 1
  echo "$pid"
}

# A daemon that ended stays a zombie until whoever adopted it reaps it, which may take a while.
alive() { # pid
  local state
  state=$(sed -n 's/^State:[[:space:]]*\([A-Z]\).*/\1/p' 2>/dev/null <"/proc/$1/status") || return 1
  [ -n "$state" ] && [ "$state" != Z ] && [ "$state" != X ]
}

RGW_MAY_MOVE=0 # a new cluster's gateway on a port of its own choosing

DAEMONS_IN_STOP_ORDER=(client.rgw osd.0 mgr.x mon.a)

stop_daemon() { # name
  local pid
  pid=$(daemon_pid "$1") || return 0
  kill -TERM "$pid" 2>/dev/null || return 0
  for _ in $(seq 1 300); do
    alive "$pid" || return 0
    sleep 0.05
  done
  echo "ceph-dev: $1 (pid $pid) no se detuvo en 15 s; se termina con SIGKILL" >&2
  kill -KILL "$pid" 2>/dev/null || true
  for _ in $(seq 1 100); do
    alive "$pid" || return 0
    sleep 0.05
  done
}

stop_all() {
  for d in "${DAEMONS_IN_STOP_ORDER[@]}"; do stop_daemon "$d"; done
}

do_status() {
  local running=0 total=0 pid
  [ -f "$CONF" ] || { echo "ceph-dev: no hay clúster en $DIR"; return 3; }
  for d in mon.a osd.0 client.rgw; do
    total=$((total + 1))
    if pid=$(daemon_pid "$d"); then
      echo "$d: en marcha (pid $pid)"
      running=$((running + 1))
    else
      echo "$d: detenido"
    fi
  done
  if pid=$(daemon_pid mgr.x); then echo "mgr.x: en marcha (pid $pid)"; fi
  [ -f "$DIR/gateway.env" ] && [ "$running" -gt 0 ] && cat "$DIR/gateway.env"
  if [ "$running" -eq "$total" ]; then return 0; fi
  if [ "$running" -eq 0 ]; then return 3; fi
  return 1
}

# A port on 127.0.0.1 nobody listens on, below the ephemeral range and below the OSD's range.
free_port() {
  local p
  for _ in $(seq 1 200); do
    p=$((20000 + RANDOM % 8000))
    if [ -z "$(ss -Hltn "sport = :$p" 2>/dev/null)" ]; then
      echo "$p"
      return 0
    fi
  done
  fail "no se encontró un puerto libre en 127.0.0.1"
}

listening() { [ -n "$(ss -Hltn "src 127.0.0.1 and sport = :$1" 2>/dev/null)" ]; }

# Fails with the daemon's log when it is gone.
check_alive() { # name log
  if ! daemon_pid "$1" >/dev/null; then
    echo "ceph-dev: $1 no arrancó o terminó; últimas líneas de su registro $2:" >&2
    tail -n 15 "$2" >&2 2>/dev/null || true
    stop_all
    exit 1
  fi
}

write_conf() {
  local store_lines
  if [ "$OBJECTSTORE" = memstore ]; then
    store_lines="osd objectstore = memstore
memstore device bytes = 8589934592"
  else
    store_lines="osd objectstore = bluestore
bluestore block create = true
bluestore block size = 21474836480
bluestore fsck on mkfs = false
osd memory target = 1073741824"
  fi
  cat >"$CONF" <<EOF
# Written by scripts/ceph-dev.sh: a one-machine cluster for tests and demos.
[global]
fsid = $FSID
mon host = v2:127.0.0.1:$MON_PORT
mon initial members = a
public addr = 127.0.0.1
ms bind msgr1 = false
ms bind port min = 28000
ms bind port max = 32000
ms bind retry count = 2
ms bind retry delay = 1
auth cluster required = cephx
auth service required = cephx
auth client required = cephx
auth allow insecure global id reclaim = false
keyring = $DIR/keyring.\$name
run dir = $RUN
admin socket = $RUN/\$name.asok
pid file = $RUN/\$name.pid
log file = $LOG/\$name.log
log to stderr = false
err to stderr = true
crash dir = $DIR/crash
osd pool default size = 1
osd pool default min size = 1
osd pool default pg num = 8
osd pool default pgp num = 8
osd pool default pg autoscale mode = off
osd crush chooseleaf type = 0
mon allow pool size one = true
mon allow pool delete = true
mon warn on pool no redundancy = false

[mon]
mon data = $DIR/mon
paxos propose interval = 0.1
mon data avail warn = 2
mon data avail crit = 1

[osd]
osd data = $DIR/osd
$store_lines

[client.rgw]
rgw frontends = beast endpoint=127.0.0.1:$RGW_PORT
rgw data = $DIR/rgw
rgw enable lc threads = false
rgw enable usage log = false
EOF
}

write_gateway_files() {
  (umask 077 && printf '[default]\naws_access_key_id = %s\naws_secret_access_key = %s\n' \
    "$ACCESS_KEY" "$SECRET_KEY" >"$DIR/credentials.tmp" && mv "$DIR/credentials.tmp" "$DIR/credentials")
  chmod 0600 "$DIR/credentials"
  printf 'S3_ENDPOINT=http://127.0.0.1:%s\nS3_ACCESS_KEY=%s\nS3_CREDENTIALS=%s\n' \
    "$RGW_PORT" "$ACCESS_KEY" "$DIR/credentials" >"$DIR/gateway.env"
}

# A signed S3 list of the user's buckets, answered by radosgw for this cluster's user (another
# server that took the port would answer something else).
s3_answers() {
  local answer
  answer=$(curl -s --max-time 2 --aws-sigv4 "aws:amz:us-east-1:s3" \
    --user "$ACCESS_KEY:$SECRET_KEY" \
    -H "x-amz-content-sha256: e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855" \
    -w '\n%{http_code}' "http://127.0.0.1:$RGW_PORT/" 2>/dev/null) || return 1
  [ "${answer##*$'\n'}" = 200 ] && [[ $answer == *"<ListAllMyBucketsResult"* ]] &&
    [[ $answer == *"<ID>kferrox</ID>"* ]]
}

# The log of a daemon that ended says it could not take its port.
lost_port() { # log
  grep -qE "failed to bind|[Aa]ddress already in use" "$1" 2>/dev/null
}

# With "may-move", a monitor that could not take its port returns 1 (a new cluster picks another).
start_mon() {
  rm -f "$RUN/mon.a.pid"
  ceph-mon -c "$CONF" -i a || true
  await_pid mon.a "$LOG/mon.a.log"
  for _ in $(seq 1 200); do
    if ! daemon_pid mon.a >/dev/null && [ "${1:-}" = may-move ] && lost_port "$LOG/mon.a.log"; then
      return 1
    fi
    check_alive mon.a "$LOG/mon.a.log"
    listening "$MON_PORT" && return 0
    sleep 0.05
  done
  check_alive mon.a "$LOG/mon.a.log"
  echo "ceph-dev: el monitor no escucha en 127.0.0.1:$MON_PORT tras 10 s; vea $LOG/mon.a.log" >&2
  stop_all
  exit 1
}

# A daemon's pid file may come a moment after its command returned.
# One that could not take its port (its log says so) will not come.
await_pid() { # name log
  for _ in $(seq 1 100); do
    daemon_pid "$1" >/dev/null && return 0
    lost_port "$2" && return 0
    sleep 0.05
  done
}

start_osd() {
  rm -f "$RUN/osd.0.pid"
  ceph-osd -c "$CONF" -i 0 2>>"$LOG/osd.0.stderr" || true
  await_pid osd.0 "$LOG/osd.0.log"
}

start_rgw() {
  if listening "$RGW_PORT"; then
    [ "$RGW_MAY_MOVE" = 1 ] || { stop_all; fail "el puerto $RGW_PORT de 127.0.0.1 está ocupado por otro programa; elija otro con --port"; }
    move_rgw
  fi
  rm -f "$RUN/client.rgw.pid"
  radosgw -c "$CONF" -n client.rgw 2>>"$LOG/client.rgw.stderr" || true
  await_pid client.rgw "$LOG/client.rgw.log"
}

# A new cluster whose gateway lost its free port to another program takes another one.
move_rgw() {
  RGW_PORT=$(free_port)
  sed -i "s|^rgw frontends = .*|rgw frontends = beast endpoint=127.0.0.1:$RGW_PORT|" "$CONF"
  [ ! -f "$STATE" ] || sed -i "s|^RGW_PORT=.*|RGW_PORT=$RGW_PORT|" "$STATE"
  [ ! -f "$LOG/client.rgw.log" ] || mv "$LOG/client.rgw.log" "$LOG/client.rgw.log.old"
}

wait_gateway() {
  local limit=$1 waited=0 moves=0
  until s3_answers; do
    check_alive osd.0 "$LOG/osd.0.log"
    if ! daemon_pid client.rgw >/dev/null && [ "$RGW_MAY_MOVE" = 1 ] && [ $moves -lt 3 ] &&
      lost_port "$LOG/client.rgw.log"; then
      moves=$((moves + 1))
      move_rgw
      start_rgw
    fi
    check_alive client.rgw "$LOG/client.rgw.log"
    sleep 0.1
    waited=$((waited + 1))
    if [ "$waited" -ge $((limit * 10)) ]; then
      echo "ceph-dev: el gateway S3 no respondió en $limit s en http://127.0.0.1:$RGW_PORT; vea $LOG/client.rgw.log y $LOG/osd.0.log" >&2
      stop_all
      exit 1
    fi
  done
  check_alive client.rgw "$LOG/client.rgw.log"
}

# A misspelt or unavailable object store would silently become BlueStore: ask the OSD.
check_objectstore() {
  local running
  running=$(ceph_cli osd metadata 0 -f json 2>/dev/null | grep -o '"osd_objectstore": *"[a-z]*"' | grep -o '[a-z]*"$' | tr -d '"') || true
  if [ "$running" != "$OBJECTSTORE" ]; then
    echo "ceph-dev: el OSD usa el almacén \"${running:-desconocido}\", no \"$OBJECTSTORE\"; vea $LOG/osd.0.log" >&2
    stop_all
    exit 1
  fi
}

create_cluster() {
  FSID=$(uuidgen)
  OSD_UUID=$(uuidgen)
  MON_PORT=$(free_port)
  if [ -n "$PORT_ARG" ]; then RGW_PORT=$PORT_ARG; else RGW_PORT=$(free_port) RGW_MAY_MOVE=1; fi
  [ "$RGW_PORT" != "$MON_PORT" ] || MON_PORT=$(free_port)
  if [ "$DURABLE" = 1 ]; then OBJECTSTORE=bluestore; else OBJECTSTORE=memstore; fi
  ACCESS_KEY=$(openssl rand -hex 10 | tr 'a-f' 'A-F')
  SECRET_KEY=$(openssl rand -hex 20)
  mkdir -p "$RUN" "$LOG" "$DIR/mon" "$DIR/osd" "$DIR/rgw" "$DIR/crash"
  write_conf

  # Every key is made here and known to the monitor from its first start, so nothing waits on
  # "ceph auth add" round trips.
  local k=$DIR/keyring
  (
    umask 077
    ceph-authtool --create-keyring "$k.mon.a" --gen-key -n mon. --cap mon 'allow *' >/dev/null
    ceph-authtool --create-keyring "$k.client.admin" --gen-key -n client.admin \
      --cap mon 'allow *' --cap osd 'allow *' --cap mgr 'allow *' --cap mds 'allow *' >/dev/null
    ceph-authtool --create-keyring "$k.osd.0" --gen-key -n osd.0 \
      --cap mon 'allow profile osd' --cap mgr 'allow profile osd' --cap osd 'allow *' >/dev/null
    ceph-authtool --create-keyring "$k.client.rgw" --gen-key -n client.rgw \
      --cap mon 'allow rw' --cap osd 'allow rwx' --cap mgr 'allow rw' >/dev/null
    for other in client.admin osd.0 client.rgw; do
      ceph-authtool "$k.mon.a" --import-keyring "$k.$other" >/dev/null
    done
  ) || fail "no se pudieron crear las claves en $DIR"
  ceph-osd -c "$CONF" -i 0 --no-mon-config --mkfs --osd-uuid "$OSD_UUID" >"$LOG/mkfs.log" 2>&1 ||
    fail "ceph-osd --mkfs falló; vea $LOG/mkfs.log y $LOG/osd.0.log"
  # The monitor's port is in its map: one taken meanwhile by another program means a new map.
  local attempt
  for attempt in 1 2 3; do
    rm -rf "$DIR/mon" && mkdir -p "$DIR/mon"
    monmaptool --create --clobber --fsid "$FSID" --addv a "[v2:127.0.0.1:$MON_PORT]" "$DIR/monmap" >/dev/null ||
      fail "monmaptool no pudo crear el mapa de monitores"
    ceph-mon -c "$CONF" -i a --mkfs --monmap "$DIR/monmap" --keyring "$k.mon.a" \
      >>"$LOG/mkfs.log" 2>&1 || fail "ceph-mon --mkfs falló; vea $LOG/mkfs.log"
    start_mon may-move && break
    [ $attempt -lt 3 ] || { stop_all; fail "el monitor no pudo tomar un puerto libre; vea $LOG/mon.a.log"; }
    mv "$LOG/mon.a.log" "$LOG/mon.a.log.old"
    MON_PORT=$(free_port)
    write_conf
  done
  ceph_cli osd new "$OSD_UUID" 0 >/dev/null 2>>"$LOG/mkfs.log" ||
    { stop_all; fail "no se pudo registrar el OSD en el monitor; vea $LOG/mkfs.log y $LOG/mon.a.log"; }
  start_osd
  start_rgw
  # The user goes in while radosgw makes its pools; both wait for the OSD.
  timeout 60 radosgw-admin -c "$CONF" -n client.admin user create --uid=kferrox \
    --display-name="KFerrox" --access-key="$ACCESS_KEY" --secret-key="$SECRET_KEY" \
    >/dev/null 2>>"$LOG/mkfs.log" ||
    { check_alive osd.0 "$LOG/osd.0.log"; stop_all; fail "radosgw-admin user create falló; vea $LOG/mkfs.log"; }
  cat >"$STATE.tmp" <<EOF
OBJECTSTORE=$OBJECTSTORE
MON_PORT=$MON_PORT
RGW_PORT=$RGW_PORT
ACCESS_KEY=$ACCESS_KEY
SECRET_KEY=$SECRET_KEY
EOF
  chmod 0600 "$STATE.tmp"
  mv "$STATE.tmp" "$STATE"
}

restart_cluster() {
  # shellcheck disable=SC1090
  . "$STATE"
  if [ "$DURABLE" = 1 ] && [ "$OBJECTSTORE" != bluestore ]; then
    fail "el clúster de $DIR se creó en memoria (memstore); --durable solo vale al crearlo: borre $DIR o use otra carpeta"
  fi
  if [ "$OBJECTSTORE" = memstore ]; then
    fail "el clúster de $DIR guardaba los objetos en memoria (memstore) y se perdieron al detenerlo; borre $DIR y créelo de nuevo, o use --durable para uno que se conserve"
  fi
  if [ -n "$PORT_ARG" ] && [ "$PORT_ARG" != "$RGW_PORT" ]; then
    fail "el gateway de $DIR usa el puerto $RGW_PORT; arránquelo sin --port o con --port $RGW_PORT"
  fi
  listening "$MON_PORT" && fail "el puerto $MON_PORT del monitor de $DIR está ocupado por otro programa"
  listening "$RGW_PORT" && fail "el puerto $RGW_PORT del gateway de $DIR está ocupado por otro programa"
  start_mon
  start_osd
  start_rgw
}

do_start() {
  local begin=${EPOCHREALTIME/[.,]/} all=1 any=0
  if [ -f "$STATE" ]; then
    for d in mon.a osd.0 client.rgw; do
      if daemon_pid "$d" >/dev/null; then any=1; else all=0; fi
    done
    if [ $all = 1 ]; then
      # shellcheck disable=SC1090
      . "$STATE"
      s3_answers || fail "los procesos de $DIR están en marcha pero el gateway no responde; vea $LOG/client.rgw.log o pruebe stop y start"
      write_gateway_files
      cat "$DIR/gateway.env"
      return 0
    fi
    if [ $any = 1 ]; then
      fail "el clúster de $DIR está en marcha solo en parte (scripts/ceph-dev.sh status $DIR); deténgalo con stop y arránquelo de nuevo"
    fi
    restart_cluster
  elif [ -e "$CONF" ]; then
    fail "la creación del clúster en $DIR no terminó (vea $LOG); bórrela con stop y rm -rf $DIR y vuelva a empezar"
  elif [ -n "$(ls -A "$DIR")" ]; then
    fail "la carpeta $DIR no está vacía y no tiene un clúster de este script; use una carpeta vacía"
  else
    create_cluster
  fi
  wait_gateway 120
  check_objectstore
  write_gateway_files
  local ms=$(((${EPOCHREALTIME/[.,]/} - begin) / 1000))
  printf 'ceph-dev: listo en %d.%01d s (%s), registros en %s\n' $((ms / 1000)) $((ms % 1000 / 100)) "$OBJECTSTORE" "$LOG" >&2
  cat "$DIR/gateway.env"
}

case $ACTION in
  start) do_start ;;
  stop)
    [ -f "$CONF" ] || exit 0
    stop_all
    ;;
  status)
    rc=0
    do_status || rc=$?
    exit $rc
    ;;
esac
