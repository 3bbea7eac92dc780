#pragma once
#include <cstdint>

// A recursive mutual-exclusion lock. The owning thread may call Begin
// again; it must call End as often as Begin. Every lock of the system is
// made with mode 1, which takes no mutex at all while nobody contends.
// Made by Factory, deleted by its owner; safe to use from any thread.
class zCritical {
public:
	static zCritical* Factory(uint8_t mode);
	virtual ~zCritical() = default;

	virtual void Begin() = 0;
	virtual void End() = 0;

protected:
	explicit zCritical(uint8_t mode) : fMode(mode) {}

	const uint8_t fMode;
};

// Holds a zCritical for the scope: Begin in the constructor, End in the
// destructor.
class zCriticalLocker {
public:
	explicit zCriticalLocker(zCritical* lock) : fLock(lock) { fLock->Begin(); }
	~zCriticalLocker() { fLock->End(); }
	zCriticalLocker(const zCriticalLocker&) = delete;
	zCriticalLocker& operator=(const zCriticalLocker&) = delete;

private:
	zCritical* fLock;
};
