#!/usr/bin/env bash
# Makes the Debian package of a build and tries it as a user would: installs it with apt-get, runs the
# installed kestrin-batch on a generated DICOM file and the installed kestrin in a window under Xvfb, finds
# the manual pages with man, and removes the package again. Needs root (apt-get).
# Usage: test-package.sh BUILD_FOLDER
set -euo pipefail
# Checks read all their input (grep without -q): under pipefail, a writer cut off by an early exit would fail them.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "$1" && pwd)
work=$(mktemp -d)
apt=(apt-get -o DPkg::Lock::Timeout=600 -y -qq)
installed=no

finish() {
    if [ "$installed" = yes ]; then
        DEBIAN_FRONTEND=noninteractive "${apt[@]}" purge kestrin >/dev/null || true
    fi
    rm -rf "$work"
}
trap finish EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

if dpkg-query -W -f='${Status}' kestrin 2>/dev/null | grep "install ok installed" >/dev/null; then
    fail "a kestrin package is installed already; remove it first"
fi

echo "== cpack -G DEB"
(cd "$build" && cpack -G DEB -B "$work/package" >/dev/null)
packages=("$work"/package/kestrin_*.deb)
[ ${#packages[@]} -eq 1 ] || fail "expected one package, found: ${packages[*]}"
deb=${packages[0]}
version=$(dpkg-deb -f "$deb" Version)
expected=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ "$(basename "$deb")" = "kestrin_${expected}_$(dpkg --print-architecture).deb" ] || fail "package named $(basename "$deb")"
[ "$version" = "$expected" ] || fail "package version $version, project version $expected"
dpkg-deb -f "$deb" Depends | grep libdcmtk >/dev/null || fail "no dependency on DCMTK: $(dpkg-deb -f "$deb" Depends)"

echo "== apt-get install $(basename "$deb")"
cp "$deb" "$work/"
(cd "$work" && DEBIAN_FRONTEND=noninteractive "${apt[@]}" install "./$(basename "$deb")" >/dev/null)
installed=yes
[ "$(command -v kestrin)" = /usr/bin/kestrin ] || fail "kestrin is not /usr/bin/kestrin"
[ "$(command -v kestrin-batch)" = /usr/bin/kestrin-batch ] || fail "kestrin-batch is not /usr/bin/kestrin-batch"
QT_QPA_PLATFORM=offscreen kestrin --version | grep "^Kestrin $version\( \|$\)" >/dev/null || fail "kestrin --version"
for page in kestrin kestrin-batch; do
    [ "$(man -w "$page")" = "/usr/share/man/man1/$page.1.gz" ] || fail "man -w $page"
done

echo "== the installed kestrin-batch on a generated file"
mkdir -p "$work/study"
cat >"$work/study/im1.txt" <<'DUMP'
(0002,0001) OB 00\01
(0002,0002) UI =SecondaryCaptureImageStorage
(0002,0003) UI [1.2.826.0.1.3680043.2.1143.107.1]
(0002,0010) UI =LittleEndianExplicit
(0008,0016) UI =SecondaryCaptureImageStorage
(0008,0018) UI [1.2.826.0.1.3680043.2.1143.107.1]
(0010,0010) PN [Doe^John]
(0010,0020) LO [P-0001]
DUMP
dump2dcm "$work/study/im1.txt" "$work/study/im1.dcm"
rm "$work/study/im1.txt"
(cd "$work" && kestrin-batch --set "(0010,0010)=Anonymous" study >"$work/batch.out" 2>"$work/batch.err") ||
    fail "kestrin-batch exited $?: $(cat "$work/batch.out" "$work/batch.err")"
grep -qP "^written\tstudy/im1.dcm\t.*/study/mod/im1.dcm$" "$work/batch.out" || fail "kestrin-batch: $(cat "$work/batch.out")"
dcmdump "$work/study/mod/im1.dcm" | grep "(0010,0010) PN \[Anonymous\]" >/dev/null || fail "the copy does not hold the edit"
dcmdump "$work/study/im1.dcm" | grep "(0010,0010) PN \[Doe^John\]" >/dev/null || fail "the source changed"

echo "== the installed kestrin in a window"
XDG_CONFIG_HOME="$work/config" bash "$root/tests/smoke_window.sh" /usr/bin/kestrin "$work/window"

echo "== apt-get purge kestrin"
DEBIAN_FRONTEND=noninteractive "${apt[@]}" purge kestrin >/dev/null
installed=no
for file in /usr/bin/kestrin /usr/bin/kestrin-batch /usr/share/applications/kestrin.desktop \
    /usr/share/man/man1/kestrin.1.gz /usr/share/metainfo/org.kestrin.Kestrin.metainfo.xml; do
    [ ! -e "$file" ] || fail "$file is left after the package was removed"
done
echo "package $(basename "$deb") installed, used and removed"
