#!/usr/bin/env bash
# The test gate itself: a suite counts as skipped only when its tests were
# all skipped and it exited 0; a listing that names nothing, or that
# cannot be read, and a listed suite the program no longer runs, fail;
# the lists are written again when the build rules change.
#   suite_gate_test.sh <cmake folder of the project> <cmake> <ctest>
set -u
rules=$1 cmake=$2 ctest=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*"; exit 1; }

# The rules are copied, so that changing them here changes no checkout.
mkdir "$work/rules"
cp "$rules/zProject.cmake" "$rules/zTestSuites.cmake" "$rules/zRunSuite.sh" "$work/rules/"
"$cmake" -S "$(dirname "$0")/suite_gate" -B "$work/build" -DZ_CMAKE_DIR="$work/rules" >"$work/configure.log" 2>&1 \
	|| fail "the fixture does not configure: $(cat "$work/configure.log")"
cd "$work/build" || fail "no build folder"
export SUITE_GATE_LATER=$work/later

# expect <test name> <Passed|Skipped|Failed>: runs that test alone.
expect() {
	local output code
	output=$("$ctest" -R "^$1\$" 2>&1)
	code=$?
	case $2 in
	Failed) ((code != 0)) || fail "$1 passed the gate: $output" ;;
	*) ((code == 0)) || fail "$1 failed: $output" ;;
	esac
	grep -Eq "Test +#[0-9]+: $1 .*(\*\*\*)?$2" <<<"$output" || fail "$1 is not reported $2: $output"
}

expect passes Passed
expect skipped_exit_0 Skipped
expect skipped_exit_1 Failed
expect lists_nothing_LISTING Failed
expect garbled_LISTING Failed
expect gone Failed

# The lists stay until the program or the rules change.
touch "$work/later"
"$ctest" -N | grep -q ": Later$" && fail "the lists were written again with nothing changed"
touch "$work/rules/zProject.cmake"
"$ctest" -N | grep -q ": Later$" || fail "the lists were not written again after the rules changed"
echo "the test gate holds"
