#!/bin/sh
# Writes a help2man include file with the --help text of each pipetask command, so that the
# man page shows the options of run, check and il, not only the top-level ones.
# Usage: manpage-sections.sh PIPETASK OUTPUT
set -eu
exe=$1
out=$2
{
    for cmd in run check il; do
        printf '[COMMAND %s]\n.nf\n' "$(echo "$cmd" | tr a-z A-Z)"
        "$exe" "$cmd" --help | sed -e 's/\\/\\e/g' -e "s/^[.']/\\\\\\&&/"
        printf '.fi\n\n'
    done
} > "$out"
