#include "zBoot.h"

namespace {

constexpr uint32_t kRegistered = 'pre_';
constexpr uint32_t kStarting = 'strt';
constexpr uint32_t kRunning = 'run_';
constexpr uint32_t kRegistryReady = 0x177ACA34;

struct zBootEntry {
	zBootProc startup;
	zBootProc shutdown;
	uint32_t state;
	uint32_t key;
	int32_t startOrder;  // 1 for the first module started; 0 until started
	zBootEntry* next;
};

// Registrations come from static initialisers of several libraries in an
// order nobody controls, so the registry must be usable before any
// constructor has run: a constant-initialised aggregate that sets itself
// up on first use.
struct Registry {
	uint32_t ready;
	zBootEntry* first;
	zBootEntry* last;
	int32_t nextOrder;
	int32_t startupCount;  // how often Startup ran
};

constinit Registry gRegistry{};

Registry& registry()
{
	if (gRegistry.ready != kRegistryReady)
		gRegistry = Registry{kRegistryReady, nullptr, nullptr, 1, 0};
	return gRegistry;
}

zBootEntry* find_entry(uint32_t key)
{
	for (zBootEntry* entry = registry().first; entry != nullptr; entry = entry->next) {
		if (entry->key == key)
			return entry;
	}
	return nullptr;
}

// Only a module waiting to start: one in kStarting is asking for itself
// through a dependency cycle and must not run its start-up again.
void start_entry(zBootEntry* entry)
{
	if (entry->state != kRegistered)
		return;
	entry->state = kStarting;
	if (entry->startup != nullptr)
		entry->startup();
	entry->startOrder = registry().nextOrder++;
	entry->state = kRunning;
}

}  // namespace

zBoot::zBoot(zBootProc startup, zBootProc shutdown, uint32_t key)
{
	Registry& boot = registry();
	if (find_entry(key) != nullptr)
		return;
	auto* entry = new zBootEntry{startup, shutdown, kRegistered, key, 0, nullptr};
	if (boot.last != nullptr)
		boot.last->next = entry;
	else
		boot.first = entry;
	boot.last = entry;
	if (boot.startupCount > 0)
		start_entry(entry);
}

void zBoot::Startup()
{
	registry().startupCount++;
	// Re-reads next on each step: a start-up may load a library whose
	// module is appended (and started) meanwhile.
	for (zBootEntry* entry = registry().first; entry != nullptr; entry = entry->next)
		start_entry(entry);
}

void zBoot::Depends(uint32_t key, zBootProc module)
{
	if (module != nullptr)
		module();
	if (zBootEntry* entry = find_entry(key))
		start_entry(entry);
}

void zBoot::Shutdown()
{
	zBootEntry* entries = registry().first;
	gRegistry = Registry{};

	int32_t count = 0;
	for (zBootEntry* entry = entries; entry != nullptr; entry = entry->next)
		count++;
	for (int32_t order = count; order >= 1; order--) {
		for (zBootEntry** link = &entries; *link != nullptr; link = &(*link)->next) {
			zBootEntry* entry = *link;
			if (entry->startOrder != order)
				continue;
			*link = entry->next;
			if (entry->shutdown != nullptr)
				entry->shutdown();
			delete entry;
			break;
		}
	}
	while (entries != nullptr) {
		zBootEntry* next = entries->next;
		delete entries;
		entries = next;
	}
}

int32_t zErrCodeManager::RegisterCodeRange(int32_t, int32_t, const char*)
{
	return 0;
}

void zErrCodeManager::FreeMemory()
{
}
