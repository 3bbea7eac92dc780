/*
 * Finds an optional shared library beside the running program and hands out its video_received
 * function, looking once per process and remembering a failure as null too.
 */
#include "wiCaptureHook.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <mutex>
#include <string>

wiCaptureHook::VideoReceived wiCaptureHook::Load(const char* path)
{
	if (!path)
		return nullptr;
	// RTLD_NOW makes a library with unresolved functions fail here instead of in the middle of a
	// capture.
	void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
	if (!library)
		return nullptr;
	auto found = reinterpret_cast<VideoReceived>(dlsym(library, "video_received"));
	if (!found)
		dlclose(library);
	return found;
}

wiCaptureHook::VideoReceived wiCaptureHook::Default()
{
	static std::once_flag once;
	static VideoReceived hook = nullptr;
	std::call_once(once, [] {
		char program[PATH_MAX];
		const ssize_t length = readlink("/proc/self/exe", program, sizeof program - 1);
		if (length <= 0)
			return;
		// readlink adds no terminating zero, so the length bounds the string.
		std::string folder(program, size_t(length));
		folder.erase(folder.rfind('/'));
		hook = Load((folder + "/../Resources/norvessa.so").c_str());
	});
	return hook;
}
