#!/usr/bin/env bash
# The real program against quote-sim on a private X display: the time from
# its start to the login dialog and from the pressed login button to the
# main window (and to its first painted quotes), its resident memory with
# the three shipped pages opened one after another, and its CPU over
# IDLE_SECONDS (30) of streaming quotes with a trend chart open, beside
# quote-sim's own CPU in the same seconds.
# The moments are seen by polling the display every tenth of a second: a
# time is good to about that much.
# Usage: bench/startup-idle.sh <build folder> [extra quote-sim arguments]
# Exit 77: no Xvfb, xdotool or ImageMagick.
set -uo pipefail
build=$(cd "$1" && pwd)
shift
sim_args=("$@")
suite=startup-idle
idle_seconds=${IDLE_SECONDS:-30}
source "$(dirname "$0")/../tests/e2e/harness.sh"

rss_mb() { awk -v key="$2:" '$1 == key { printf "%d", $2 / 1024 }' "/proc/$1/status"; }
hz=$(getconf CLK_TCK)
cpu_ticks() { awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$1/stat"; }
seconds() { printf '%.2f s' "$(echo "($2 - $1) / 1000" | bc -l)"; }

echo "program pid: $kesta, quote-sim pid: $kt_sim_pid"
echo "start to the login dialog: $(seconds "$started_ms" "$login_shown_ms")"
echo "login pressed to the main window: $(seconds "$login_pressed_ms" "$main_shown_ms")," \
  "to its first painted quotes: $(seconds "$login_pressed_ms" "$quotes_shown_ms")"
echo "resident memory with the first page: $(rss_mb "$kesta" VmRSS) MB"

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
