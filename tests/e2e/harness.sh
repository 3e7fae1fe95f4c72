# The real program on a private X display, driven as a trader drives it.
# Sourced by the e2e suites and the X11 integration scripts with $build set
# (extra quote-sim arguments in sim_args, the suite's name in suite): starts
# quote-sim with its broker and info-sim, Xvfb and the program in a folder
# of its own, and logs in to the main window.
#
# A suite then runs a table of steps (run_steps) and ends with
# close_and_check_exit. After every step the harness checks that the
# program is alive, that no window is open that the step should not open
# (every visible top-level window is listed), that the step's window opened
# and closed again, that the screen changed where the step should change
# it, and that no tool-bar tooltip stays once the pointer left. A step that
# fails saves the screen under build/screenshots/e2e/ and names the step.
#
# E2E_FAULT=crash|box|tooltip makes the harness itself misbehave once (it
# kills the program during the first menu step, forgets the window that the
# first opening step expects, or leaves the pointer on the first hovered
# button) so that its self-test can show that each fault is caught.
# E2E_SHOTS=1 saves the screen after every step; E2E_FROM=N skips the steps
# before step N (while a table is being written).
# Exit 77: skipped (no Xvfb, xdotool or ImageMagick).
for tool in Xvfb xdotool import; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/program-folder"
x=$build/bin/e2e-x
[ -x "$x" ] || { echo "skipped: $x is not built (no X11 headers)"; exit 77; }

suite=${suite:-x11}
shots="$build/screenshots/e2e"
mkdir -p "$shots"
work=$(mktemp -d)
pids=()
kesta=
step_no=0
step_name="start"
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT

# Fails the current step: its screen is saved and named, the program's
# output follows.
fail() {
  local file
  local name=${step_name//[^[:alnum:]]/_}
  file="$shots/$suite-$(printf %02d "$step_no")-${name:0:40}.png"
  echo "FAIL: $suite step $step_no '$step_name': $*" >&2
  if [ -n "${DISPLAY:-}" ] && import -window root "$file" 2>/dev/null; then
    echo "  screen: $file" >&2
    echo "  windows:" >&2
    visible_windows | sed 's/^/    /' >&2
  fi
  if [ -f "$work/kesta.log" ]; then
    echo "  program output (last lines):" >&2
    tail -20 "$work/kesta.log" | sed 's/^/    /' >&2
  fi
  exit 1
}

# Milliseconds of the clock, without a process of its own (a loaded machine
# takes a good part of a second to start one).
now_ms() { local t=${EPOCHREALTIME/[.,]/}; echo "${t:0:-3}"; }

# The sanitized program runs two to three times slower: its waits are longer.
wait_scale=1
grep -q '^KT_SANITIZE:BOOL=ON' "$build/CMakeCache.txt" 2>/dev/null && wait_scale=3

# A pipe that nobody writes to: a read on it with a time limit is a pause
# that starts no process.
mkfifo "$work/nap" && exec {nap_fd}<>"$work/nap"
nap() { read -r -t "$1" -u "$nap_fd"; return 0; }

# wait_until <whole seconds> <command...>: runs the command every tenth of a
# second until it succeeds; 1 when the time is up. The loop forks nothing of
# its own: the days spend most of their time in it.
wait_until() {
  local t=${EPOCHREALTIME/[.,]/}
  local deadline=$((${t:0:-3} + $1 * 1000 * wait_scale))
  shift
  while ! "$@"; do
    t=${EPOCHREALTIME/[.,]/}
    [ "${t:0:-3}" -ge "$deadline" ] && return 1
    nap 0.1
  done
}

# The program is running; when it ended, the step fails with its exit.
check_alive() {
  kill -0 "$kesta" 2>/dev/null && return 0
  wait "$kesta"
  local code=$?
  kesta_ended=1
  if [ "$code" -gt 128 ]; then
    fail "the program ended with signal $(kill -l $((code - 128)) 2>/dev/null || echo $((code - 128)))"
  fi
  fail "the program ended with code $code"
}

# Every visible top-level window but the root: "id|name|WxH+X+Y".
visible_windows() { "$x" windows 2>/dev/null; }

# The id of the visible window whose name matches the extended regex $1.
window_named() {
  local id name rest
  while IFS='|' read -r id name rest; do
    [[ "$name" =~ $1 ]] && { echo "$id"; return; }
  done < <(visible_windows)
}

# Windows that are neither the frame, the login dialog's leftovers nor one
# the step expects ($1: a regex of names, or empty).
unexpected_windows() {
  local id name rest me
  me=$(printf '0x%x' "${frame:-0}")
  while IFS='|' read -r id name rest; do
    [ "$id" = "$me" ] && continue
    [ -n "$1" ] && [[ "$name" =~ $1 ]] && continue
    echo "$id|$name|$rest"
  done < <(visible_windows)
}
no_unexpected_windows() { [ -z "$(unexpected_windows "$1")" ]; }

source "$(dirname "${BASH_SOURCE[0]}")/../start-display.sh"

# The frame's geometry (fx fy fw fh) and the places of its parts.
frame_geometry() {
  eval "$(xdotool getwindowgeometry --shell "$frame")"
  fx=$X fy=$Y fw=$WIDTH fh=$HEIGHT
}

# The regions a step may expect to change, in frame coordinates (w h x y),
# by name or as WxH+X+Y.
# The upper pane, the side and page tabs, the trading panel and the bars
# follow the layout of the 1024x740 frame that the shipped settings open.
region() {
  if [[ "$1" =~ ^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$ ]]; then
    echo "${BASH_REMATCH[1]} ${BASH_REMATCH[2]} ${BASH_REMATCH[3]} ${BASH_REMATCH[4]}"
    return
  fi
  case $1 in
    screen) echo "$(xdotool getdisplaygeometry) $((-fx)) $((-fy))" ;;
    frame) echo "$fw $fh 0 0" ;;
    menubar) echo "$fw 26 0 0" ;;
    toolbar) echo "$fw 26 0 27" ;;
    view) echo "$((fw - 28)) 440 28 55" ;;
    pane) echo "$((fw - 28)) $((fh - 55 - 22)) 28 55" ;;
    side) echo "28 440 0 55" ;;
    tabs) echo "$((fw - 28)) 20 28 474" ;;
    panel) echo "$fw 220 0 497" ;;
    status) echo "$fw 22 0 $((fh - 22))" ;;
    *) return 1 ;;
  esac
}

