#!/usr/bin/env bash
# Installs every Debian 12 package the project needs to build, test and run. Idempotent.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config clang-format clang libclang-rt-14-dev
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libqt6sql6-psql libgl-dev qt6-translations-l10n
  libcurl4-openssl-dev libssl-dev libpq-dev libcpp-httplib-dev libsqlite3-dev sqlite3
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-liberation fonts-dejavu-core
  postgresql libpq-dev python3 python3-zeep python3-aiosmtpd
  xvfb xauth x11-utils imagemagick curl openssl
  poppler-utils
  systemd dpkg-dev file
  # The S3 back end's engines for tests and demos (scripts/ceph-dev.sh): monitor, OSD, gateway
  # and their tools; no manager, which S3 does not need. HAProxy in front of several servers.
  ceph-mon ceph-osd radosgw ceph-common uuid-runtime iproute2
  haproxy
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
