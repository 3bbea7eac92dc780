#!/bin/sh
# A GoogleTest program's answers, by the name it is called by: its one
# suite is named so too. "passes" lists a second suite, Later, once the
# file named by $SUITE_GATE_LATER exists.
name=$(basename "$0")
if [ "$1" = "--gtest_list_tests" ]; then
	echo "Running main() from gtest_main.cc"
	case $name in
	lists_nothing) ;;
	garbled) printf '%s.\n  Waits\nnot a suite\n' "$name" ;;
	*) printf '%s.\n  Waits\n' "$name" ;;
	esac
	if [ "$name" = passes ] && [ -e "${SUITE_GATE_LATER:-}" ]; then
		printf 'Later.\n  Comes\n'
	fi
	exit 0
fi
case $name in
passes)
	printf '[==========] 1 test from 1 test suite ran. (0 ms total)\n[  PASSED  ] 1 test.\n'
	exit 0
	;;
gone)
	printf '[==========] 0 tests from 0 test suites ran. (0 ms total)\n[  PASSED  ] 0 tests.\n'
	exit 0
	;;
esac
printf '[==========] 1 test from 1 test suite ran. (0 ms total)\n[  PASSED  ] 0 tests.\n'
printf '[  SKIPPED ] 1 test, listed below:\n[  SKIPPED ] %s.Waits\n' "$name"
# A leak report or a crash at exit comes after the tests' summary.
[ "$name" = skipped_exit_1 ] && exit 1
exit 0
