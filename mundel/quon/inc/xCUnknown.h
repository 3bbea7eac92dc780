#pragma once
#include <atomic>
#include <cstdint>

#include "xIUnknown.h"

// The reference-counted base of every concrete object that hands out
// interfaces. The count starts at 1 (the creator's reference) and changes
// by atomic add, so references may be taken and dropped on any thread;
// the last Release deletes the object.
//
// A concrete class derives from xCObject<its interfaces...> and overrides
// Concrete_QueryInterface: it compares the name with each of its interface
// names (CompareInterfaceName), answers with GetInterface(the matching
// sub-object, out), and falls back to its base class.
class xCUnknown {
public:
	xCUnknown() = default;
	xCUnknown(const xCUnknown&) = delete;
	xCUnknown& operator=(const xCUnknown&) = delete;

	int32_t Concrete_AddRef();   // the new count
	int32_t Concrete_Release();  // the new count; deletes the object at 0
	// The base implements nothing: -1, *out null.
	virtual int32_t Concrete_QueryInterface(const char* name, void** out);

	static bool CompareInterfaceName(const char* a, const char* b);  // false for null

protected:
	// Deleting an object that still has references writes a diagnostic line.
	virtual ~xCUnknown();
	// 0; with out given, *out = the sub-object and a reference taken.
	virtual int32_t GetInterface(xIUnknown* iface, void** out);

private:
	std::atomic<int32_t> fRefCount{1};
};

// An xCUnknown implementing the given interfaces: the xIUnknown operations
// of every interface forward to the object's own.
template <typename... Interfaces>
class xCObject : public xCUnknown, public Interfaces... {
	static_assert(sizeof...(Interfaces) > 0, "an object implements at least one interface");

public:
	int32_t QueryInterface(const char* name, void** out) override
	{
		return Concrete_QueryInterface(name, out);
	}
	int32_t AddRef() override { return Concrete_AddRef(); }
	int32_t Release() override { return Concrete_Release(); }
};
