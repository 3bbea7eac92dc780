#include "zLibrary.h"

#include <cstring>
#include <dlfcn.h>
#include <new>

#include "zErrors.h"
#include "zFSPath.h"

namespace {

// Through dlopen and dlsym. Never dlclose: a plug-in's objects, vtables
// and registrations would dangle.
class zLibrary_posix : public zLibrary {
public:
	int32_t Open(const char* path) override
	{
		Close();
		if (path == nullptr)
			return zerr_failed;
		zString file;
		if (int32_t err = file_to_load(path, &file); err < 0)
			return err;
		fHandle = dlopen(file, RTLD_NOW | RTLD_LOCAL);
		if (fHandle == nullptr) {
			dlerror();  // fetched, so it does not linger for a later caller
			return zerr_failed;
		}
		return 0;
	}

	int32_t Close() override
	{
		fHandle = nullptr;
		return 0;
	}

	void* Find(const char* symbol) override
	{
		if (fHandle == nullptr || symbol == nullptr)
			return nullptr;
		void* address = dlsym(fHandle, symbol);
		if (address == nullptr)
			dlerror();
		return address;
	}

private:
	// "x.so" is loaded as it is; "Name.plugin" by its "Name.so". A path
	// without "/" gets "./" so that dlopen never searches the library path.
	static int32_t file_to_load(const char* path, zString* file)
	{
		zFSPath folder(path);
		zString extension(folder.GetExtension());
		*file = std::strchr(path, '/') == nullptr ? "./" : "";
		if (extension == "so") {
			*file += folder.String();
			return 0;
		}
		zFSPath name(folder.GetLeaf());
		name.StripFileExtension();
		if (extension != "plugin" || name.Length() == 0)
			return zerr_failed;
		folder.GoChild(name);
		*file += folder.String();
		*file += ".so";
		return 0;
	}

	void* fHandle = nullptr;  // forgotten, never closed
};

}  // namespace

zLibrary* zLibrary::Factory()
{
	return new (std::nothrow) zLibrary_posix;
}
