# Build settings shared by every target of the project.

add_compile_options(
	-Wall -Wextra -Wno-multichar -Werror=format-security -Wformat=2
	-fno-strict-aliasing)

if(Z_SANITIZE STREQUAL "address")
	add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined
		-fno-omit-frame-pointer)
	add_link_options(-fsanitize=address,undefined)
elseif(Z_SANITIZE STREQUAL "thread")
	add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
	add_link_options(-fsanitize=thread)
elseif(NOT Z_SANITIZE STREQUAL "")
	message(FATAL_ERROR "Z_SANITIZE must be address, thread or empty")
endif()

# A sanitizer build exists to run the tests: -O1, as the sanitizers are
# meant to be used, and line tables, which is all their reports print, build
# in about half the time of -O2 with full debug information.
if(NOT Z_SANITIZE STREQUAL "")
	foreach(lang C CXX)
		set(CMAKE_${lang}_FLAGS_RELWITHDEBINFO "-O1 -g1 -DNDEBUG")
	endforeach()
endif()

# Unity builds: each target's sources are compiled in batches, one compiler
# run per batch, which saves parsing the same headers once per file. A batch
# of 8 keeps two processors busy on most targets and a one-file edit
# recompiles seven neighbours; configure with -DZ_UNITY=OFF for a tight
# single-file edit loop. The project writes the batches itself (z_unity_all)
# rather than through CMake's UNITY_BUILD, whose batches name their files by
# full path: ours name them relative to the batch, so the compiler cache
# serves them to every checkout. CMake's switches still say what stays out:
# a target's UNITY_BUILD set OFF, a file's SKIP_UNITY_BUILD_INCLUSION.
option(Z_UNITY "Compile each target's sources in batches (unity build)" ON)
set(Z_UNITY_BATCH_SIZE 8 CACHE STRING "Source files per unity batch")
# A test whose fixture lives in an anonymous namespace is an included file
# in a batch, where GCC warns of the fixture's linkage as it does in headers.
if(Z_UNITY)
	add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Wno-subobject-linkage>)
endif()

# The full path of target's source in ${out}, or "" where the source is not
# a C++ file that a batch could include (a generator expression, a C file).
function(z_unity_path target source out)
	set(path "")
	if(NOT source MATCHES "\\$<" AND source MATCHES "\\.(cpp|cc|cxx)$")
		get_target_property(dir ${target} SOURCE_DIR)
		cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${dir} NORMALIZE OUTPUT_VARIABLE path)
	endif()
	set(${out} ${path} PARENT_SCOPE)
endfunction()

