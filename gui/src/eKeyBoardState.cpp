// The keyboard snapshot: which keys are down, as the platform reads them.
#include <atomic>
#include <cstring>

#include "eKeyBoard.h"

namespace {

std::atomic<eKeyBoard::StateReader> gReader{nullptr};
std::atomic<eKeyBoard::ActiveQuery> gActive{nullptr};

constexpr int32_t kCodeCommand = 55;
constexpr int32_t kCodeShift = 56;
constexpr int32_t kCodeOption = 58;
constexpr int32_t kCodeControl = 59;

}  // namespace

void eKeyBoard::SetPlatform(StateReader reader, ActiveQuery active)
{
	gReader.store(reader);
	gActive.store(active);
}

eKeyBoard::eKeyBoard(uint32_t flags)
{
	// Bit 0 of flags takes the snapshot at construction; without it GetState has to be called to
	// read the keys.
	if ((flags & 1) != 0)
		GetState();
}

void eKeyBoard::GetState()
{
	std::memset(fMap, 0, sizeof fMap);
	// Without a reader the map stays cleared, so every key counts as up.
	if (const StateReader reader = gReader.load(); reader != nullptr)
		reader(fMap);
}

bool eKeyBoard::is_key_down(int32_t code) const
{
	if (code < 0 || code >= kMapBytes * 8)
		return false;
	// One bit per key, lowest bit first: code 59 is bit 3 of byte 7.
	return (fMap[code / 8] & (1u << (code % 8))) != 0;
}

bool eKeyBoard::IsKeyDown(int32_t code) const
{
	// With no active query installed, or one that answers false, every key reads as up.
	// GetModifiers skips this test and reads the map alone.
	const ActiveQuery active = gActive.load();
	return active != nullptr && active() && is_key_down(code);
}

int32_t eKeyBoard::GetModifiers() const
{
	int32_t bits = 0;
	if (is_key_down(kCodeControl))
		bits |= kControl;
	if (is_key_down(kCodeShift))
		bits |= kShift;
	if (is_key_down(kCodeCommand))
		bits |= kCommand;
	if (is_key_down(kCodeOption))
		bits |= kOption;
	return bits;
}
