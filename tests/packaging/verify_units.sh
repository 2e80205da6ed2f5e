#!/bin/sh
# The service units pass systemd-analyze verify (with the build's binaries in ExecStart), keep
# their hardening, and a broken unit is caught (so the check itself works).
set -u
units=$1
if ! command -v systemd-analyze >/dev/null 2>&1; then
    echo "SKIP: systemd-analyze is missing (Debian package systemd; scripts/install-deps.sh installs it)"
    exit 77
fi
fail=0
for unit in kferrox-appserver kferrox-bridge kferrox-docstore kferrox-translate; do
    file=$units/$unit.service
    [ -f "$file" ] || { echo "FAIL: $file was not generated"; fail=1; continue; }
    out=$(systemd-analyze verify "$file" 2>&1)
    if [ $? -ne 0 ] || [ -n "$out" ]; then
        echo "FAIL: $unit: $out"
        fail=1
    fi
    for setting in 'User=kferrox' 'ProtectSystem=strict' 'NoNewPrivileges=yes' 'ProtectHome=yes' \
                   'CapabilityBoundingSet=$' 'PrivateTmp=yes'; do
        grep -q "^$setting" "$file" || { echo "FAIL: $unit lacks $setting"; fail=1; }
    done
done
for unit in kferrox-appserver kferrox-docstore; do
    grep -q '^StateDirectory=' "$units/$unit.service" || { echo "FAIL: $unit has no StateDirectory="; fail=1; }
done

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
sed -e 's|^ExecStart=.*|ExecStart=/nonexistent/kferrox-appserver|' "$units/kferrox-appserver.service" \
    >"$tmp/kferrox-broken.service"
if [ -z "$(systemd-analyze verify "$tmp/kferrox-broken.service" 2>&1)" ]; then
    echo "FAIL: systemd-analyze verify did not notice a missing program"
    fail=1
fi
[ $fail -eq 0 ] && echo "units verified"
exit $fail
