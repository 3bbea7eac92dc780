#include "eCmd16ID.h"

#include "zStringID.h"
#include "zTrace.h"

eCmd16ID::eCmd16ID() : fRegistry(new zStringID())
{
}

eCmd16ID::~eCmd16ID()
{
	delete fRegistry;
}

int16_t eCmd16ID::ID(const char* command)
{
	if (command == nullptr)
		return -1;
	// Known commands are answered from the registry alone; its lock is
	// enough for a look-up.
	if (zVarID known = fRegistry->IDForString(command, true); known != 0)
		return int16_t(known);

	// A second look-up under the assignment lock: another thread may have
	// registered the command since, and its number is the one String maps
	// back.
	std::lock_guard<std::mutex> hold(fAssignLock);
	if (zVarID known = fRegistry->IDForString(command, true); known != 0)
		return int16_t(known);
	if (fLastAssigned >= kLastNumber) {
		zTrace::Default()->TraceNote("eCmd16ID: no command number left for \"%s\"\n", command);
		return -1;
	}
	const int32_t number = fLastAssigned + 1;
	if (fRegistry->Add(zVarID(number), command) != 0)
		return -1;
	fLastAssigned = number;
	return int16_t(number);
}

const char* eCmd16ID::String(int16_t number)
{
	if (number <= 0)
		return nullptr;
	return fRegistry->StringForID(zVarID(number), nullptr);
}
