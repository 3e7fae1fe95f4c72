# Shared by the X11 scripts: the program in a folder of its own against
# quote-sim (with its broker) on a virtual display, logged in to the main
# window. Source it with $build set; extra quote-sim arguments in sim_args.
# Exit 77: skipped (no Xvfb, xdotool or import).
for tool in Xvfb xdotool import; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; wait "$p" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  [ -f "$work/kesta.log" ] && cat "$work/kesta.log" >&2
  [ -n "${DISPLAY:-}" ] && import -window root "$build/screenshots/x11-failure.png" 2>/dev/null
  exit 1
}

mkdir -p "$work/bin" "$work/cfg" "$build/screenshots"
cp "$build/bin/kesta" "$build/bin/kestico.ico" "$work/bin/"
cp -r "$build/bin/skin" "$work/bin/"
cp -r "$build/cfg/." "$work/cfg/"
# The clock check asks a time server on this machine only (nobody answers).
sed -i 's/^TimeServer=.*/TimeServer=127.0.0.1/; s/^TimeServerPort=.*/TimeServerPort=9/' "$work/cfg/Setting.ini"
# A script that clicks by place keeps the window where it left it: a saved
# position "state,left,top,width,height" in wnd_pos; else it comes up maximized.
if [ -n "${wnd_pos:-}" ]; then
  sed -i "/^\[Parameter\]/a WndPos=$wnd_pos" "$work/cfg/Setting.ini"
fi
# A user folder of its own: the default one beside the installation would
# carry a remembered account from run to run.
printf '[Path]\r\nUserPath=..\\user\\\r\n' >"$work/cfg/UserPath.ini"

# The build's programs let their sanitizer runtime come after a preloaded clock.
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/program-folder"
kt_program_env "$build"
# quote-sim on free loopback ports
"${kt_env[@]}" "$build/bin/quote-sim" --port 0 --trade-port 0 ${sim_args[@]+"${sim_args[@]}"} >"$work/sim.log" 2>&1 &
pids+=($!)
pattern='s/^quote-sim: listening on 127\.0\.0\.1:\([0-9]*\), pushes on \([0-9]*\)$/\1 \2/p'
ports=
for _ in $(seq 1 100); do
  ports=$(sed -n "$pattern" "$work/sim.log")
  [ -n "$ports" ] && break
  sleep 0.1
done
[ -n "$ports" ] || fail "quote-sim did not start"
read -r port pushes <<<"$ports"
# The trading library stand-in and the trade-log library, as the run script
# places them: the trading panel comes up with the main window.
broker=$(sed -n 's/^quote-sim: broker on \([0-9]*\)$/\1/p' "$work/sim.log")
cp "$build/bin/SfitTrader.so" "$build/bin/vurevodi.so" "$work/bin/"
printf '[Server]\r\nCount=1\r\nName1=sim\r\nAddress1=127.0.0.1\r\nPort1=%s\r\n' "$broker" >"$work/bin/tradesim.ini"
cat >"$work/bin/server.ini" <<INI
[Server]
Port2=$pushes
[RIGHT]
lastindex=0
svraddr0=127.0.0.1
company0=quote-sim
svrport0=$port
Network0=1
[SpeedTest]
AskSpeedTest=0
LastSpeedTestData=$(date +%Y%m%d)
INI

source "$(dirname "${BASH_SOURCE[0]}")/../start-display.sh"
start_display
unset QT_QPA_PLATFORM

(cd "$work/bin" && TZ=CST-8 QT_QPA_PLATFORM=xcb exec "${kt_env[@]}" ./kesta >"$work/kesta.log" 2>&1) &
kesta=$!
pids+=($kesta)

# Waits up to $2 tenths of a second for a visible window whose name matches $1.
wait_window() {
  for _ in $(seq 1 "$2"); do
    w=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1)
    [ -n "$w" ] && { echo "$w"; return 0; }
    kill -0 "$kesta" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

# A missing first page is reported first: OK goes on.
login=
for _ in $(seq 1 150); do
  login=$(xdotool search --onlyvisible --name "^连接至服务器$" 2>/dev/null | head -1)
  [ -n "$login" ] && break
  box=$(xdotool search --onlyvisible --name "^(错误|提示)$" 2>/dev/null | head -1)
  if [ -n "$box" ]; then
    xdotool windowactivate --sync "$box" 2>/dev/null || xdotool windowfocus --sync "$box"
    xdotool key --clearmodifiers Return
  fi
  kill -0 "$kesta" 2>/dev/null || fail "kesta ended before the login dialog"
  sleep 0.1
done
[ -n "$login" ] || fail "no login dialog"

# The dialog's fields and its "登  录" button, by their place in the dialog.
eval "$(xdotool getwindowgeometry --shell "$login")"
click() { xdotool mousemove --sync $((X + $1)) $((Y + $2)) click 1; sleep 0.1; }
click 579 103
xdotool key ctrl+a
xdotool type --delay 20 "alice"
click 579 143
xdotool key ctrl+a
xdotool type --delay 20 "pw1"
click 445 255

frame=$(wait_window "^衡远$" 300) || fail "no main window"

# The close button of the menu bar, then Yes to the exit question; the
# program ends with code 0.
close_and_check_exit() {
  xdotool windowfocus --sync "$frame" 2>/dev/null
  eval "$(xdotool getwindowgeometry --shell "$frame")"
  xdotool mousemove --sync $((X + WIDTH - 12)) $((Y + 8)) click 1
  question=$(wait_window "^确认$" 100) || fail "no exit question"
  xdotool windowfocus --sync "$question" 2>/dev/null
  xdotool key y
  for _ in $(seq 1 100); do
    kill -0 "$kesta" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$kesta" 2>/dev/null && fail "kesta did not end after the exit question"
  wait "$kesta"
  code=$?
  [ "$code" -eq 0 ] || fail "kesta ended with $code"
}
