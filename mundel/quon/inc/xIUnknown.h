#pragma once
#include <cstdint>

// The root of every interface that crosses library and plug-in borders.
// Interfaces are named by plain strings ("jigXIPluginInfo" ...); asking an
// object for one it implements hands out that interface with a reference
// the receiver must Release. Each interface derives from this one alone,
// so an interface pointer and its xIUnknown pointer are the same address.
class xIUnknown {
public:
	// 0 with *out set and a reference taken (none when out is null); -1
	// with *out null when the object does not implement the name.
	virtual int32_t QueryInterface(const char* name, void** out) = 0;
	virtual int32_t AddRef() = 0;   // the new count
	virtual int32_t Release() = 0;  // the new count; the object goes at 0

protected:
	virtual ~xIUnknown() = default;  // objects go through Release, never delete
};
