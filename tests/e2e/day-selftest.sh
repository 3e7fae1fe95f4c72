#!/usr/bin/env bash
# The harness catches what it is there to catch: with E2E_FAULT it makes a
# step misbehave once (an unexpected box, a tooltip left on the screen, the
# program killed) and each of these steps must fail, naming the step and
# the fault and saving the screen under the step's name.
# Usage: day-selftest.sh <build folder>. Exit 77: skipped (no Xvfb).
set -uo pipefail
build=$1
suite=selftest
# The address sanitizer's own SEGV handler would turn the deliberate crash
# into a report and exit code 1; the self-test wants the signal itself.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}handle_segv=0"
source "$(dirname "$0")/harness.sh"

# expect_caught <fault> <step line> <words of the failure>
expect_caught() {
  local out code shot
  out=$( (E2E_FAULT=$1; run_steps <<<"$2") 2>&1)
  code=$?
  step_no=$((step_no + 1))
  step_name="the harness catches '$1'"
  [ "$code" -ne 0 ] || fail "the step passed: $out"
  grep -q "$3" <<<"$out" || fail "the failure does not say '$3': $out"
  shot=$(sed -n 's/^  screen: //p' <<<"$out")
  [ -n "$shot" ] && [ -s "$shot" ] || fail "no screen saved: $out"
  rm -f "$shot"
  echo "ok $suite $step_no $step_name: $(head -1 <<<"$out")"
}

expect_caught box '帮助 › 关于 | menu 帮助 6 | ^关于$ | Escape | -' 'a window the step should not open'
for w in $(unexpected_windows "" | cut -d'|' -f1); do "$x" close "$w"; done
wait_until 5 no_unexpected_windows "" || fail "the box stays: $(unexpected_windows "")"

expect_caught tooltip 'tip of 起始页 | hover 44 40 | - | - | -' 'a tooltip stays'
park

# The crash comes last and in this shell, the program's parent: the failing
# step ends the script, and its verdict is read on the way out.
crash_verdict() {
  exec 2>&3
  local shot
  shot=$(sed -n 's/^  screen: //p' "$work/crash.log")
  if grep -q 'ended with signal SEGV' "$work/crash.log" && [ -n "$shot" ] && [ -s "$shot" ]; then
    rm -f "$shot"
    echo "ok $suite $step_no the harness catches 'crash': $(grep -m1 "^FAIL" "$work/crash.log")"
    echo "selftest: an unexpected box, a staying tooltip and a crash are each caught"
    cleanup
    exit 0
  fi
  echo "FAIL: $suite: the crash was not caught as one:" >&2
  cat "$work/crash.log" >&2
  cleanup
  exit 1
}
exec 3>&2 2>"$work/crash.log"
trap crash_verdict EXIT
E2E_FAULT=crash run_steps <<<'系统 › 联动 | menu 系统 4 | - | - | -'
