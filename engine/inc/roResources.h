#pragma once
#include <string>

// Where the engine finds the files it ships (readout programs, the
// encoded preview's spinner): the application's resources folder, set
// once at start-up before any output is drawn or read. Safe from any
// thread.
namespace roResources {

void SetFolder(const char* folder);
// The folder, a slash and the name.
std::string Path(const char* name);

}  // namespace roResources