# Pixels of region $1 that differ between screens $2 and $3, in percent.
changed_percent() {
  local w h rx ry
  read -r w h rx ry <<<"$(region "$1")"
  "$x" diff "$work/$2.img" "$work/$3.img" "$((fx + rx))" "$((fy + ry))" "$w" "$h"
}
# Region $1 changed by at least $2 percent between the last two screens.
changed_enough() { at_least "$(changed_percent "$1" before after)" "$2"; }
# Decimal $1 >= decimal $2 (two places at most).
at_least() { [ "$(hundredths "$1")" -ge "$(hundredths "$2")" ]; }
hundredths() { local i=${1%.*} f=; [ "$i" != "$1" ] && f=${1#*.}; f=${f}00; echo $((10#${i:-0} * 100 + 10#${f:0:2})); }
region_changed() { snap after && changed_enough "$1" "$2"; }
# The screen into $work/$1.img.
snap() { "$x" snap "$work/$1.img"; }

# Tool-bar tips are painted inside the frame in their own pale yellow.
tip_pixels() { "$x" count "$1" "$fx" "$fy" "$fw" "$fh" FFFFE7; }
tip_gone() { [ "$(tip_pixels "$work/after.img")" -lt 40 ]; }
no_tip() { snap after && tip_gone; }

# The pointer rests outside the frame between steps.
park() { xdotool mousemove "$((fx + fw + 100))" "$((fy + fh + 40))"; }

# ---- actions: the words of the step tables ----

at() { xdotool mousemove "$((fx + $1))" "$((fy + $2))" sleep 0.05 click "${3:-1}"; sleep 0.1; }
click() { at "$1" "$2" 1; }
rclick() { at "$1" "$2" 3; }
dclick() { xdotool mousemove "$((fx + $1))" "$((fy + $2))" sleep 0.05 click --repeat 2 --delay 80 1; sleep 0.1; }
drag() {
  xdotool mousemove "$((fx + $1))" "$((fy + $2))" sleep 0.05 mousedown 1 sleep 0.1 \
    mousemove "$((fx + ($1 + $3) / 2))" "$((fy + ($2 + $4) / 2))" sleep 0.1 \
    mousemove "$((fx + $3))" "$((fy + $4))" sleep 0.1 mouseup 1
  sleep 0.1
}
# click_in <regex> X Y: a place inside the window whose name matches (it
# may open where the program centres it); the step fails without it.
click_in() {
  local win X Y WIDTH HEIGHT
  wait_until 10 window_up "$1" || fail "no window /$1/ to click in"
  win=$(window_named "$1")
  eval "$(xdotool getwindowgeometry --shell "$win")"
  xdotool mousemove "$((X + $2))" "$((Y + $3))" sleep 0.05 click 1
  sleep 0.1
}
# Answers the question box /$1/ with the key $2 (y, n, Return).
answer() {
  wait_until 10 window_up "$1" || fail "no question /$1/"
  xdotool windowfocus --sync "$(window_named "$1")" 2>/dev/null
  xdotool key --clearmodifiers "$2"
  wait_until 10 window_gone_named "$1" || fail "the question /$1/ stays"
}
window_gone_named() { [ -z "$(window_named "$1")" ]; }
# Pixels of a rectangle of the frame (x y w h) in none of the colours
# that follow: the ink on a background.
ink() { "$x" other : $((fx + $1)) $((fy + $2)) "$3" "$4" "${@:5}"; }
# Keys to the frame, or to the window that has the focus while another
# window is up. With no window manager on the display, the focus is given
# back to the frame as a window manager would once a window closed.
give_focus() { [ -n "$(unexpected_windows "")" ] || xdotool windowfocus "$frame" 2>/dev/null; }
key() { give_focus; xdotool key --clearmodifiers "$@"; sleep 0.1; }
type_text() { give_focus; xdotool type --delay 30 "$*"; sleep 0.1; }
# A code or name into the keyboard wizard, typed at a fast typist's pace:
# its first key opens the wizard, and the keys that follow before the
# wizard has the keyboard must reach it all the same.
wizard_type() {
  give_focus
  xdotool type --delay 15 "$1"
  wait_until 5 window_up '^智能键盘$' || fail "the keyboard wizard did not open"
  sleep 0.3
}
# The pointer over a place of the frame until its tip shows.
hover() {
  xdotool mousemove "$((fx + $1))" "$((fy + $2))"
  hovered="$1 $2"
  wait_until 5 tip_shows || fail "no tip over $1,$2"
}
tip_shows() { [ "$(tip_pixels :)" -ge 40 ]; }

# Places of the frame's buttons and tabs by their captions (frame
# coordinates of the 1024x740 frame).
declare -A tool_x=([后退]=16 [起始页]=44 [新闻]=72 [背景资料]=100 [数据刷新]=128 [放大]=156 [缩小]=184
  [显示风格]=212 [画线工具]=240 [预警设置]=268 [报价]=305 [走势图]=344 [闪电图]=388 [日线]=426 [周线]=458
  [月线]=490 [季线]=522 [任意天]=560 [1分钟]=601 [3分钟]=640 [5分钟]=679 [15分钟]=722 [30分钟]=767
  [60分钟]=810 [任意分钟]=864 [120分钟]=918 [240分钟]=972)
declare -A side_y=([我的页]=90 [综合报价]=180 [分时K线]=262 [期权报价]=343)
declare -A tab_x=([上海期货交易所]=80 [大连商品期交所]=190 [郑州商品期交所]=298 [中国金融期交所]=406)
tool() { [ -n "${tool_x[$1]:-}" ] || fail "no tool button $1"; click "${tool_x[$1]}" 40; }
side() { [ -n "${side_y[$1]:-}" ] || fail "no side tab $1"; click 15 "${side_y[$1]}"; }
tab() { [ -n "${tab_x[$1]:-}" ] || fail "no exchange tab $1"; click "${tab_x[$1]}" 483; }

# The menu bar's top items, found on the screen: the columns of ink in the
# bar's text line, gathered into words. A word is known by its width and
# its ink (which antialiasing moves by a little), so an item is found
# wherever the bar has moved it.
menu_titles=(系统 查看 页面 板块 交易 资讯 工具 帮助 特色功能)
# Prints "centre width ink" for each word of the bar.
menu_bar_words() { "$x" words : "$fx" "$fy" 800; }
menu_bar_found() {
  mapfile -t menu_words < <(menu_bar_words | cut -d' ' -f2-)
  [ "${#menu_words[@]}" -eq "${#menu_titles[@]}" ]
}
find_menu_bar() {
  wait_until 10 menu_bar_found ||
    fail "the menu bar shows ${#menu_words[@]} menus, not ${#menu_titles[@]}"
}
# The centre of a top item on the bar as it is now: the word nearest to
# the item's, if it is near.
menu_x() {
  local i
  for i in "${!menu_titles[@]}"; do
    [ "${menu_titles[$i]}" = "$1" ] || continue
    menu_bar_words | awk -v want="${menu_words[$i]}" '
      BEGIN { split(want, w, " "); best = 7 }
      { d = 4 * ($2 > w[1] ? $2 - w[1] : w[1] - $2) + ($3 > w[2] ? $3 - w[2] : w[2] - $3)
        if (d < best) { best = d; x = $1 } }
      END { if (x != "") print x }'
    return
  done
}
# menu <title> <n> [<m>]: the n-th item of a top menu (the m-th of its
# sub-menu), chosen with the keys.
last_menu_click_ms=0
menu() {
  local mx
  mx=$(menu_x "$1")
  [ -n "$mx" ] || fail "no menu $1 on the menu bar"
  # A second press on the bar within the double-click time is a double
  # click, which opens no menu; a trader's next menu comes later than that.
  local wait_ms=$((last_menu_click_ms + 500 - $(now_ms)))
  [ "$wait_ms" -gt 0 ] && sleep "$(printf '0.%03d' "$wait_ms")"
  xdotool mousemove "$((fx + mx))" "$((fy + 13))" sleep 0.05 click 1
  last_menu_click_ms=$(now_ms)
  wait_until 5 popup_open || fail "the menu $1 did not open"
  [ "${E2E_FAULT:-}" = crash ] && { E2E_FAULT=; kill -SEGV "$kesta"; }
  xdotool key --repeat "$2" --delay 30 Down
  if [ -n "${3:-}" ]; then
    xdotool key Right
    # A loaded machine may show the submenu after the keys below would have gone to its parent.
    wait_until 5 popups_open 2 || fail "the submenu of item $2 of $1 did not open"
    [ "$3" -gt 1 ] && xdotool key --repeat "$(($3 - 1))" --delay 30 Down
  fi
  xdotool key Return
  sleep 0.1
}
popup_open() { [ -n "$(window_named '^kesta$')" ]; }
popups_open() { [ "$(visible_windows | grep -c '^[^|]*|kesta|')" -ge "$1" ]; }

# ---- the step runner ----

# run_steps reads a table on its input, one step a line:
#   name | action | window | close | changes
# action: the words above; window: a regex of the name of the window the
# step opens, or -; close: the keys (or "click X Y" inside the window) that
# close it again, or -; changes: a region that must change, with the least
# share of its pixels in percent (view:10), or -.
# Blank lines and lines that start with # are skipped; a name that starts
# with "xfail " marks a known fault (see known_fault).
# trim <name>: the variable without its leading and trailing blanks.
trim() { local -n v=$1; v=${v#"${v%%[![:space:]]*}"}; v=${v%"${v##*[![:space:]]}"}; }
run_steps() {
  local line action want close changes w region percent win
  while IFS= read -r line; do
    [[ "$line" =~ ^[[:space:]]*(#|$) ]] && continue
    IFS='|' read -r step_name action want close changes <<<"$line"
    trim step_name; trim action; trim want; trim close; trim changes
    [ "$want" = - ] && want=
    [ "$close" = - ] && close=
    [ "$changes" = - ] && changes=
    step_no=$((step_no + 1))
    [ "$step_no" -lt "${E2E_FROM:-0}" ] && continue
    if [[ "$step_name" == xfail\ * ]]; then
      known_fault "$action" "$want" "$close" "$changes" </dev/null
    else
      run_step "$action" "$want" "$close" "$changes" </dev/null
    fi
  done
}

# A step named "xfail ..." shows a fault that is known and not mended yet:
# it must fail as it did (its screen is saved all the same), and the run
# goes on with the windows it left closed. Once it passes, the mark goes.
known_fault() {
  local w
  if (run_step "$@") 2>"$work/xfail.log"; then
    fail "the known fault is gone: take the xfail mark off the step"
  fi
  check_alive
  echo "known fault: $(head -1 "$work/xfail.log" | sed 's/^FAIL: //')"
  for w in $(unexpected_windows "" | cut -d'|' -f1); do
    "$x" close "$w"
  done
  wait_until 5 no_unexpected_windows "" || fail "the windows of the known fault stay: $(unexpected_windows "")"
  park
}

run_step() {
  local action=$1 want=$2 close=$3 changes=$4 win region percent
  local started
  started=$(now_ms)
  check_alive
  frame_geometry
  park
  if [ -n "$changes" ]; then snap before || fail "no screenshot"; fi
  hovered=
  eval "$action"
  if [ -n "$hovered" ] && [ "${E2E_FAULT:-}" = tooltip ]; then
    E2E_FAULT=
  else
    park
  fi
  check_alive

  if [ -n "$want" ] && [ "${E2E_FAULT:-}" = box ]; then
    E2E_FAULT=
    # The box comes up first: a loaded machine may open it after the three seconds the check
    # below gives a box to go.
    wait_until 10 window_up "$want"
    want=
    close=
  fi
  if [ -n "$want" ]; then
    wait_until 10 window_up "$want" || { check_alive; fail "no window /$want/ opened"; }
  fi
  # A menu closes, a tip hides: a box that the step should not open stays.
  wait_until 3 no_unexpected_windows "$want" || {
    check_alive
    fail "a window the step should not open: $(unexpected_windows "$want" | tr '\n' ' ')"
  }
  [ "${E2E_SHOTS:-}" = 1 ] && import -window root "$shots/$suite-$(printf %02d "$step_no").png"
  if [ -n "$want" ]; then
    win=$(window_named "$want")
    if [ -n "$close" ]; then
      close_window "$win" "$close"
      wait_until 5 window_gone "$win" || { check_alive; fail "the window /$want/ did not close with '$close'"; }
    fi
  fi
  check_alive
  snap after || fail "no screenshot"
  if [ -n "$changes" ]; then
    region=${changes%:*} percent=${changes#*:}
    [ "$percent" = "$changes" ] && percent=1
    region "$region" >/dev/null || fail "no region $region"
    # The screen may still be painting, or the program still busy with the
    # step before on a loaded machine: looks until the change shows.
    changed_enough "$region" "$percent" || wait_until 20 region_changed "$region" "$percent" ||
      fail "the $region did not change (changed $(changed_percent "$region" before after)%, $percent% wanted)"
  fi
  tip_gone || wait_until 2 no_tip || fail "a tooltip stays on the screen"
  check_alive
  echo "ok $suite $step_no $step_name ($(($(now_ms) - started)) ms)"
}
window_up() { [ -n "$(window_named "$1")" ]; }
window_gone() { [[ "$(visible_windows)" != *"$1|"* ]]; }

# Closes window $1 the way $2 says: keys, "click X Y" inside it, or
# "wmclose" (the close button of a window manager).
close_window() {
  local win=$1 how=$2 X Y WIDTH HEIGHT
  xdotool windowfocus "$win" 2>/dev/null
  if [ "$how" = wmclose ]; then
    "$x" close "$win"
  elif [[ "$how" == click* ]]; then
    eval "$(xdotool getwindowgeometry --shell "$win")"
    read -r _ cx cy <<<"$how"
    xdotool mousemove "$((X + cx))" "$((Y + cy))" sleep 0.05 click 1
  else
    xdotool key --clearmodifiers $how
  fi
  sleep 0.1
  park
}

# ---- start: simulators, display, program, login ----

kt_program_folder "$build" "$work"
# The clock check asks a time server on this machine only: by default a port
# where nobody listens, or KT_TIME_SERVER (host:port). The machine runs on
# UTC+8 unless KT_TZ names another zone.
time_server=${KT_TIME_SERVER:-127.0.0.1:9}
sed -i "s/^TimeServer=.*/TimeServer=${time_server%:*}/; s/^TimeServerPort=.*/TimeServerPort=${time_server##*:}/" \
  "$work/cfg/Setting.ini"
# The places of the steps are those of a 1024x740 frame at the origin: the
# frame comes back where it was saved instead of maximized.
sed -i '/^\[Parameter\]/a WndPos=0,0,0,1024,740' "$work/cfg/Setting.ini"
# A user folder of its own: the default one beside the installation would
# carry a remembered account from run to run.
printf '[Path]\r\nUserPath=..\\user\\\r\n' >"$work/cfg/UserPath.ini"
kt_start_sims "$build" "$work" "$work" ${sim_args[@]+"${sim_args[@]}"} || fail "the simulators did not start"
pids+=("$kt_sim_pid" "$kt_info_pid")
# The display helper is a program of the build as well.
if [ "${#kt_env[@]}" -gt 0 ]; then
  e2e_x=$x
  x=run_e2e_x
  run_e2e_x() { "${kt_env[@]}" "$e2e_x" "$@"; }
fi

start_display
unset QT_QPA_PLATFORM
# start_program: the program in $work/bin on the display, logged in to its
# main window with the first quotes shown (again after an exit: a restart).
start_program() {
  # The moments of the start-up, for bench/startup-idle.sh (milliseconds of
  # the clock, each seen by a poll of a tenth of a second).
  started_ms=$(now_ms) login_shown_ms= login_pressed_ms= main_shown_ms= quotes_shown_ms=
  # Its reply files are named by request number alone: a folder of its own, so
  # that suites running side by side do not take each other's answers.
  mkdir -p "$work/tmp"
  (cd "$work/bin" && TMPDIR="$work/tmp" TZ=${KT_TZ:-CST-8} QT_QPA_PLATFORM=xcb exec "${kt_env[@]}" ./kesta >"$work/kesta.log" 2>&1) &
  kesta=$!
  pids+=("$kesta")

  step_no=$((step_no + 1))
  step_name="log in"
  # A missing first page is reported first: OK goes on.
  login_or_box() {
    check_alive
    login=$(window_named '^连接至服务器$')
    [ -n "$login" ] && { login_shown_ms=${login_shown_ms:-$(now_ms)}; return 0; }
    box=$(window_named '^(错误|提示)$')
    if [ -n "$box" ]; then
      xdotool windowfocus --sync "$box" 2>/dev/null
      xdotool key --clearmodifiers Return
    fi
    return 1
  }
  wait_until 60 login_or_box || fail "no login dialog"

  # The dialog's fields and its "登  录" button, by their place in the dialog.
  eval "$(xdotool getwindowgeometry --shell "$login")"
  lx=$X ly=$Y
  xdotool mousemove $((lx + 579)) $((ly + 103)) click 1 sleep 0.1 key ctrl+a type --delay 20 "alice"
  xdotool mousemove $((lx + 579)) $((ly + 143)) click 1 sleep 0.1 key ctrl+a type --delay 20 "pw1"
  xdotool mousemove $((lx + 445)) $((ly + 255)) click 1
  login_pressed_ms=$(now_ms)
  main_up() {
    check_alive
    frame=$(xdotool search --onlyvisible --name '^衡远$' 2>/dev/null | head -1)
    [ -n "$frame" ] && main_shown_ms=$(now_ms)
  }
  wait_until 60 main_up || fail "no main window"
  frame_geometry
  # The first quotes have arrived when the quote table shows its rows.
  quotes_shown() {
    [ "$("$x" other : $((fx + 320)) $((fy + 80)) 300 40 000000 101010 202020)" -gt 0 ] && quotes_shown_ms=$(now_ms)
  }
  wait_until 30 quotes_shown || fail "no quotes in the quote table"
  login_gone() { [ -z "$(window_named '^连接至服务器$')" ]; }
  wait_until 10 login_gone || fail "the login dialog stays"
  find_menu_bar
  echo "ok $suite $step_no log in"
}
# A suite may change the program folder's settings before the first start.
declare -F before_start >/dev/null && before_start
start_program

# The close button of the menu bar (or 系统 › 退出系统), then Yes to the
# exit question; the program ends with code 0.
close_and_check_exit() {
  step_no=$((step_no + 1))
  step_name="exit"
  check_alive
  frame_geometry
  if [ "${1:-}" = menu ]; then
    step_name="系统 › 退出系统"
    menu 系统 5
  else
    xdotool mousemove $((fx + fw - 12)) $((fy + 8)) sleep 0.05 click 1
  fi
  wait_until 10 window_up '^确认$' || fail "no exit question"
  xdotool windowfocus --sync "$(window_named '^确认$')" 2>/dev/null
  xdotool key y
  ended() { ! kill -0 "$kesta" 2>/dev/null; }
  wait_until 20 ended || fail "the program did not end after the exit question"
  wait "$kesta"
  local code=$?
  [ "$code" -eq 0 ] || fail "the program ended with code $code"
  echo "ok $suite $step_no $step_name"
}
