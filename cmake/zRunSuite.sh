#!/usr/bin/env bash
# Runs one suite of a GoogleTest program and passes its output on as it
# comes:
#   zRunSuite.sh <program> --gtest_filter=<suite>.* [arguments...]
# The verdict comes from what GoogleTest leaves when it finishes, never
# from the output: a run passes only when GoogleTest removed the file it
# makes at start (TEST_PREMATURE_EXIT_FILE) and wrote its report, so a
# program that ends before its tests' summary fails whatever its exit
# code. A run which exited 0 with every test skipped exits 77, which CTest
# counts as a skip (SKIP_RETURN_CODE); one which ran no test of the suite
# fails: the suite listed for it no longer exists. A program's own 77
# becomes 1, so that a failure is never taken for a skip.
set -u
suite=${2#--gtest_filter=}
suite=${suite%.\*}
work=$(mktemp -d "${TMPDIR:-/tmp}/zRunSuite.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
running=$work/running

# The log reads the same whatever the developer's environment says.
env -u GTEST_BRIEF GTEST_COLOR=no TEST_PREMATURE_EXIT_FILE="$running" GTEST_OUTPUT="xml:$work/report.xml" "$@"
program=$?
if ((program != 0)); then
	((program == 77)) && exit 1
	exit "$program"
fi
if [[ -e $running ]]; then
	echo "zRunSuite: the program exited 0 in the middle of its tests: GoogleTest did not finish them"
	exit 1
fi
# A program that re-runs itself for a test hands these on, so the report
# must be of this suite alone.
verdict=$(python3 - "$work/report.xml" "$suite" <<'EOF'
import sys
import xml.etree.ElementTree as tree
try:
	root = tree.parse(sys.argv[1]).getroot()
except (OSError, tree.ParseError) as error:
	print("no report:", error)
	sys.exit()
ran = [case for case in root.iter("testcase") if case.get("status") == "run"]
if any(case.get("classname") != sys.argv[2] for case in ran):
	print("other: the report is not of this suite alone")
elif any(case.find("failure") is not None for case in ran):
	print("failed")
elif not ran:
	print("none")
elif all(case.get("result") == "skipped" for case in ran):
	print("skipped")
else:
	print("passed")
EOF
)
case $verdict in
passed) exit 0 ;;
skipped) exit 77 ;;
none) echo "zRunSuite: no test ran: the program has no suite of that name (list its tests again)" ;;
failed) echo "zRunSuite: the program exited 0 although its report holds failures" ;;
*) echo "zRunSuite: GoogleTest did not finish the program's tests: $verdict" ;;
esac
exit 1
