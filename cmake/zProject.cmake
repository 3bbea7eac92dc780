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

# Sources of a library folder: every .cpp below src/, found again at each build.
function(z_glob_sources out)
	set(found)
	foreach(dir IN LISTS ARGN)
		file(GLOB_RECURSE part CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.c")
		list(APPEND found ${part})
	endforeach()
	set(${out} ${found} PARENT_SCOPE)
endfunction()

# One GoogleTest program per test folder; each test becomes a CTest test.
# Extra arguments are the libraries the tests link.
function(z_add_tests name dir)
	file(GLOB_RECURSE tests CONFIGURE_DEPENDS "${dir}/*.cpp")
	if(NOT tests)
		return()
	endif()
	add_executable(${name} ${tests})
	target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest GTest::gtest_main GTest::gmock)
	target_include_directories(${name} PRIVATE ${dir})
	target_compile_definitions(${name} PRIVATE
		Z_TEST_DATA_DIR="${dir}/testdata"
		Z_TEST_BINARY_DIR="${CMAKE_CURRENT_BINARY_DIR}")
	include(GoogleTest)
	gtest_discover_tests(${name}
		DISCOVERY_MODE PRE_TEST
		WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
		PROPERTIES ENVIRONMENT "Z_NO_REALTIME=1;LC_ALL=C.UTF-8" TIMEOUT 300)
endfunction()
