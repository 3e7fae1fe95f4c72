# start_display: a virtual X display of our own, exported as DISPLAY.
# Sourced by the e2e harness and the X11 scripts; needs $work, the pids
# array and fail() of the caller.
start_display() {
  local fifo="$work/displayfd" display= attempt pid lock answered
  # Two servers started at the same moment can both name one number: the
  # loser ends, and the display that answered its test was the winner's,
  # gone when the winner's test ends. So servers start one at a time.
  exec {lock}>"${TMPDIR:-/tmp}/kt-xvfb-start.lock"
  flock -w 120 "$lock" || fail "another test held the display start for 120 s"
  for attempt in 1 2 3; do
    rm -f "$fifo"
    mkfifo "$fifo"
    # A loaded machine may need long to start it.
    Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$fifo" {lock}>&- >"$work/xvfb.log" 2>&1 &
    pid=$!
    pids+=($pid)
    display=
    read -r -t 60 display <"$fifo" || true
    if [ -z "$display" ]; then
      echo "Xvfb did not give a display within 60 s: $(cat "$work/xvfb.log")" >&2
      fail "Xvfb did not start within 60 s"
    fi
    answered=
    for _ in $(seq 50); do
      kill -0 "$pid" 2>/dev/null || break
      if DISPLAY=:$display xdotool getdisplaygeometry >/dev/null 2>&1; then
        answered=1
        break
      fi
      sleep 0.1
    done
    [ -n "$answered" ] && break
    kill "$pid" 2>/dev/null || true
    echo "display :$display did not answer (attempt $attempt): $(cat "$work/xvfb.log")" >&2
  done
  flock -u "$lock"
  exec {lock}>&-
  [ -n "$answered" ] || fail "Xvfb gave no display that answers"
  export DISPLAY=:$display
}
