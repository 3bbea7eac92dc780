#include "xCUnknown.h"

#include <cstdio>
#include <cstring>

xCUnknown::~xCUnknown()
{
	if (fRefCount.load(std::memory_order_acquire) != 0)
		std::printf("xCUnknown::~xCUnknown failed 32 Bit.\n");
}

int32_t xCUnknown::Concrete_AddRef()
{
	return fRefCount.fetch_add(1, std::memory_order_acq_rel) + 1;
}

int32_t xCUnknown::Concrete_Release()
{
	int32_t count = fRefCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
	if (count == 0)
		delete this;
	return count;
}

int32_t xCUnknown::Concrete_QueryInterface(const char*, void** out)
{
	if (out != nullptr)
		*out = nullptr;
	return -1;
}

bool xCUnknown::CompareInterfaceName(const char* a, const char* b)
{
	return a != nullptr && b != nullptr && std::strcmp(a, b) == 0;
}

int32_t xCUnknown::GetInterface(xIUnknown* iface, void** out)
{
	if (out == nullptr)
		return 0;
	*out = iface;
	Concrete_AddRef();
	return 0;
}
