#pragma once
#include <cstdint>

// A loadable library: a ".so" file, or a plug-in folder "Name.plugin"
// holding "Name.so". Loaded code stays in the process for good: Close and
// the destructor only forget it, since objects and functions of a plug-in
// may outlive the library object. Made by Factory; the caller deletes it.
class zLibrary {
public:
	static zLibrary* Factory();  // unopened; null only when memory ran out

	zLibrary() = default;
	zLibrary(const zLibrary&) = delete;
	zLibrary& operator=(const zLibrary&) = delete;
	virtual ~zLibrary() = default;

	// Loads the path, binding every symbol now. -1 for any other
	// extension, or when it does not load.
	virtual int32_t Open(const char* path) = 0;
	virtual int32_t Close() = 0;  // 0
	// The address of the C function of that name, or null.
	virtual void* Find(const char* symbol) = 0;
};
