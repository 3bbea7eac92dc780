#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// Big-endian reads from a block of bytes the caller keeps alive, which
// stop at its end: past it every read gives 0 and Ok() turns false, so a
// caller reads a whole record and checks once.
class ffBigEndianReader {
public:
	ffBigEndianReader(const uint8_t* data, size_t size) : fData(data), fSize(size) {}
	explicit ffBigEndianReader(const std::vector<uint8_t>& bytes) : fData(bytes.data()), fSize(bytes.size()) {}

	// The next bytes (at most 8) as one number.
	uint64_t Read(size_t bytes)
	{
		if (!fOk || bytes > fSize - fAt) {
			fOk = false;
			return 0;
		}
		uint64_t value = 0;
		for (size_t i = 0; i < bytes; i++)
			value = value << 8 | fData[fAt + i];
		fAt += bytes;
		return value;
	}
	uint32_t U32() { return uint32_t(Read(4)); }
	uint64_t U64() { return Read(8); }
	void Skip(size_t bytes) { fAt = bytes <= fSize - fAt && fOk ? fAt + bytes : (fOk = false, fSize); }

	size_t At() const { return fAt; }
	size_t Left() const { return fSize - fAt; }
	bool Ok() const { return fOk; }

private:
	const uint8_t* fData;
	size_t fSize;
	size_t fAt = 0;
	bool fOk = true;
};
