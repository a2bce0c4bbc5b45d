#!/usr/bin/env bash
# `cmake --install` of a build into a fresh prefix: the program, its desktop entry (valid, offered for
# application/dicom, starting the installed program) and its menu icon land where a desktop looks for them.
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null
entry="$prefix/share/applications/kestrin.desktop"
test -x "$prefix/bin/kestrin"
test -f "$prefix/share/icons/hicolor/48x48/apps/kestrin.png"
test -f "$entry"
grep -qx 'MimeType=application/dicom;' "$entry"
grep -qx 'Exec=kestrin %F' "$entry"
grep -qx 'Icon=kestrin' "$entry"
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$entry"
fi
"$prefix/bin/kestrin" --version | grep -q '^Kestrin '
echo "installed and valid"
