#!/usr/bin/env bash
# `cmake --install` of a build into a fresh prefix: both programs, the desktop entry (valid, offered for
# application/dicom, starting the installed program), the menu icon in every size a desktop asks for, the
# AppStream metainfo (valid, naming the entry and the project's version) and both manual pages land where a
# desktop, a software centre and man look for them.
set -euo pipefail
# Checks read all their input (grep without -q): under pipefail, a writer cut off by an early exit would fail them.
build=$1
version=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null
entry="$prefix/share/applications/kestrin.desktop"
metainfo="$prefix/share/metainfo/org.kestrin.Kestrin.metainfo.xml"
test -x "$prefix/bin/kestrin"
test -x "$prefix/bin/kestrin-batch"
for size in 16 22 24 32 48 64 128 256; do
    icon="$prefix/share/icons/hicolor/${size}x${size}/apps/kestrin.png"
    identify -format '%wx%h\n' "$icon" | grep -x "${size}x${size}" >/dev/null || { echo "FAIL: $icon" >&2; exit 1; }
done
test -f "$entry"
grep -qx 'MimeType=application/dicom;' "$entry"
grep -qx 'Exec=kestrin %F' "$entry"
grep -qx 'Icon=kestrin' "$entry"
desktop-file-validate "$entry"
appstreamcli validate --no-net "$metainfo"
grep -q '<launchable type="desktop-id">kestrin.desktop</launchable>' "$metainfo"
grep -q "<release version=\"$version\"" "$metainfo"
for page in kestrin kestrin-batch; do
    zcat "$prefix/share/man/man1/$page.1.gz" | grep "^\.TH .* \"Kestrin $version\"" >/dev/null
done
"$prefix/bin/kestrin" --version | grep "^Kestrin $version\( \|$\)" >/dev/null
echo "installed and valid"
