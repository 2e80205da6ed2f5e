#!/bin/sh
# Builds the Debian package from the build tree as it is (no rebuild), lists its contents and
# runs its programs from the package unpacked into a throwaway root: every command the README's
# table names answers --version there, and every library the module and the host load at run
# time (the names the sources hand to HostLibraryPath and SupportLibraryPath) is beside them.
set -u
build=$1
source=$2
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
for path in ./usr/lib/kferrox/translate-definitions/ \
            ./usr/lib/systemd/system/kferrox-appserver.service ./usr/lib/systemd/system/kferrox-bridge.service \
            ./usr/lib/systemd/system/kferrox-docstore.service ./usr/lib/systemd/system/kferrox-translate.service \
            ./usr/lib/sysusers.d/kferrox.conf \
            ./usr/share/kferrox/schema/tables.sql ./usr/share/kferrox/schema/postgresql.sql \
            ./usr/share/doc/kferrox/operations.md; do
    grep -q " $path\( \|$\)" "$tmp/contents" || { echo "FAIL: the package lacks $path"; fail=1; }
done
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
app=$tmp/root/usr/lib/kferrox
version=$(dpkg-deb -f "$deb" Version)

# The commands: the first word of each command cell of the README's table of programs (rows
# such as "any server `--tls-cert ...`" name none).
sed -n '/^| Command | What it is |$/,/^$/p' "$source/README.md" | sed -n 's/^| `\([a-z][a-z0-9-]*\)[ `].*/\1/p' |
    sort -u >"$tmp/programs"
[ -s "$tmp/programs" ] || { echo "FAIL: no program found in the table of $source/README.md"; fail=1; }
while read -r program; do
    if [ ! -x "$app/$program" ]; then
        echo "FAIL: the package lacks $program (/usr/lib/kferrox/$program), named in the README"
        fail=1
        continue
    fi
    [ "$(readlink "$tmp/root/usr/bin/$program")" = "../lib/kferrox/$program" ] ||
        { echo "FAIL: /usr/bin/$program does not link to the program"; fail=1; }
    answer=$("$tmp/root/usr/bin/$program" --version 2>&1)
    status=$?
    if [ $status -ne 0 ] || [ "$answer" != "$program $version" ]; then
        echo "FAIL: the unpacked $program --version exited $status and answered \"$answer\""
        fail=1
    else
        echo "$answer"
    fi
done <"$tmp/programs"

# The libraries: the module lumo-host loads by default and those named by the sources.
{
    echo kferrox
    grep -rhoE --include='*.cpp' --include='*.h' --exclude-dir='build*' --exclude-dir=tests --exclude-dir=bench \
        --exclude-dir=fuzz '(HostLibraryPath|SupportLibraryPath)\(u"[A-Za-z0-9_]+"' "$source" | sed 's/.*(u"\(.*\)"/\1/'
} | sort -u >"$tmp/libraries"
[ "$(wc -l <"$tmp/libraries")" -gt 1 ] || { echo "FAIL: no library loaded at run time found in $source"; fail=1; }
while read -r library; do
    if [ -f "$app/lib$library.so" ]; then
        echo "lib$library.so"
    else
        echo "FAIL: the package lacks lib$library.so (/usr/lib/kferrox), which is loaded at run time"
        fail=1
    fi
done <"$tmp/libraries"

[ $fail -eq 0 ] && echo "package checked: $(basename "$deb")"
exit $fail
