#pragma once
#include <cstdint>
#include <memory>

#include "zString.h"

class wiCaptureSourceMixer;

// Walks the input data sources of one capture device (the items of its
// card's capture-source control). Source IDs are the item's index plus 1,
// so 0 means none. One thread at a time.
class wiCADeviceSourceIter {
public:
	explicit wiCADeviceSourceIter(const char* device);
	explicit wiCADeviceSourceIter(std::unique_ptr<wiCaptureSourceMixer> mixer);
	~wiCADeviceSourceIter();

	void Init() { fIndex = 0; }
	void Next() { fIndex++; }
	bool Done() const { return fIndex >= fCount; }
	void Print() const {}
	uint32_t CurrentID() const;                 // 0 past the end or without a list
	int32_t CurrentName(zString& outName) const;  // -1 without a name
	// Makes the current source the device's input: 0, -1 on failure,
	// 'what' without a list.
	int32_t SetCurrentToActive();
	bool IsCurrentActive() const;
	// From the first source, stops at the first whose name equals name: 0.
	// Else -1 with the index past the end (-1 without a name).
	int32_t FindNamedSource(const char* name);

private:
	std::unique_ptr<wiCaptureSourceMixer> fMixer;
	int32_t fCount = 0;
	int32_t fIndex = 0;
};
