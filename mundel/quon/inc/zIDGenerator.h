#pragma once
#include <atomic>
#include <cstdint>

class zString;

// The process-wide source of unique numbers: table, record and observer
// IDs and other handles share one counter, so a number is never handed
// out twice in the life of the process. Safe from any thread.
class zIDGenerator {
public:
	// The next number, from 1 up to 0xFFFFFFFD. The kind names what the
	// number is for ('t' tables, 'd' records, 'o' observers, 'x' handles)
	// and does not change it. Running out ends the process.
	static uint32_t Generate(char kind);
	// Sets out to a new random UUID as 36 upper-case hexadecimal digits
	// and hyphens (8-4-4-4-12) and returns its characters; the empty text
	// when the system gives no random bytes.
	static const char* GenerateUUID(zString& out);

private:
	static std::atomic<uint32_t> fCurrentID;
};

extern "C" uint32_t GetIDFromZGenerator();  // Generate('x'), for plain C callers
