#!/usr/bin/env bash
# The demo: a person's session on a fresh prefix (ZEL_PREFIX is set by ./zel demo).
# Usage: demo.sh BIN_DIR SAMPLE_MESSAGE
set -euo pipefail
BIN="$1"
SAMPLE="$2"
step() { printf '\n### %s\n' "$*"; }
work="$(mktemp -d /tmp/zel-demo-work-XXXXXX)"
server=""
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null
  "$BIN/zel-agent" status >/dev/null 2>&1 && "$BIN/zel-agent" stop >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT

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

step "A local report server, and the product's settings pointing at it"
"$BIN/zel-report-server" --port 0 --dir "$work/reports" >"$work/server.out" 2>"$work/server.err" &
server=$!
for _ in $(seq 100); do grep -q listening "$work/server.err" 2>/dev/null && break; sleep 0.05; done
url="$(sed -n 's/.*listening on \(http:[^,]*\),.*/\1/p' "$work/server.err")"
echo "report server: $url"
"$BIN/zel-settings" set GlobalSpamReportHost "$url"
"$BIN/zel-settings" set GlobalNotSpamReportHost "$url"
"$BIN/zel-settings" list

step "The sample message as the add-in sees it"
"$BIN/zel-mail" show "$SAMPLE"

step "Report it as spam, then as not spam, through the add-in's reporter"
"$BIN/zel-mail" report "$SAMPLE" --spam --send
"$BIN/zel-mail" report "$SAMPLE" --not-spam --send
sleep 0.2
echo "the report server received:"
cat "$work/server.out"
for f in "$work"/reports/*; do
  printf -- '--- %s (%s bytes)\n' "$(basename "$f")" "$(wc -c <"$f")"
  head -c 400 "$f" | cat -v
  echo
done

step "A long operation: 25 steps with the add-in's progress window"
"$BIN/zel-progress" --total 25 --step-ms 300 --title "Moving" >"$work/progress.out" &
progress=$!
progress_class=AA681397-AE36-4969-B643-2C4B20595238
for _ in $(seq 250); do grep -q '^step 3:' "$work/progress.out" 2>/dev/null && break; sleep 0.02; done
for _ in $(seq 50); do "$BIN/zel-desktop" windows | grep -q 'Moving:  3 / 25' && break; sleep 0.02; done
echo "the desktop at step 3:"
"$BIN/zel-desktop" windows | grep -A2 "$progress_class"
picture="$ZEL_PREFIX/progress-step3.png"
"$BIN/zel-desktop" snapshot "$picture" "$progress_class"
echo "a picture of the window at step 3: $picture"
wait "$progress"
echo "the operation: $(head -1 "$work/progress.out") ... $(tail -1 "$work/progress.out")"

step "The mail store: sample mail in the Inbox, new mail delivered into a spam folder below it"
"$BIN/zel-store" init
"$BIN/zel-store" import Inbox "$(dirname "$SAMPLE")/inbox.mbox"
"$BIN/zel-store" mkdir Inbox Junkwarden >/dev/null
echo "delivered message $("$BIN/zel-store" deliver Inbox/Junkwarden "$SAMPLE") into Inbox/Junkwarden"
step "zel-store folders"
"$BIN/zel-store" folders
step "zel-store list Inbox"
"$BIN/zel-store" list Inbox

step "zel-store ids Inbox: the Inbox's identity table, built by the add-in's folder object"
"$BIN/zel-store" ids Inbox
step "zel-store ids Inbox again: now loaded from the ids file the first run wrote"
"$BIN/zel-store" ids Inbox

step "The mail client on this store: Outlook Express started as a person starts it"
client_class="Outlook Express Browser Class"
"$BIN/zel-run" msimn >"$work/client.out" 2>&1 &
client=$!
"$BIN/zel-desktop" wait "$client_class" --timeout 20 >/dev/null
"$BIN/zel-desktop" windows | grep -A8 "$client_class"
step "The product's agent: it starts, then delivers new mail while the client runs"
"$BIN/zel-agent" start
printf 'From: Ana <ana@example.org>\r\nTo: me@example.org\r\nSubject: Lunch on Friday?\r\n\r\nAt noon, as usual.\r\n' >"$work/ham.eml"
printf 'From: Deals <deals@example.biz>\r\nTo: me@example.org\r\nSubject: You have won\r\nX-Spam-Flag: YES\r\n\r\nClaim it now.\r\n' >"$work/flagged.eml"
"$BIN/zel-agent" deliver "$work/ham.eml" "$work/flagged.eml"  # the flagged one is tagged, both to the Inbox
"$BIN/zel-agent" deliver "$SAMPLE" --spam --to-spam-folder      # straight into Inbox/Junkwarden
"$BIN/zel-agent" status
sleep 0.3  # the list has taken its rows
picture="$ZEL_PREFIX/client.png"
"$BIN/zel-desktop" snapshot "$picture" "$client_class"
echo "a picture of the client: $picture"
step "Alt+F4 closes the client"
"$BIN/zel-desktop" key "$client_class" alt+f4
status=0
wait "$client" || status=$?
echo "the client ended with exit code $status"
step "The agent stops"
"$BIN/zel-agent" stop
