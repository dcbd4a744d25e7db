#!/usr/bin/env bash
# check_manual.sh PROGRAM PAGE: the manual page renders without warnings and names every option
# (--name), command (a lower-case word of the usage lines) and review scene that `PROGRAM --help`
# names, each as a word of its own.
set -euo pipefail
program=$1
page=$2

warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
if [ -n "$warnings" ]; then
    echo "$page: warnings from man:" >&2
    echo "$warnings" >&2
    exit 1
fi

usage=$(env -u DISPLAY -u WAYLAND_DISPLAY "$program" --help)
name=$(basename "$program")
# The usage lines: "usage: PROGRAM ..." and the lines that repeat the program name below it.
synopsis=$(printf '%s\n' "$usage" | sed -n -E "s/^(usage:)? *[^ ]*$name( |$)//p")
options=$(printf '%s\n' "$usage" | grep -oE -- '--[a-z][a-z-]*' | sort -u)
commands=$(printf '%s\n' "$synopsis" | tr ' []|' '\n' | grep -E '^[a-z][a-z-]*$' | sort -u || true)
scenes=$(printf '%s\n' "$usage" | sed -n 's/.*start in a review scene: //p' | tr ',' '\n' | tr -d ' ')
words=$(printf '%s\n' $options $commands $scenes | sort -u)
if [ -z "$words" ]; then
    echo "$program --help names no option or command" >&2
    exit 1
fi

# The page's text without roff escapes for minus signs and fonts.
text=$(sed -e 's/\\-/-/g' -e 's/\\f[BIRP]//g' "$page")
missing=0
for word in $words; do
    escaped=$(printf '%s' "$word" | sed 's/[.]/\\./g')
    # A here-string, not a pipe: grep -q stops at the first match, and under pipefail the writer's
    # broken pipe would count as "not found".
    if ! grep -qE -- "(^|[^A-Za-z0-9_-])$escaped([^A-Za-z0-9_-]|\$)" <<<"$text"; then
        echo "$page does not name '$word', which '$name --help' names" >&2
        missing=1
    fi
done
exit $missing
