#pragma once
#include <cstdint>

#include "zOki.h"

class zBonsai;
class zCritical;

// Variable IDs: four-character codes ('what') or automatic IDs.
using zVarID = uint32_t;

// Automatic IDs are kAutomaticIDBase | n. The top byte is 's' and the low
// bytes are not printable, so an automatic ID never equals a four-character
// code of printable characters.
constexpr zVarID kAutomaticIDBase = 0x73000000;

// Key descriptor of the registry's two trees, which hold the same entries:
// kind 'strK' orders them by name (strcmp, case-sensitive), any other kind
// by ID as unsigned numbers.
class zStringID_zOki final : public zOki {
public:
	struct Entry {
		zVarID id;
		char* name;  // owned by the registry
	};

	explicit zStringID_zOki(uint32_t kind) : fKind(kind) {}

	int32_t Compare(const void* a, const void* b, int32_t method) override;
	bool IsStaticSize() override { return true; }
	uint16_t EntrySize(const void*) override { return sizeof(Entry); }

	// zBonsai::InOrderWalk callback freeing an entry's name.
	static int32_t DeleteStringCallback(void* entry, void* context);

private:
	const uint32_t fKind;
};

// The registry between field names and variable IDs. Every module adds
// its fixed IDs at boot; a name nobody registered gets an automatic ID the
// first time it is used. Registrations stay until the registry goes.
// Every operation is safe from any thread.
class zStringID {
public:
	// The process registry, made on first use (or by Startup). It is made
	// without a lock: boot calls Startup on the main thread before other
	// threads exist.
	static zStringID* Default();
	static void Startup();
	// Frees the process registry and every name it handed out.
	static void Shutdown();
	// The process registry's ID for a name, registering it when new.
	static zVarID ID(const char* name);

	// A registry of its own; the process uses Default().
	zStringID();
	~zStringID();
	zStringID(const zStringID&) = delete;
	zStringID& operator=(const zStringID&) = delete;

	// The ID registered for the name. A new name gets a new automatic ID
	// at once, unless dontCreate, which answers 0 for it. A null name is 0.
	zVarID IDForString(const char* name, bool dontCreate);
	// The registered name, valid while the registry lives, or defaultName.
	const char* StringForID(zVarID id, const char* defaultName);
	// 0 when the pair is registered now or was already; -1 when the ID
	// belongs to another name or the name to another ID (the first
	// registration stays) or the name is null.
	int32_t Add(zVarID id, const char* name);

	static zStringID* gStringID;

private:
	// The next free automatic ID; registers nothing. Needs fLock held.
	zVarID generate_unique_id_locked();
	bool has_id_locked(zVarID id);

	zBonsai* fByName;        // guarded by fLock
	zBonsai* fByID;          // guarded by fLock; the same entries
	zCritical* fLock;        // recursive
	uint32_t fNextAutomatic = 1;  // guarded by fLock
};
