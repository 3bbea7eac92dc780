#pragma once
#include <cstdint>

#include "zList.h"
#include "zString.h"

class jigPlugin;
class zDirectory;

// The loaded plug-ins of a program, in loading order. Main thread, at
// start-up; the plug-ins are shut down when the manager goes, the code
// stays loaded.
class jigManager {
public:
	jigManager() = default;
	jigManager(const jigManager&) = delete;
	jigManager& operator=(const jigManager&) = delete;
	~jigManager();  // deletes every plug-in, in list order

	// Tries every entry of the folder as a plug-in, in the order of their
	// names, and keeps those that open; the others are skipped silently.
	// 0, -1 when the folder cannot be listed.
	int32_t LoadFromPath(const char* folder);
	// As LoadFromPath, on an open lister (restarted first). 0.
	int32_t LoadFromDirectory(zDirectory& directory);
	void Add(jigPlugin* plugin);  // takes it
	int32_t CountPlugins() const;

private:
	friend class jigIterator;

	zList<jigPlugin*> fPlugins;  // owned
};

// Walks the manager's plug-ins that answer one interface name. Call Init
// first; the manager must not change while iterating.
class jigIterator {
public:
	jigIterator(jigManager& manager, const char* name);
	jigIterator(const jigIterator&) = delete;
	jigIterator& operator=(const jigIterator&) = delete;
	virtual ~jigIterator() = default;

	void Init();
	bool Done() const { return fCurrent == nullptr; }
	void Next();
	jigPlugin* Plugin() const;
	jigPlugin* operator()() const { return Plugin(); }
	// The current plug-in's interface with a reference for the caller; -1
	// with *out null when done.
	int32_t GetInterface(void** out);

private:
	void seek(zList<jigPlugin*>::Entry* from);

	jigManager& fManager;
	zString fName;
	zList<jigPlugin*>::Entry* fCurrent = nullptr;
};
