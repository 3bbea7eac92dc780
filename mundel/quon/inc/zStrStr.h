#pragma once
#include <cstdint>

#include "zOki.h"

class zBonsai;
class zCritical;

// Descriptor of zStrStr entries: a key string and a value string, ordered
// by strcmp of the keys.
class zStrStr_zOki final : public zOki {
public:
	struct Entry {
		char* key;
		char* value;
	};

	int32_t Compare(const void* a, const void* b, int32_t method) override;
	bool IsStaticSize() override { return true; }
	uint16_t EntrySize(const void*) override { return sizeof(Entry); }

	// zBonsai::InOrderWalk callback freeing an entry's two strings.
	static int32_t DeleteStringCallback(void* entry, void* context);
};

// A dictionary of strings (localised texts, resource names, hot keys).
// Keys and values are private copies; the first value added for a key
// stays. Safe from any thread.
class zStrStr {
public:
	zStrStr();
	~zStrStr();
	zStrStr(const zStrStr&) = delete;
	zStrStr& operator=(const zStrStr&) = delete;

	// -1 when the key exists already (the old value stays) or either
	// string is null.
	int32_t Add(const char* key, const char* value);
	// The stored value, valid while the dictionary lives, or defaultValue.
	const char* Lookup(const char* key, const char* defaultValue);
	void DEBUG_Print();

private:
	zBonsai* fTree;     // guarded by fLock
	zCritical* fLock;
};
