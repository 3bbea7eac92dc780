#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "zString.h"

class zRecord;

// The language tables: every text the user sees is written as a key and
// looked up here in the current language; a key without a text stands for
// itself. The texts come from the "patois" files of the resource folder:
// the base file "patois.xml", then the common files ("patois_common_en.xml"),
// then every other file whose path begins with the base path
// ("patois_outputs_en.xml") in name order, each holding
//
//     <patois><language id="en"><key s="text" mac="text"/></language></patois>
//
// where the attribute named like the system family ("mac") wins over "s".
// The first text of a key stays: the base file beats the others, an
// earlier entry a later one.
//
// Lookup and CurrentLanguage are safe from any thread at any time, also
// while another thread switches language: each language load builds a new
// table and publishes it whole, and a table replaced is kept until
// Shutdown, so a text handed out stays valid for the life of the
// singleton. Initialize, LoadLanguage and Load serialise among themselves;
// GetUserLanguage belongs to the main thread.
class ePatois {
public:
	static constexpr int32_t kUserLanguageSize = 8;  // with the NUL
	static constexpr const char* kCommonSuffix = "_common_";  // after the base path

	static void Startup();   // makes the singleton (module start-up)
	static void Shutdown();  // frees it and every text it handed out
	static ePatois* Default();  // the singleton, made on first use

	// The application name that replaces "#APPLICATION_NAME#", and the
	// path of "patois.xml" without its extension.
	void Initialize(const char* applicationName, const char* basePath);
	// The user's language among "en", "jp", "fr", "de", "nl" and "it",
	// from the first of LANGUAGE, LC_ALL, LC_MESSAGES and LANG that is set
	// (ISO "ja" is "jp"); the fallback when it names another language. The
	// text lives in the singleton until the next call; with a null
	// fallback and no match it holds the previous answer.
	const char* GetUserLanguage(const char* fallback);
	// Makes the language current and loads its texts; null or "" is "en".
	// Missing, malformed or foreign files add nothing. 0.
	int32_t LoadLanguage(const char* id);
	const char* CurrentLanguage();
	// The key's text in the current language, the key itself when it has
	// none, null for null.
	const char* Lookup(const char* key);
	// Adds the entries of one "language" element to the current table
	// (keys present keep their text).
	void Load(const zRecord& language);

private:
	struct Table;

	ePatois();
	~ePatois();
	ePatois(const ePatois&) = delete;
	ePatois& operator=(const ePatois&) = delete;

	void load_file_locked(Table* table, const char* path);
	void add_entries_locked(Table* table, const zRecord& language);
	void publish_locked(std::unique_ptr<Table> table);

	std::mutex fLoadLock;                        // one loader at a time
	zString fBasePath;                           // guarded by fLoadLock
	zString fApplicationName;                    // guarded by fLoadLock
	std::vector<std::unique_ptr<Table>> fTables; // guarded by fLoadLock; every table made, current last
	std::atomic<const Table*> fCurrent{nullptr}; // the last of fTables, read without a lock
	char fUserLanguage[kUserLanguageSize] = "en";  // main thread
};
