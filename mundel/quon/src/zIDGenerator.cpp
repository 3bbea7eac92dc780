#include "zIDGenerator.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "zString.h"
#include "zTrace.h"

std::atomic<uint32_t> zIDGenerator::fCurrentID{0};

namespace {

constexpr uint32_t kFirstExhaustedID = 0xFFFFFFFE;

// Fills the buffer from the kernel's random source; false when it cannot.
bool random_bytes(uint8_t* buffer, size_t length)
{
	size_t filled = 0;
	while (filled < length) {
		ssize_t got = getrandom(buffer + filled, length - filled, 0);
		if (got < 0) {
			if (errno == EINTR)
				continue;
			return false;
		}
		filled += size_t(got);
	}
	return true;
}

}  // namespace

uint32_t zIDGenerator::Generate(char)
{
	uint32_t id = fCurrentID.fetch_add(1, std::memory_order_seq_cst) + 1;
	// Handing out a number twice would confuse tables and observers for
	// good; stopping is the only safe answer.
	if (id >= kFirstExhaustedID || id == 0) {
		zTrace::Default()->TraceNote("zIDGenerator: Please contact tolv tech support error: id overflow\n");
		std::exit(1);
	}
	return id;
}

const char* zIDGenerator::GenerateUUID(zString& out)
{
	uint8_t bytes[16];
	if (!random_bytes(bytes, sizeof bytes)) {
		out.SetString(nullptr);
		return out.String();
	}
	bytes[6] = uint8_t((bytes[6] & 0x0F) | 0x40);  // version 4: random
	bytes[8] = uint8_t((bytes[8] & 0x3F) | 0x80);  // the RFC 4122 variant
	out.sprintf("%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X",
		bytes[0], bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7],
		bytes[8], bytes[9], bytes[10], bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
	return out.String();
}

extern "C" uint32_t GetIDFromZGenerator()
{
	return zIDGenerator::Generate('x');
}
