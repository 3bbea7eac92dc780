#!/usr/bin/env bash
# The test gate itself: a suite passes only when GoogleTest finished it,
# and counts as skipped only when its tests were all skipped and it exited
# 0, whatever the developer's environment says of GoogleTest's output; a
# listing that names nothing, or that cannot be read, and a listed suite
# the program no longer runs, fail; the lists and their environment are
# written again when the build rules change.
#   suite_gate_test.sh <cmake folder of the project> <cmake> <ctest>
set -u
rules=$1 cmake=$2 ctest=$3
fixture=$(cd "$(dirname "$0")/suite_gate" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*"; exit 1; }

# The rules are copied, so that changing them here changes no checkout.
mkdir "$work/rules"
cp "$rules/zProject.cmake" "$rules/zTestSuites.cmake" "$rules/zRunSuite.sh" "$work/rules/"
configure() {
	"$cmake" -S "$fixture" -B "$work/build" -DZ_CMAKE_DIR="$work/rules" "$@" >"$work/configure.log" 2>&1 \
		|| fail "the fixture does not configure: $(cat "$work/configure.log")"
}
configure
"$cmake" --build "$work/build" >"$work/build.log" 2>&1 || fail "the fixture does not build: $(cat "$work/build.log")"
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
	grep -Eq "Test +#[0-9]+: $1 .*(\*\*\*)?$2" <<<"$output" || fail "$1 is not reported $2 (GTEST_COLOR=${GTEST_COLOR-}): $output"
}

# GoogleTest's output changes with these; the verdicts must not.
for colour in "" yes; do
	if [[ $colour ]]; then
		export GTEST_COLOR=yes GTEST_BRIEF=1
	fi
	expect passes Passed
	expect skipped_exit_0 Skipped
	expect skipped_exit_1 Failed
	expect lists_nothing_LISTING Failed
	expect garbled_LISTING Failed
	expect gone Failed
	expect prints_nothing Failed
	expect Passes Passed
	expect Skips Skipped
	expect ExitsMidTest Failed
	expect GluedSummary Skipped
done
unset GTEST_COLOR GTEST_BRIEF

# The lists stay until the program or the rules change.
touch "$work/later"
"$ctest" -N | grep -q ": Later$" && fail "the lists were written again with nothing changed"
configure
"$ctest" -N | grep -q ": Later$" && fail "the lists were written again by configuring with nothing changed"
# A test's environment in the build rules holds without the program built again.
configure -DSUITE_GATE_MARK=second
"$ctest" -N --show-only=json-v1 | grep -q '"SUITE_GATE_MARK=second"' \
	|| fail "the tests kept their old environment"
rm "$work/later"
touch "$work/rules/zProject.cmake"
"$ctest" -N | grep -q ": Later$" && fail "the lists were not written again after the rules changed"
echo "the test gate holds"
