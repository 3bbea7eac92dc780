#pragma once
#include <cstdint>
#include <vector>

#include "wiDevIterator.h"
#include "wiUtils.h"

// The device iterator over ALSA's capture devices (wiUtils) followed by
// the V4L2 cameras, with the FireWire camcorders merged in. The list is scanned by the first Init and kept until
// Refresh.
class wiDevIterator_alsa : public wiDevIterator {
public:
	wiDevIterator_alsa() = default;

	int32_t Init() override;
	int32_t Reset() override;
	int32_t Refresh() override;
	int32_t PrintAll() override;
	int32_t Next(wi_dev* out) override;

protected:
	~wiDevIterator_alsa() override = default;

private:
	std::vector<wiDeviceEntry> fList;
	bool fScanned = false;
	size_t fIndex = 0;
};
