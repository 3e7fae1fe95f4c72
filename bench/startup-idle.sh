#!/usr/bin/env bash
# The real program against quote-sim on a private X display: the time from
# its start to the login dialog and from the pressed login button to the
# main window (and to its first painted quotes), its resident memory with
# the three shipped pages opened one after another, and its CPU over
# IDLE_SECONDS (30) of streaming quotes with a trend chart open, beside
# quote-sim's own CPU in the same seconds.
# The moments are seen by polling the display every tenth of a second: a
# time is good to about that much.
# ZONE=other starts it as a trader away from UTC+8 meets it, with a time
# server that never answers: the clock check's time-zone question comes
# only once the server's silence is known, after the login dialog; the
# script answers it and says when it came.
# Usage: [ZONE=other] bench/startup-idle.sh <build folder> [extra quote-sim arguments]
# Exit 77: no Xvfb, xdotool or ImageMagick (or python3 for ZONE=other).
set -uo pipefail
build=$(cd "$1" && pwd)
shift
sim_args=("$@")
suite=startup-idle
idle_seconds=${IDLE_SECONDS:-30}
if [ "${ZONE:-}" = other ]; then
  command -v python3 >/dev/null || { echo "skipped: python3 is not installed"; exit 77; }
  # A time server that reads the requests and never answers.
  silent=$(mktemp)
  python3 -c 'import socket, sys, time
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(("127.0.0.1", 0))
print(s.getsockname()[1], flush=True)
time.sleep(900)' >"$silent" &
  silent_pid=$!
  for _ in $(seq 50); do [ -s "$silent" ] && break; sleep 0.1; done
  export KT_TIME_SERVER=127.0.0.1:$(cat "$silent") KT_TZ=UTC0
  rm -f "$silent"
fi
source "$(dirname "$0")/../tests/e2e/harness.sh"
[ -n "${silent_pid:-}" ] && pids+=("$silent_pid")

rss_mb() { awk -v key="$2:" '$1 == key { printf "%d", $2 / 1024 }' "/proc/$1/status"; }
hz=$(getconf CLK_TCK)
cpu_ticks() { awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$1/stat"; }
seconds() { printf '%.2f s' "$(echo "($2 - $1) / 1000" | bc -l)"; }

echo "program pid: $kesta, quote-sim pid: $kt_sim_pid"
echo "start to the login dialog: $(seconds "$started_ms" "$login_shown_ms")"
echo "login pressed to the main window: $(seconds "$login_pressed_ms" "$main_shown_ms")," \
  "to its first painted quotes: $(seconds "$login_pressed_ms" "$quotes_shown_ms")"
echo "resident memory with the first page: $(rss_mb "$kesta" VmRSS) MB"
if [ "${ZONE:-}" = other ]; then
  # The question, then at once its message: Yes to both.
  step_name="the time-zone question"
  wait_until 20 window_up '^提示$' || fail "no time-zone question"
  question_ms=$(now_ms)
  answer_box() {
    xdotool windowfocus --sync "$1" 2>/dev/null
    xdotool key --clearmodifiers Return
  }
  question=$(window_named '^提示$')
  answer_box "$question"
  answered_ms=$(now_ms)
  message_up() { message=$(window_named '^提示$'); [ -n "$message" ] && [ "$message" != "$question" ]; }
  wait_until 5 message_up || fail "no message after the time-zone question"
  echo "the time-zone question came $(seconds "$started_ms" "$question_ms") after the start," \
    "$(seconds "$login_shown_ms" "$question_ms") after the login dialog; its message" \
    "$(seconds "$answered_ms" "$(now_ms)") after the answer"
  answer_box "$message"
  gone() { ! window_up '^提示$'; }
  wait_until 5 gone || fail "the message stays"
fi

# The shipped pages are the side tabs; the program starts on 综合报价 and
# holds one page at a time, so each is opened in turn and the peak kept.
run_steps <<'STEPS'
side tab 分时K线                 | side 分时K线           | -                  | -              | view:5
side tab 期权报价                | side 期权报价          | -                  | -              | view:20
side tab 综合报价                | side 综合报价          | -                  | -              | view:20
STEPS
park
sleep 5
echo "resident memory with the three shipped pages opened: $(rss_mb "$kesta" VmRSS) MB now," \
  "$(rss_mb "$kesta" VmHWM) MB at the peak"

run_steps <<'STEPS'
row 1                           | click 200 89           | -                  | -              | -
Enter: the contract's chart      | key Return             | -                  | -              | view:10
trend chart                     | tool 走势图            | -                  | -              | view:1
STEPS
park
sleep 5

k0=$(cpu_ticks "$kesta") s0=$(cpu_ticks "$kt_sim_pid") w0=$(now_ms)
sleep "$idle_seconds"
check_alive
k1=$(cpu_ticks "$kesta") s1=$(cpu_ticks "$kt_sim_pid") w1=$(now_ms)
wall=$(echo "($w1 - $w0) / 1000" | bc -l)
printf 'idle CPU over %d s, quotes streaming, trend chart open: program %.2f%% of one core, quote-sim %.2f%% (load average %s)\n' \
  "$idle_seconds" "$(echo "100 * ($k1 - $k0) / $hz / $wall" | bc -l)" "$(echo "100 * ($s1 - $s0) / $hz / $wall" | bc -l)" \
  "$(cut -d' ' -f1 /proc/loadavg)"
echo "resident memory after the idle time: $(rss_mb "$kesta" VmRSS) MB"
close_and_check_exit
