/*
 * Maps names to numeric IDs and back through one shared instance, which Default makes on first
 * use. Two trees hold the same entries, one ordered by name and one by ID, and both point at a
 * single heap copy of each name. IDForString looks a name up and, when allowed, draws a fresh ID
 * and passes the pair to Add, which files it in both trees or in neither. One lock, fLock, covers
 * lookups and additions.
 */
#include "zStringID.h"

#include <cstdlib>
#include <cstring>

#include "zBonsai.h"
#include "zCritical.h"

zStringID* zStringID::gStringID = nullptr;

namespace {

constexpr uint32_t kByName = 'strK';
constexpr uint32_t kByID = 'id_K';

// Tree entries are plain bytes with no promise of alignment.
zStringID_zOki::Entry read_entry(const void* bytes)
{
	zStringID_zOki::Entry entry;
	std::memcpy(&entry, bytes, sizeof entry);
	return entry;
}

}  // namespace

int32_t zStringID_zOki::Compare(const void* a, const void* b, int32_t)
{
	const Entry ea = read_entry(a);
	const Entry eb = read_entry(b);
	if (fKind == kByName)
		return std::strcmp(ea.name, eb.name);
	// Compared rather than subtracted, so a large difference can't wrap to the wrong sign: 7
	// against 9 gives -1.
	return ea.id < eb.id ? -1 : ea.id > eb.id ? 1 : 0;
}

int32_t zStringID_zOki::DeleteStringCallback(void* entry, void*)
{
	std::free(read_entry(entry).name);
	return 0;
}

zStringID* zStringID::Default()
{
	if (gStringID == nullptr)
		gStringID = new zStringID;
	return gStringID;
}

void zStringID::Startup()
{
	Default();
}

void zStringID::Shutdown()
{
	delete gStringID;
	gStringID = nullptr;
}

zVarID zStringID::ID(const char* name)
{
	return Default()->IDForString(name, false);
}

zStringID::zStringID()
	: fByName(new zBonsai(new zStringID_zOki(kByName), 32)),
	  fByID(new zBonsai(new zStringID_zOki(kByID), 32)),
	  fLock(zCritical::Factory(1))
{
}

zStringID::~zStringID()
{
	// Both trees point at the same names, so they are freed through one tree only; a second walk
	// would free them twice.
	fByName->InOrderWalk(zStringID_zOki::DeleteStringCallback, nullptr);
	delete fByName;
	delete fByID;
	delete fLock;
}

zVarID zStringID::IDForString(const char* name, bool dontCreate)
{
	if (name == nullptr)
		return 0;
	zCriticalLocker lock(fLock);
	zStringID_zOki::Entry probe{0, const_cast<char*>(name)};
	zStringID_zOki::Entry found{};
	if (fByName->Find(&probe, &found, nullptr, kOkiWholeKey) == 0)
		return found.id;
	if (dontCreate)
		return 0;
	zVarID id = generate_unique_id_locked();
	// Add takes fLock again while this call holds it, so the lock must let its holder re-enter.
	if (Add(id, name) < 0)
		return 0;
	return id;
}

const char* zStringID::StringForID(zVarID id, const char* defaultName)
{
	zCriticalLocker lock(fLock);
	zStringID_zOki::Entry probe{id, nullptr};
	zStringID_zOki::Entry found{};
	if (fByID->Find(&probe, &found, nullptr, kOkiWholeKey) < 0)
		return defaultName;
	return found.name;
}

int32_t zStringID::Add(zVarID id, const char* name)
{
	if (name == nullptr)
		return -1;
	zCriticalLocker lock(fLock);
	zStringID_zOki::Entry probe{0, const_cast<char*>(name)};
	zStringID_zOki::Entry found{};
	if (fByName->Find(&probe, &found, nullptr, kOkiWholeKey) == 0)
		return found.id == id ? 0 : -1;
	if (has_id_locked(id))
		return -1;
	zStringID_zOki::Entry entry{id, strdup(name)};
	if (entry.name == nullptr)
		return -1;
	if (fByName->Add(&entry, false) < 0) {
		std::free(entry.name);
		return -1;
	}
	if (fByID->Add(&entry, false) < 0) {
		// Comes out before the name is freed, since the by-name comparison reads that string.
		fByName->Delete(&entry, nullptr, nullptr, kOkiWholeKey);
		std::free(entry.name);
		return -1;
	}
	return 0;
}

zVarID zStringID::generate_unique_id_locked()
{
	zVarID id;
	do
		id = kAutomaticIDBase | fNextAutomatic++;
	while (has_id_locked(id));
	return id;
}

bool zStringID::has_id_locked(zVarID id)
{
	zStringID_zOki::Entry probe{id, nullptr};
	return fByID->Find(&probe, nullptr, nullptr, kOkiWholeKey) == 0;
}
