#!/usr/bin/env bash
# The speed rows a trader meets most, each beside its same-run reference:
# the K-line pane of all 5,000 bars and a new bar's recalculation and
# repaint (reference: one copy of that frame's bytes), 1,000 new texts
# (reference: the same texts drawn again), a lone new order's return
# (reference: an order already known), an order-list answer of 10k orders
# taken into a fresh list and sorted (reference: one of 1k) and the quote
# road on one processor (reference: the payloads expanded alone).
# The states timed: prices walk as a live market's (new texts are texts not
# drawn before), orders trade on an account that can pay for them.
# Each benchmark runs in three processes pinned to one processor, each
# giving the median of three repetitions; a row shows the middle process,
# then all three. HOG=1 keeps a busy loop on every other processor.
# Last, each goal as the ratio of its row to its reference in the same run.
# Start-up is timed by bench/startup-idle.sh.
# Usage: [HOG=1] bench/speed-table.sh <build folder made with -DKT_BENCH=ON> [processor]
set -euo pipefail
build=$(cd "$1" && pwd)
core=${2:-$(($(nproc) - 1))}
export QT_QPA_PLATFORM=offscreen
hogs=()
rows=$(mktemp)
cleanup() {
  for p in "${hogs[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -f "$rows"
}
trap cleanup EXIT
if [ "${HOG:-0}" = 1 ]; then
  for k in $(seq 0 $(($(nproc) - 1))); do
    [ "$k" = "$core" ] && continue
    taskset -c "$k" sh -c 'while :; do :; done' &
    hogs+=($!)
  done
  sleep 1
fi

# "row<TAB>figure<TAB>unit" for each median line of one process, and a row
# more for each counter below that the line carries: a lone order's median
# return, the road's rate and its time over its expansion's.
medians() {
  taskset -c "$core" "$build/bench/$1" --benchmark_filter="$2" --benchmark_repetitions=3 \
    --benchmark_report_aggregates_only=true 2>/dev/null |
    awk '$1 ~ /_median$/ {
      name = $1; sub(/_median$/, "", name)
      printf "%s\t%s\t%s\n", name, $2, $3
      for (i = 4; i <= NF; ++i) {
        if ($i ~ /^median_us=/) printf "%s: median of its returns\t%s\tus\n", name, substr($i, 11)
        if ($i ~ /^road_over_expand=/) printf "%s: over the expansion alone\t%s\tx\n", name, substr($i, 18)
        if ($i ~ /^items_per_second=/ && name ~ /PushRoad/)
          printf "%s: sub-records a second\t%s\t\n", name, substr($i, 18)
      }
    }'
}

for _ in 1 2 3; do
  medians bench_kline_frame 'All5000Bars|NewBarRecalc|WideFrameBytesCopy'
  medians bench_gui 'BM_TextRuns$|BM_TextRunsAllNew$|BM_TextRunsRepeatedPrices|BM_TextRunsAllNewWords|BM_TextRunsRepeatedWords'
  medians bench_trading 'OrderListAnswer/'
  medians bench_trading_events 'OrderReturnNewOrder/|OrderReturnKnownOrder'
  medians bench_realtime 'BM_PushRoad/|BM_ExpandAlone/'
done >"$rows"

awk -F'\t' '{
    if (!($1 in runs)) names[++n] = $1
    runs[$1] = runs[$1] (runs[$1] == "" ? "" : " ") $2; unit[$1] = $3
  }
  END {
    for (i = 1; i <= n; ++i) {
      k = split(runs[names[i]], v, " ")
      # the middle of three, or the first when a process gave none
      m = v[1]
      if (k == 3) {
        a = v[1] + 0; b = v[2] + 0; c = v[3] + 0
        m = (a <= b) == (b <= c) ? v[2] : (b <= a) == (a <= c) ? v[1] : v[3]
      }
      line = v[1]; for (j = 2; j <= k; ++j) line = line ", " v[j]
      printf "%-64s %10s %-3s (%s)\n", names[i], m, unit[names[i]], line
      mid[names[i]] = m
    }
    # Each goal row as a ratio to its reference of the same run, like for like.
    print ""
    ratio("K-line, 5,000 bars shown / one copy of the frame", "BM_KLineRepaintAll5000Bars", "BM_WideFrameBytesCopy", 2)
    ratio("K-line, a new bar recalculated and shown / one copy of the frame", "BM_KLineNewBarRecalcRepaint", "BM_WideFrameBytesCopy", 2)
    ratio("1,000 new prices / the same prices drawn again", "BM_TextRunsAllNew", "BM_TextRunsRepeatedPrices", 1.5)
    ratio("1,000 new words / the same words drawn again", "BM_TextRunsAllNewWords", "BM_TextRunsRepeatedWords", 1.5)
    ratio("an order-list answer of 10k orders / one of 1k", "OrderListAnswer/10000", "OrderListAnswer/1000", 12)
  }
  function find(key,   i) {
    for (i = 1; i <= n; ++i) if (names[i] == key) return names[i]
    return ""
  }
  function ratio(what, a, b, goal,   x, y) {
    x = find(a); y = find(b)
    if (x == "" || y == "" || mid[y] + 0 == 0) return
    printf "%-64s %9.2fx goal <= %sx\n", what, mid[x] / mid[y], goal
  }' "$rows"
