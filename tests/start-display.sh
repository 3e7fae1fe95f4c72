# start_display: a virtual X display of our own, exported as DISPLAY.
# Sourced by the e2e harness and the X11 scripts; needs $work, the pids
# array and fail() of the caller.
start_display() {
  local fifo="$work/displayfd" display=
  rm -f "$fifo"
  mkfifo "$fifo"
  # Xvfb takes a free number itself (binding its socket claims it, so
  # servers started side by side never share one) and writes it once it
  # accepts connections. A server that resets when its last client leaves
  # drops a client that is connecting at that moment, and the program's
  # first connection falls among the harness's short-lived probes.
  Xvfb -displayfd 3 -noreset -screen 0 1280x800x24 -nolisten tcp 3>"$fifo" >"$work/xvfb.log" 2>&1 &
  pids+=($!)
  # A loaded machine may need long to start it.
  read -r -t 60 display <"$fifo" || true
  [ -n "$display" ] || fail "Xvfb gave no display within 60 s: $(cat "$work/xvfb.log")"
  DISPLAY=:$display xdotool getdisplaygeometry >/dev/null 2>&1 ||
    fail "display :$display does not answer: $(cat "$work/xvfb.log")"
  export DISPLAY=:$display
}
