#pragma once
#include <atomic>
#include <cstdint>
#include <string>

#include "roMold.h"
#include "xCUnknown.h"

// A mold that recognises source records of one "type", answers with a
// given result, and describes itself a given number of times. It counts
// how often it was asked.
class roFakeMold : public xCObject<roXIFactoryMold> {
public:
	static constexpr int32_t kNotMine = -2047;

	roFakeMold(const char* name, const char* handles, int32_t result = 0, int32_t descriptions = 1)
		: fName(name), fHandles(handles), fResult(result), fDescriptions(descriptions) {}

	void Refresh() override { fRefreshes++; }
	int32_t CreateRenderer(zRecord* source, zList<roRenderer*>* renderers, roBufferGroup* group,
		xIUnknown* host, zRecord* scratch, bool* outHandled, zRecord* result) override;
	void BeginDescribe() override { fNext = 0; }
	void EndDescribe() override { fEnded++; }
	int32_t Describe(zRecord* record) override;

	const std::string& Name() const { return fName; }
	int32_t Asked() const { return fAsked; }
	int32_t Ended() const { return fEnded; }

private:
	std::string fName;
	std::string fHandles;
	int32_t fResult;
	int32_t fDescriptions;
	int32_t fNext = 0;
	int32_t fAsked = 0;
	int32_t fEnded = 0;
	int32_t fRefreshes = 0;
};

// The built-in makers of the test program answer these molds; the Core
// Image filter maker gives null while this is false.
inline std::atomic<bool> gCoreImageFiltersAvailable{true};
