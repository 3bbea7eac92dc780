#include "bPrefs.h"

#include <mutex>

namespace {

std::mutex gLock;
zRecord gGeneral;      // guarded by gLock
zRecord gPerformance;  // guarded by gLock

zRecord copy_of(const zRecord& section)
{
	std::lock_guard<std::mutex> hold(gLock);
	return zRecord(section);
}

void replace(zRecord& section, const zRecord& with)
{
	std::lock_guard<std::mutex> hold(gLock);
	section.Copy(with, true, false);
}

}  // namespace

namespace bPrefs {

zRecord General() { return copy_of(gGeneral); }
void SetGeneral(const zRecord& section) { replace(gGeneral, section); }
zRecord Performance() { return copy_of(gPerformance); }
void SetPerformance(const zRecord& section) { replace(gPerformance, section); }

}  // namespace bPrefs
