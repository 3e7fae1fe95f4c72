#!/usr/bin/env bash
# The soak: the program logged in with live quotes and a chart page open
# for E2E_SOAK_MINUTES (10), its resident memory, CPU time, open files and
# threads reported each minute; the run fails when memory or open files
# keep growing after the first minute (more than half again, or 20 files).
# Usage: soak.sh <build folder>. Exit 77: skipped (no Xvfb).
set -uo pipefail
build=$1
suite=soak
# The simulator's clock moves a trading minute a second: a whole day of
# quotes goes by.
sim_args=(--clock-step 1)
source "$(dirname "$0")/harness.sh"

run_steps <<'STEPS'
row 1                           | click 200 89           | -                  | -              | -
Enter: the contract's chart      | key Return             | -                  | -              | view:10
trend chart                     | tool 走势图            | -                  | -              | view:1
STEPS

# "rss_kB cpu_s files threads" of the program.
usage() {
  local rss ticks files threads
  rss=$(awk '/^VmRSS:/ { print $2 }' "/proc/$kesta/status")
  threads=$(awk '/^Threads:/ { print $2 }' "/proc/$kesta/status")
  ticks=$(awk '{ print $14 + $15 }' "/proc/$kesta/stat")
  files=$(find "/proc/$kesta/fd" -mindepth 1 2>/dev/null | wc -l)
  echo "$rss $((ticks / $(getconf CLK_TCK))) $files $threads"
}
minutes=${E2E_SOAK_MINUTES:-10}
step_name="soak"
read -r rss0 cpu0 files0 threads0 <<<"$(usage)"
echo "soak start: rss ${rss0} kB, cpu ${cpu0} s, files ${files0}, threads ${threads0}"
for m in $(seq 1 "$minutes"); do
  sleep 60
  check_alive
  read -r rss cpu files threads <<<"$(usage)"
  echo "soak minute $m: rss ${rss} kB, cpu ${cpu} s, files ${files}, threads ${threads}"
  [ "$m" -eq 1 ] && { rss1=$rss files1=$files; }
done
echo "soak end: rss ${rss} kB (start ${rss0}), cpu $((cpu - cpu0)) s over ${minutes} min, files ${files} (start ${files0}), threads ${threads} (start ${threads0})"
[ "$rss" -le $((rss1 * 3 / 2)) ] || fail "resident memory grew from ${rss1} kB to ${rss} kB"
[ "$files" -le $((files1 + 20)) ] || fail "open files grew from ${files1} to ${files}"
close_and_check_exit
