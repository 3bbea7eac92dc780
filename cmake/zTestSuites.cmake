# Read by CTest, before it runs the tests, when a GoogleTest program is newer
# than its list: asks the program for its tests and writes one CTest test per
# test suite, which runs the suite's tests in one process. A process per test
# cost more than most tests do (a sanitized program's start and exit, the
# libraries it loads, the leak check); a suite shares its fixture's kind of
# set-up and keeps the failures of one part of the code together.
cmake_policy(VERSION 3.25)

# The suites of a --gtest_list_tests listing, in order, in ${out}; in
# ${out}_disabled those whose tests are all disabled.
function(z_listed_suites listing out)
	set(suites)
	set(disabled)
	set(suite "")
	set(enabled OFF)
	string(REGEX MATCHALL "[^\n]+" lines "${listing}")
	foreach(line IN LISTS lines)
		if(line MATCHES "^([A-Za-z_][A-Za-z0-9_/]*)\\.( |$)")
			if(suite AND NOT enabled)
				list(APPEND disabled ${suite})
			endif()
			set(suite ${CMAKE_MATCH_1})
			list(APPEND suites ${suite})
			set(enabled OFF)
		elseif(suite AND line MATCHES "^  ([A-Za-z_][^ ]*)")
			if(NOT CMAKE_MATCH_1 MATCHES "^DISABLED_" AND NOT suite MATCHES "(^|/)DISABLED_")
				set(enabled ON)
			endif()
		endif()
	endforeach()
	if(suite AND NOT enabled)
		list(APPEND disabled ${suite})
	endif()
	set(${out} ${suites} PARENT_SCOPE)
	set(${out}_disabled ${disabled} PARENT_SCOPE)
endfunction()

# Writes to ${file} an add_test for each suite of program, run in workdir
# with the environment env (a list) and timeout seconds to finish the suite.
function(z_write_suite_tests program workdir file env timeout)
	execute_process(COMMAND ${program} --gtest_list_tests
		WORKING_DIRECTORY ${workdir} TIMEOUT 120
		OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE result)
	if(NOT result EQUAL 0)
		message(FATAL_ERROR "${program} could not list its tests (${result}):\n${listing}${errors}")
	endif()
	z_listed_suites("${listing}" suites)
	# A suite whose every test was skipped counts as skipped; the pattern
	# only matches a run that ended on the list of skipped tests, so a
	# failure or a report after it is never taken for a skip.
	set(skipped "\\[  PASSED  \\] 0 tests\\.\n\\[  SKIPPED \\] [^\n]*\n(\\[  SKIPPED \\][^\n]*\n)*(\n *YOU HAVE [0-9]+ DISABLED TESTS?\n\n)?$")
	set(content "")
	foreach(suite IN LISTS suites)
		string(APPEND content
			"add_test([==[${suite}]==] [==[${program}]==] [==[--gtest_filter=${suite}.*]==])\n"
			"set_tests_properties([==[${suite}]==] PROPERTIES WORKING_DIRECTORY [==[${workdir}]==]"
			" ENVIRONMENT [==[${env}]==] TIMEOUT ${timeout} SKIP_REGULAR_EXPRESSION [==[${skipped}]==]")
		if(suite IN_LIST suites_disabled)
			string(APPEND content " DISABLED TRUE")
		endif()
		string(APPEND content ")\n")
	endforeach()
	file(WRITE ${file} "${content}")
endfunction()
