#!/usr/bin/env bash
# The manual pages as man shows them: rendered without a warning from man or groff, and naming every option
# that the program's own --help lists.
# Usage: manpages.sh MAN_FOLDER KESTRIN_BINARY KESTRIN_BATCH_BINARY
set -euo pipefail
folder=$1
declare -A programs=([kestrin]=$2 [kestrin-batch]=$3)
status=0
for page in "${!programs[@]}"; do
    text=$(mktemp)
    warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l "$folder/$page.1" 2>&1 >"$text")
    if [ -n "$warnings" ]; then
        echo "FAIL: $page.1 renders with warnings:" >&2
        echo "$warnings" >&2
        status=1
    fi
    for option in $("${programs[$page]}" --help | grep -oE '^ +(-[a-zA-Z], )?--[a-z-]+' | grep -oE -- '-?-[a-z-]+'); do
        if ! grep -qE -- "(^|[^a-z-])$option([^a-z-]|$)" "$text"; then
            echo "FAIL: $page.1 does not name $option" >&2
            status=1
        fi
    done
    rm -f "$text"
done
exit $status
