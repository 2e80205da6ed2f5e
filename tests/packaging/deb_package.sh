#!/bin/sh
# Builds the Debian package from the build tree as it is (no rebuild), lists its contents and
# runs the application server from the unpacked package.
set -u
build=$1
for tool in cpack dpkg-deb; do
    if ! command -v $tool >/dev/null 2>&1; then
        echo "SKIP: $tool is missing (scripts/install-deps.sh installs it)"
        exit 77
    fi
done
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
if ! (cd "$build" && cpack -G DEB -B "$tmp/out" >"$tmp/cpack.log" 2>&1); then
    cat "$tmp/cpack.log"
    echo "FAIL: cpack -G DEB failed"
    exit 1
fi
deb=$(ls "$tmp"/out/kferrox_*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || { cat "$tmp/cpack.log"; echo "FAIL: no package written"; exit 1; }
dpkg-deb -c "$deb" >"$tmp/contents"
cat "$tmp/contents"

fail=0
for path in ./usr/lib/kferrox/kferrox-appserver ./usr/lib/kferrox/kferrox-docstore \
            ./usr/lib/kferrox/kferrox-translate ./usr/lib/kferrox/kferrox-docstore-client \
            ./usr/lib/kferrox/lumo-host ./usr/lib/kferrox/kferrox-transfer-window \
            ./usr/lib/kferrox/libkferrox.so ./usr/lib/kferrox/libLumoParams.so ./usr/lib/kferrox/libLumoError.so \
            ./usr/lib/kferrox/translate-definitions/ \
            ./usr/bin/kferrox-appserver ./usr/bin/lumo-host \
            ./usr/lib/systemd/system/kferrox-appserver.service ./usr/lib/systemd/system/kferrox-bridge.service \
            ./usr/lib/systemd/system/kferrox-docstore.service ./usr/lib/systemd/system/kferrox-translate.service \
            ./usr/lib/sysusers.d/kferrox.conf \
            ./usr/share/kferrox/schema/tables.sql ./usr/share/kferrox/schema/postgresql.sql \
            ./usr/share/doc/kferrox/operations.md; do
    grep -q " $path\( \|$\)" "$tmp/contents" || { echo "FAIL: the package lacks $path"; fail=1; }
done
grep -q ' ./usr/bin/kferrox-appserver -> ../lib/kferrox/kferrox-appserver$' "$tmp/contents" ||
    { echo "FAIL: /usr/bin/kferrox-appserver does not link to the program"; fail=1; }
if grep -q -e '_test' -e 'bench' -e 'CMakeFiles' "$tmp/contents"; then
    echo "FAIL: tests or build files in the package"
    fail=1
fi
if grep -q '^ExecStart=/usr/bin/kferrox-appserver ' "$build/packaging/systemd/kferrox-appserver.service"; then :; else
    echo "FAIL: the packaged unit does not start /usr/bin/kferrox-appserver"
    fail=1
fi

depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for dep in libqt6core6 libqt6sql6-sqlite libcurl4; do
    echo "$depends" | grep -q "$dep" || { echo "FAIL: Depends lacks $dep"; fail=1; }
done
dpkg-deb -e "$deb" "$tmp/control"
[ -x "$tmp/control/postinst" ] || { echo "FAIL: no postinst"; fail=1; }

dpkg-deb -x "$deb" "$tmp/root"
version=$("$tmp/root/usr/bin/kferrox-appserver" --version)
echo "$version"
[ "$version" = "kferrox-appserver $(dpkg-deb -f "$deb" Version)" ] ||
    { echo "FAIL: the unpacked kferrox-appserver answered \"$version\""; fail=1; }
[ $fail -eq 0 ] && echo "package checked: $(basename "$deb")"
exit $fail
