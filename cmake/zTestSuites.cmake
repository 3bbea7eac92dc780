# Read by CTest, before it runs the tests, when a GoogleTest program is newer
# than its list: asks the program for its tests and writes one CTest test per
# test suite, which runs the suite's tests in one process. A process per test
# cost more than most tests do (a sanitized program's start and exit, the
# libraries it loads, the leak check); a suite shares its fixture's kind of
# set-up and keeps the failures of one part of the code together.
cmake_policy(VERSION 3.25)

# The suites of a --gtest_list_tests listing, in order, in ${out}; in
# ${out}_disabled those whose tests are all disabled; in ${out}_error why
# the listing cannot be read, or "": it names no suite, or it has a line
# that is neither a suite, nor a test of one, nor the line GoogleTest's
# own main() starts with.
function(z_listed_suites listing out)
	set(suites)
	set(disabled)
	set(error "")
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
		elseif(NOT line MATCHES "^Running main\\(\\) from ")
			set(error "a line that names no suite or test: \"${line}\"")
			break()
		endif()
	endforeach()
	if(suite AND NOT enabled)
		list(APPEND disabled ${suite})
	endif()
	if(NOT error AND NOT suites)
		set(error "no test suite is listed")
	endif()
	set(${out} ${suites} PARENT_SCOPE)
	set(${out}_disabled ${disabled} PARENT_SCOPE)
	set(${out}_error "${error}" PARENT_SCOPE)
endfunction()

# Writes to ${file} an add_test for each suite of program, run in workdir
# through runner (zRunSuite.sh) with the environment env (a list) and
# timeout seconds to finish the suite. A program that cannot list its
# tests, or whose listing cannot be read, gets no list: one failing test
# in its name says why, and the next run asks it again.
function(z_write_suite_tests program runner workdir file env timeout)
	execute_process(COMMAND ${program} --gtest_list_tests
		WORKING_DIRECTORY ${workdir} TIMEOUT 120
		OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE result)
	set(error "")
	if(NOT result EQUAL 0)
		set(error "could not list its tests (${result}): ${listing}${errors}")
	else()
		z_listed_suites("${listing}" suites)
		if(suites_error)
			set(error "its list of tests cannot be read: ${suites_error}")
		endif()
	endif()
	if(error)
		file(REMOVE ${file})
		string(REGEX REPLACE "[;\n]+" " " error "${error}")
		get_filename_component(name ${program} NAME)
		add_test(${name}_LISTING sh -c "echo \"$1\" >&2; exit 1" sh "${program} ${error}")
		return()
	endif()
	set(content "")
	foreach(suite IN LISTS suites)
		string(APPEND content
			"add_test([==[${suite}]==] bash [==[${runner}]==] [==[${program}]==] [==[--gtest_filter=${suite}.*]==])\n"
			"set_tests_properties([==[${suite}]==] PROPERTIES WORKING_DIRECTORY [==[${workdir}]==]"
			" ENVIRONMENT [==[${env}]==] TIMEOUT ${timeout} SKIP_RETURN_CODE 77")
		if(suite IN_LIST suites_disabled)
			string(APPEND content " DISABLED TRUE")
		endif()
		string(APPEND content ")\n")
	endforeach()
	file(WRITE ${file} "${content}")
endfunction()
