#!/bin/sh
# A GoogleTest program's answers, by the name it is called by: its one
# suite is named so too. It makes and removes the file named by
# TEST_PREMATURE_EXIT_FILE, writes its report where GTEST_OUTPUT says and
# colours its summary under GTEST_COLOR=yes, as GoogleTest does. "passes"
# lists a second suite, Later, once the file named by $SUITE_GATE_LATER
# exists.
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
# A program that is not a GoogleTest program, or ends before it starts.
[ "$name" = prints_nothing ] && exit 0

green='' plain=''
if [ "${GTEST_COLOR:-}" = yes ]; then
	green=$(printf '\033[0;32m') plain=$(printf '\033[m')
fi
[ -n "${TEST_PREMATURE_EXIT_FILE:-}" ] && : >"$TEST_PREMATURE_EXIT_FILE"
# finish <tests run> <result of each>: the summary, the report, the end.
finish() {
	printf '%s[==========] %s%s test from 1 test suite ran. (0 ms total)\n' "$green" "$plain" "$1"
	if [ "$2" = skipped ]; then
		printf '%s[  PASSED  ] %s0 tests.\n' "$green" "$plain"
		printf '%s[  SKIPPED ] %s1 test, listed below:\n[  SKIPPED ] %s.Waits\n' "$green" "$plain" "$name"
	else
		printf '%s[  PASSED  ] %s%s tests.\n' "$green" "$plain" "$1"
	fi
	report=${GTEST_OUTPUT#xml:}
	if [ -n "$report" ]; then
		printf '<?xml version="1.0" encoding="UTF-8"?>\n<testsuites name="AllTests">\n' >"$report"
		if [ "$1" != 0 ]; then
			printf '<testsuite name="%s"><testcase name="Waits" status="run" result="%s" classname="%s"/></testsuite>\n' \
				"$name" "$2" "$name" >>"$report"
		fi
		printf '</testsuites>\n' >>"$report"
	fi
	[ -n "${TEST_PREMATURE_EXIT_FILE:-}" ] && rm -f "$TEST_PREMATURE_EXIT_FILE"
}
case $name in
passes) finish 1 completed ;;
gone) finish 0 none ;;
*) finish 1 skipped ;;
esac
# A leak report or a crash at exit comes after the tests' summary.
[ "$name" = skipped_exit_1 ] && exit 1
exit 0
