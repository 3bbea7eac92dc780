#pragma once
#include <string>
#include <string_view>

// The folders, files and programs of the checkout and of the build folder
// that a test program or benchmark reads, each under a name
// ("Z_TEST_DATA_DIR"). CMake gives them to a program with z_test_paths
// (cmake/zProject.cmake), which writes them into one generated source of
// that program, compiled outside the unity batches: no other compile line
// names a path of the checkout, so a clone in another folder finds every
// other object of the program in the compiler cache.
//
// Safe from any thread and from static initialisers: the table is constant.

// The path configured under name. A name the program was not given is the
// program's own bug: it aborts, naming it.
const char* zTestPath(const char* name);

// The path below the one configured under name:
// zTestPath("Z_TEST_DATA_DIR", "fonts.conf") ends in "/testdata/fonts.conf".
std::string zTestPath(const char* name, std::string_view below);
