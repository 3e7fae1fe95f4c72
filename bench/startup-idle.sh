#!/usr/bin/env bash
# The real program against quote-sim on a private X display: the time from
# its start to the first painted quote table (the login typed in between),
# its resident memory then and with a chart page open, and its CPU over
# IDLE_SECONDS (60) of streaming quotes with the chart page open, beside
# quote-sim's own CPU in the same seconds.
# Usage: bench/startup-idle.sh <build folder> [extra quote-sim arguments]
# Exit 77: no Xvfb, xdotool or ImageMagick.
set -uo pipefail
build=$(cd "$1" && pwd)
shift
sim_args=("$@")
suite=startup-idle
idle_seconds=${IDLE_SECONDS:-60}
source "$(dirname "$0")/../tests/e2e/harness.sh"

hz=$(getconf CLK_TCK)
# Seconds since boot now, and when the program started.
up_now=$(awk '{ print $1 }' /proc/uptime)
started=$(awk -v hz="$hz" '{ sub(/^.*\) /, ""); print $20 / hz }' "/proc/$kesta/stat")
rss_kb() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status"; }
cpu_ticks() { awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$1/stat"; }

echo "program pid: $kesta, quote-sim pid: $kt_sim_pid"
printf 'start to first painted quote table: %.2f s\n' "$(echo "$up_now - $started" | bc -l)"
echo "resident memory after start: $(( $(rss_kb "$kesta") / 1024 )) MB"

run_steps <<'STEPS'
row 1                           | click 200 89           | -                  | -              | -
Enter: the contract's chart      | key Return             | -                  | -              | view:10
trend chart                     | tool 走势图            | -                  | -              | view:1
STEPS
park
sleep 5
echo "resident memory with a chart page open: $(( $(rss_kb "$kesta") / 1024 )) MB"

k0=$(cpu_ticks "$kesta") s0=$(cpu_ticks "$kt_sim_pid") w0=$(now_ms)
sleep "$idle_seconds"
check_alive
k1=$(cpu_ticks "$kesta") s1=$(cpu_ticks "$kt_sim_pid") w1=$(now_ms)
wall=$(echo "($w1 - $w0) / 1000" | bc -l)
printf 'idle CPU over %d s, chart page open: program %.2f%% of one core, quote-sim %.2f%% (load average %s)\n' \
  "$idle_seconds" "$(echo "100 * ($k1 - $k0) / $hz / $wall" | bc -l)" "$(echo "100 * ($s1 - $s0) / $hz / $wall" | bc -l)" \
  "$(cut -d' ' -f1 /proc/loadavg)"
echo "resident memory after the idle time: $(( $(rss_kb "$kesta") / 1024 )) MB"
close_and_check_exit
