#!/usr/bin/env bash
# The real program on a virtual X display against quote-sim: the account is
# typed into the login dialog, the main window appears and is photographed,
# the exit question is answered and the program ends with code 0.
# Usage: x11-main-frame.sh <build folder>. Exit 77: skipped (no Xvfb).
set -uo pipefail
build=$1
source "$(dirname "$0")/x11-common.sh"

sleep 1.5
import -window root "$build/screenshots/x11-main-frame.png" || fail "no screenshot"
close_and_check_exit
echo "main frame shown, closed with code 0"
