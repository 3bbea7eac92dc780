#!/usr/bin/env bash
# Runs one suite of a GoogleTest program and passes its output on as it
# comes:
#   zRunSuite.sh <program> --gtest_filter=<suite>.* [arguments...]
# Exits as the program did, except that a run which exited 0 with every
# test skipped exits 77, which CTest counts as a skip (SKIP_RETURN_CODE),
# and a run which exited 0 having run no test at all fails: the suite
# listed for it no longer exists. A program's own 77 becomes 1, so that a
# failure is never taken for a skip.
set -u
"$@" 2>&1 | awk '
	{ print; fflush() }
	/^\[==========\] [0-9]+ tests? from [0-9]+ test suites? ran\./ { ran = $2 + 0; finished = 1 }
	/^\[  PASSED  \] 0 tests\.$/ { nonePassed = 1 }
	/^\[  SKIPPED \] [0-9]+ tests?, listed below:$/ { skipped = 1 }
	END {
		if (finished && ran == 0) exit 3
		if (finished && nonePassed && skipped) exit 2
		exit 0
	}'
codes=("${PIPESTATUS[@]}")
program=${codes[0]}
if ((program != 0)); then
	((program == 77)) && exit 1
	exit "$program"
fi
case ${codes[1]} in
2) exit 77 ;;
3)
	echo "zRunSuite: no test ran: the program has no suite of that name (list its tests again)"
	exit 1
	;;
esac
exit 0
