#pragma once
#include <cstdint>
#include <mutex>

class zStringID;

// Command strings to the 16-bit command numbers that menu items and the
// system's keyboard commands carry, and back. Numbers start at 1, are
// handed out in first-use order and never reused. One table per window
// manager, which owns it. Every call is safe from any thread.
class eCmd16ID {
public:
	static constexpr int32_t kLastNumber = 0x7fff;  // numbers beyond would read back negative

	eCmd16ID();
	~eCmd16ID();
	eCmd16ID(const eCmd16ID&) = delete;
	eCmd16ID& operator=(const eCmd16ID&) = delete;

	// The command's number, assigning the next one on first use. Two
	// threads asking for one new string get the same number. -1 for a null
	// command, and for every new command once kLastNumber numbers are out
	// (traced): a 16-bit number must never stand for two commands.
	int16_t ID(const char* command);
	// The command of a number handed out, valid while the table lives;
	// null for any other number.
	const char* String(int16_t number);

private:
	zStringID* fRegistry;       // owned; has its own lock
	std::mutex fAssignLock;     // makes look-up and assignment one step
	int32_t fLastAssigned = 0;  // guarded by fAssignLock
};
