#!/usr/bin/env bash
# The demo: a person's session on a fresh prefix (ZEL_PREFIX is set by ./zel demo).
# Usage: demo.sh BIN_DIR
set -euo pipefail
BIN="$1"
step() { printf '\n### %s\n' "$*"; }

step "The logger: two processes write into one ring of log files"
"$BIN/zel-log" config set Options 20            # module, process and thread fields
"$BIN/zel-log" config set Severity 1            # every record, from Normal up
"$BIN/zel-log" emit --severity 1 --message "first process: routine step" --count 3 &
"$BIN/zel-log" emit --severity 4 --message "second process: something failed" --count 3 &
wait
"$BIN/zel-log" emit --severity 5 --message "both processes done"
echo "log.ini: Severity=$("$BIN/zel-log" config get Severity) Options=$("$BIN/zel-log" config get Options)"
step "zel-log show"
"$BIN/zel-log" show