# Counts, for every C++ source of dir's targets and those below, the targets
# that compile it: a file two targets share stays out of batches, since the
# batched one marks its members as not compiled for the whole folder.
function(z_unity_count_users dir)
	get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
	foreach(target IN LISTS targets)
		get_target_property(type ${target} TYPE)
		get_target_property(imported ${target} IMPORTED)
		if(type STREQUAL "INTERFACE_LIBRARY" OR type STREQUAL "UTILITY" OR imported)
			continue()
		endif()
		get_target_property(sources ${target} SOURCES)
		foreach(source IN LISTS sources)
			z_unity_path(${target} ${source} path)
			if(path)
				string(MD5 key ${path})
				set_property(GLOBAL APPEND PROPERTY Z_UNITY_USERS_${key} ${target})
			endif()
		endforeach()
	endforeach()
	get_property(folders DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
	foreach(folder IN LISTS folders)
		z_unity_count_users(${folder})
	endforeach()
endfunction()

# The C++ sources of target that may join a batch, as full paths, in the
# target's order; the rest of its sources go to ${keep}.
function(z_unity_members target out keep)
	get_target_property(sources ${target} SOURCES)
	set(members)
	set(others)
	foreach(source IN LISTS sources)
		set(member OFF)
		z_unity_path(${target} ${source} path)
		if(path)
			get_source_file_property(skip ${path} TARGET_DIRECTORY ${target} SKIP_UNITY_BUILD_INCLUSION)
			get_source_file_property(generated ${path} TARGET_DIRECTORY ${target} GENERATED)
			string(MD5 key ${path})
			get_property(users GLOBAL PROPERTY Z_UNITY_USERS_${key})
			list(LENGTH users shared)
			if(NOT skip AND NOT generated AND EXISTS ${path} AND shared EQUAL 1)
				set(member ON)
			endif()
		endif()
		if(member)
			list(APPEND members ${path})
		else()
			list(APPEND others ${source})
		endif()
	endforeach()
	set(${out} ${members} PARENT_SCOPE)
	set(${keep} ${others} PARENT_SCOPE)
endfunction()

# Compiles target's C++ sources in batches of Z_UNITY_BATCH_SIZE that
# include them by relative path; a target of one file keeps it.
function(z_unity_target target)
	get_target_property(type ${target} TYPE)
	get_target_property(unity ${target} UNITY_BUILD)
	get_target_property(imported ${target} IMPORTED)
	if(type STREQUAL "INTERFACE_LIBRARY" OR type STREQUAL "UTILITY" OR imported
		OR (NOT unity MATCHES "-NOTFOUND$" AND NOT unity))
		return()
	endif()
	z_unity_members(${target} members others)
	list(LENGTH members count)
	if(count LESS 2)
		return()
	endif()
	get_target_property(binary ${target} BINARY_DIR)
	set(folder ${binary}/CMakeFiles/${target}.dir/z_unity)
	set(batches)
	set(content "")
	set(index 0)
	set(filled 0)
	foreach(path IN LISTS members)
		cmake_path(RELATIVE_PATH path BASE_DIRECTORY ${folder} OUTPUT_VARIABLE relative)
		string(APPEND content "#include \"${relative}\"\n")
		math(EXPR filled "${filled} + 1")
		if(filled EQUAL Z_UNITY_BATCH_SIZE)
			file(CONFIGURE OUTPUT ${folder}/batch_${index}.cpp CONTENT "${content}")
			list(APPEND batches ${folder}/batch_${index}.cpp)
			math(EXPR index "${index} + 1")
			set(content "")
			set(filled 0)
		endif()
	endforeach()
	if(filled GREATER 0)
		file(CONFIGURE OUTPUT ${folder}/batch_${index}.cpp CONTENT "${content}")
		list(APPEND batches ${folder}/batch_${index}.cpp)
	endif()
	# The members stay sources of the target, not compiled, so that what
	# reads a target's sources (Qt's moc among them) still finds them.
	set_source_files_properties(${members} TARGET_DIRECTORY ${target}
		PROPERTIES HEADER_FILE_ONLY ON)
	set_property(TARGET ${target} PROPERTY SOURCES ${others} ${members} ${batches})
endfunction()

# Batches every target of dir and of the folders below it. Call once, at the
# end of the top folder, after every target has all its sources.
function(z_unity_all dir)
	if(NOT Z_UNITY)
		return()
	endif()
	z_unity_count_users(${dir})
	z_unity_batch_folder(${dir})
endfunction()

function(z_unity_batch_folder dir)
	get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
	foreach(target IN LISTS targets)
		z_unity_target(${target})
	endforeach()
	get_property(folders DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
	foreach(folder IN LISTS folders)
		z_unity_batch_folder(${folder})
	endforeach()
endfunction()

# LLVM's linker links the large sanitized test programs in about a third of
# the time the default one takes; without it the default one is used.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld Z_HAVE_LLD)
if(Z_HAVE_LLD)
	add_link_options(-fuse-ld=lld)
endif()

# Sources of a library folder: every .cpp below src/, found again at each build.
function(z_glob_sources out)
	set(found)
	foreach(dir IN LISTS ARGN)
		file(GLOB_RECURSE part CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.c")
		list(APPEND found ${part})
	endforeach()
	set(${out} ${found} PARENT_SCOPE)
endfunction()

# GoogleTest's and GoogleMock's headers are most of what a test file costs
# to parse: they are precompiled once, in a program of their own whose
# command line names no path of the checkout (the compiler cache then serves
# the header to every checkout), and every test program reuses them.
function(z_test_headers_host)
	if(TARGET z_test_headers)
		return()
	endif()
	set(source ${CMAKE_BINARY_DIR}/z_test_headers.cpp)
	file(CONFIGURE OUTPUT ${source} CONTENT "int main() { return 0; }\n")
	add_executable(z_test_headers EXCLUDE_FROM_ALL ${source})
	target_link_libraries(z_test_headers PRIVATE GTest::gtest GTest::gmock)
	target_precompile_headers(z_test_headers PRIVATE <gtest/gtest.h> <gmock/gmock.h>)
	z_test_header_options(z_test_headers)
endfunction()

# The options a precompiled header must share with every file that uses it:
# the test programs' threads (-pthread defines _REENTRANT, which the C
# library's headers read) and position independent code (Qt asks -fPIC of
# the programs that use it).
function(z_test_header_options name)
	target_compile_options(${name} PRIVATE -pthread -fPIC)
	if(NOT Z_SANITIZE STREQUAL "")
		target_compile_options(${name} PRIVATE -Og)
	endif()
endfunction()

# Compiles a test program's own code: with the shared GoogleTest headers
# and, in a checking build, lightly: at -Og it builds in about two thirds of
# the time -O1 takes, and the code under test keeps its -O1.
function(z_compile_as_test name)
	z_test_headers_host()
	target_precompile_headers(${name} REUSE_FROM z_test_headers)
	z_test_header_options(${name})
endfunction()

# A kit that several test programs share (fakes, fixtures, a test X
# server), compiled once as objects that each program links whole. Extra
# arguments are its sources; the kit names what it uses itself.
function(z_add_test_kit name)
	add_library(${name} OBJECT ${ARGN})
	target_link_libraries(${name} PUBLIC GTest::gtest GTest::gmock)
	if(NOT Z_SANITIZE STREQUAL "")
		target_compile_options(${name} PRIVATE -Og)
	endif()
endfunction()

# z_test_paths(target NAME path [NAME path ...]): the paths of the checkout
# and of the build folder that target's code reads as zTestPath(NAME)
# (mundel/testkit/zTestPaths.h); a path may be a generator expression such
# as $<TARGET_FILE:program>. A kit's paths go to each program that links it.
# They never reach a compile line, which the compiler cache hashes: each
# program gets one generated source holding them (z_test_paths_all).
function(z_test_paths target)
	set_property(TARGET ${target} APPEND PROPERTY Z_TEST_PATHS ${ARGN})
	target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/mundel/testkit)
endfunction()

# The paths given to target and to the kits it links, NAME path pairs, into
# ${out}, target's own first; the list named seen_var holds the targets
# already visited.
function(z_test_paths_gather target out seen_var)
	set(pairs)
	get_target_property(own ${target} Z_TEST_PATHS)
	if(own)
		list(APPEND pairs ${own})
	endif()
	set(links)
	foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
		get_target_property(part ${target} ${property})
		if(part)
			list(APPEND links ${part})
		endif()
	endforeach()
	foreach(link IN LISTS links)
		string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
		if(NOT TARGET "${link}" OR link IN_LIST ${seen_var})
			continue()
		endif()
		get_target_property(imported ${link} IMPORTED)
		if(imported)
			continue()
		endif()
		list(APPEND ${seen_var} ${link})
		z_test_paths_gather(${link} part ${seen_var})
		list(APPEND pairs ${part})
	endforeach()
	set(${out} ${pairs} PARENT_SCOPE)
	set(${seen_var} ${${seen_var}} PARENT_SCOPE)
endfunction()

# Writes target's table of paths, each name once: the first pair of a name
# wins, so a program's own path (a copy of the resources in the build
# folder, say) is the one its kits read too.
function(z_test_paths_source target pairs)
	set(names)
	set(rows)
	set(Z_TEST_PATHS_TARGET ${target})
	list(LENGTH pairs count)
	math(EXPR last "${count} - 1")
	foreach(index RANGE 0 ${last} 2)
		math(EXPR next "${index} + 1")
		list(GET pairs ${index} name)
		list(GET pairs ${next} path)
		if(name IN_LIST names)
			continue()
		endif()
		list(APPEND names ${name})
		string(REPLACE "\\" "\\\\" path "${path}")
		string(REPLACE "\"" "\\\"" path "${path}")
		list(APPEND rows "\t{ \"${name}\", \"${path}\" },")
	endforeach()
	string(JOIN "\n" Z_TEST_PATHS_TABLE ${rows})
	file(READ ${PROJECT_SOURCE_DIR}/mundel/testkit/zTestPaths.cpp.in template)
	string(CONFIGURE "${template}" content @ONLY)
	get_target_property(binary ${target} BINARY_DIR)
	set(source ${binary}/CMakeFiles/${target}.dir/z_test_paths.cpp)
	file(GENERATE OUTPUT ${source} CONTENT "${content}")
	set_source_files_properties(${source} TARGET_DIRECTORY ${target}
		PROPERTIES GENERATED ON SKIP_UNITY_BUILD_INCLUSION ON)
	target_sources(${target} PRIVATE ${source})
	target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/mundel/testkit)
endfunction()

# Gives every program of dir and of the folders below it that has paths,
# its own or its kits', the source that holds them. Call once, at the end
# of the top folder, after every target has its links.
function(z_test_paths_all dir)
	get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
	foreach(target IN LISTS targets)
		get_target_property(type ${target} TYPE)
		if(NOT type STREQUAL "EXECUTABLE")
			continue()
		endif()
		set(seen ${target})
		z_test_paths_gather(${target} pairs seen)
		if(pairs)
			z_test_paths_source(${target} "${pairs}")
		endif()
	endforeach()
	get_property(folders DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
	foreach(folder IN LISTS folders)
		z_test_paths_all(${folder})
	endforeach()
endfunction()

# One GoogleTest program per test folder; each test suite becomes a CTest
# test. Extra arguments are the libraries the tests link.
function(z_add_tests name dir)
	file(GLOB_RECURSE tests CONFIGURE_DEPENDS "${dir}/*.cpp")
	if(NOT tests)
		return()
	endif()
	add_executable(${name} ${tests})
	target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest GTest::gtest_main GTest::gmock)
	z_compile_as_test(${name})
	set_property(GLOBAL APPEND PROPERTY Z_TEST_PROGRAMS ${name})
	target_include_directories(${name} PRIVATE ${dir})
	z_test_paths(${name} Z_TEST_DATA_DIR "${dir}/testdata" Z_TEST_BINARY_DIR "${CMAKE_CURRENT_BINARY_DIR}")
	z_add_suite_tests(${name})
endfunction()

# Makes each test suite of the GoogleTest program target a CTest test, run
# in the program's folder through cmake/zRunSuite.sh (a suite counts as
# skipped only when its tests were all skipped and it exited 0); CTest
# lists the suites when the program, the build rules that wrote the lists,
# or what they say of its tests (their environment) are newer than its
# list (cmake/zTestSuites.cmake).
function(z_add_suite_tests target)
	set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake)
	set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake)
	set(here ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
	set(script ${here}/zTestSuites.cmake)
	set(runner ${here}/zRunSuite.sh)
	# A program adds variables of its own with its Z_TEST_ENVIRONMENT.
	set(extra "$<TARGET_PROPERTY:${target},Z_TEST_ENVIRONMENT>")
	set(env "Z_NO_REALTIME=1;LC_ALL=C.UTF-8$<$<BOOL:${extra}>:;${extra}>")
	file(GENERATE OUTPUT ${include_file} CONTENT
"set(program [==[$<TARGET_FILE:${target}>]==])
set(list_file [==[${list_file}]==])
if(NOT EXISTS \${program})
	add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)
	return()
endif()
set(stale OFF)
# This file is written again only when what it says changes (a test's
# environment in the build rules among it).
foreach(newer IN ITEMS \${program} [==[${include_file}]==] [==[${script}]==] [==[${runner}]==]
		[==[${here}/zProject.cmake]==])
	if(NOT EXISTS \${list_file} OR NOT \${list_file} IS_NEWER_THAN \${newer})
		set(stale ON)
	endif()
endforeach()
if(stale)
	include([==[${script}]==])
	z_write_suite_tests(\"\${program}\" [==[${runner}]==] [==[${CMAKE_CURRENT_BINARY_DIR}]==] \"\${list_file}\" \"${env}\" 900)
endif()
if(EXISTS \${list_file})
	include(\"\${list_file}\")
endif()
")
	set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()

# Every program the tests run, and nothing else (no benchmarks, no tools the
# tests do not start): what a checking build needs to build. Call once, after
# every folder has added its tests; extra arguments name programs that tests
# added with add_test run.
function(z_add_test_programs_target)
	get_property(programs GLOBAL PROPERTY Z_TEST_PROGRAMS)
	add_custom_target(z_test_programs)
	add_dependencies(z_test_programs ${programs} ${ARGN})
endfunction()
