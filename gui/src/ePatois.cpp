/*
 * Translates text keys into the current language through a hash table filled from XML files.
 * Writers take fLoadLock, build a complete Table aside and publish it through the atomic fCurrent,
 * so Lookup and CurrentLanguage run without a lock. Replaced tables stay in fTables, which keeps
 * text pointers already handed out valid for the life of the object. Initialize has to come before
 * LoadLanguage, since the base path selects the files and the application name is written into the
 * texts as they are loaded.
 */
#include "ePatois.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>

#include "eRuk.h"
#include "zBoot.h"
#include "zDirectory.h"
#include "zFSPath.h"
#include "zOS.h"
#include "zQuonStrings.h"
#include "zRecord.h"
#include "zXML.h"
#include "zXPath.h"

namespace {

zBootIncludeModule gRukModule(eRuk::boot_Module);

// Made and freed on the main thread (boot), or made by the first Default.
std::atomic<ePatois*> gDefaultPatois{nullptr};
std::mutex gDefaultLock;

constexpr const char* kApplicationNameMark = "#APPLICATION_NAME#";
constexpr const char* kDefaultLanguage = "en";

// ISO 639-1 codes to the language files' codes, in preference order.
const struct {
	const char* iso;
	const char* code;
} kLanguages[] = {
	{"en", "en"}, {"ja", "jp"}, {"fr", "fr"}, {"de", "de"}, {"nl", "nl"}, {"it", "it"},
};

// The is_transparent mark, together with std::equal_to<>, lets find take a string_view, so a
// lookup does not build a std::string.
struct TextHash {
	using is_transparent = void;
	size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
};

// The first language of a locale text: "it_IT.UTF-8" and "it:en" give "it".
std::string language_of(const char* locale)
{
	const size_t length = std::strcspn(locale, "_.@:");
	std::string language(locale, length);
	for (char& c : language)
		c = char(std::tolower(static_cast<unsigned char>(c)));
	return language;
}

}  // namespace

// One language's texts. Filled before it is published and never changed
// after, so readers need no lock.
struct ePatois::Table {
	std::string language;
	std::unordered_map<std::string, std::string, TextHash, std::equal_to<>> texts;
};

// An empty table is published at once so that fCurrent is never null and readers need no check;
// until a load, Lookup returns the keys themselves.
ePatois::ePatois()
{
	auto empty = std::make_unique<Table>();
	empty->language = kDefaultLanguage;
	publish_locked(std::move(empty));
}

ePatois::~ePatois() = default;

void ePatois::Startup()
{
	Default();
}

// Frees the shared object with its tables, so pointers from Default and texts found by Lookup end
// here. A later Default makes a new, empty object.
void ePatois::Shutdown()
{
	std::lock_guard<std::mutex> hold(gDefaultLock);
	delete gDefaultPatois.exchange(nullptr);
}

ePatois* ePatois::Default()
{
	// The usual path takes no lock; the acquire pairs with the release store below, so a seen
	// pointer means a fully built object. The second test under the lock keeps two first callers
	// from making two.
	if (ePatois* patois = gDefaultPatois.load(std::memory_order_acquire); patois != nullptr)
		return patois;
	std::lock_guard<std::mutex> hold(gDefaultLock);
	if (gDefaultPatois.load(std::memory_order_relaxed) == nullptr)
		gDefaultPatois.store(new ePatois(), std::memory_order_release);
	return gDefaultPatois.load(std::memory_order_relaxed);
}

// Texts already loaded keep the application name they were loaded with; new values count from the
// next load.
void ePatois::Initialize(const char* applicationName, const char* basePath)
{
	std::lock_guard<std::mutex> hold(fLoadLock);
	fApplicationName = applicationName;
	fBasePath = basePath;
}

// The first variable that is set and not empty decides alone, even when its language is not in the
// table. LANGUAGE="sv:de" gives "sv", which matches nothing, so the fallback is used and neither
// "de" nor LANG is tried. "ja_JP.UTF-8" gives "ja" and so "jp". With no match and a null fallback,
// fUserLanguage keeps its earlier content.
const char* ePatois::GetUserLanguage(const char* fallback)
{
	const char* result = fallback;
	for (const char* variable : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
		const char* value = std::getenv(variable);
		if (value == nullptr || *value == 0)
			continue;
		const std::string language = language_of(value);
		for (const auto& entry : kLanguages)
			if (language == entry.iso)
				result = entry.code;
		break;
	}
	if (result != nullptr) {
		std::strncpy(fUserLanguage, result, kUserLanguageSize - 1);
		// strncpy writes no end mark when the text fills the space.
		fUserLanguage[kUserLanguageSize - 1] = 0;
	}
	return fUserLanguage;
}

// Starts from an empty table, so entries added earlier through Load are gone afterwards. Files
// that are absent or hold no such language add nothing, and the result is still 0. A base path of
// "/x/lang" reads "/x/lang.xml" first, then other files in "/x" whose paths begin with "/x/lang".
int32_t ePatois::LoadLanguage(const char* id)
{
	if (id == nullptr || *id == 0)
		id = kDefaultLanguage;
	std::lock_guard<std::mutex> hold(fLoadLock);
	auto table = std::make_unique<Table>();
	table->language = id;
	if (fBasePath.Length() > 0) {
		const zString baseFile = fBasePath + zString(".xml");
		// Read first because the first text for a key is kept: the base file wins over the others.
		load_file_locked(table.get(), baseFile);

		// The common files first, then the others by name, so that the
		// first of two further files defining a key is the same on every
		// machine.
		std::vector<std::string> others;
		zFSPath folder(fBasePath);
		folder.GoParent();
		zDirectory* lister = zDirectory::Factory();
		if (lister != nullptr && lister->Open(folder.Length() > 0 ? folder.String() : "/") == 0) {
			zString entry;
			uint32_t flags = 0;
			while (lister->GetNextFile(&entry, &flags, true) == 0) {
				if ((flags & zDirectory::kIsDirectory) == 0
					&& std::strncmp(entry, fBasePath, size_t(fBasePath.Length())) == 0
					&& !(entry == baseFile))
					others.emplace_back(entry.String());
			}
			lister->Close();
		}
		delete lister;
		std::sort(others.begin(), others.end());
		const std::string common = std::string(fBasePath.String()) + kCommonSuffix;
		// The stable form keeps the sorted order within both halves.
		std::stable_partition(others.begin(), others.end(),
			[&](const std::string& path) { return path.compare(0, common.size(), common) == 0; });
		for (const std::string& path : others)
			load_file_locked(table.get(), path.c_str());
	}
	publish_locked(std::move(table));
	return 0;
}

const char* ePatois::CurrentLanguage()
{
	return fCurrent.load(std::memory_order_acquire)->language.c_str();
}

// An unknown key comes back as the caller's own pointer, so that result lives only as long as the
// key does.
const char* ePatois::Lookup(const char* key)
{
	if (key == nullptr)
		return nullptr;
	const Table* table = fCurrent.load(std::memory_order_acquire);
	auto found = table->texts.find(std::string_view(key));
	return found != table->texts.end() ? found->second.c_str() : key;
}

void ePatois::Load(const zRecord& language)
{
	std::lock_guard<std::mutex> hold(fLoadLock);
	// Works on a copy, since readers may be using the published table. Keys already in it keep
	// their texts.
	auto table = std::make_unique<Table>(*fCurrent.load(std::memory_order_relaxed));
	add_entries_locked(table.get(), language);
	publish_locked(std::move(table));
}

void ePatois::load_file_locked(Table* table, const char* path)
{
	zRecord root;
	if (zXML::ParseFile(zXML::kOptAttributes, &root, path) != 0)
		return;
	char query[160];
	const int length = std::snprintf(query, sizeof(query), "/patois/language[@id='%s']", table->language.c_str());
	// A cut-off query could name another language or be malformed, so an id that does not fit
	// loads nothing.
	if (length < 0 || size_t(length) >= sizeof(query))
		return;
	if (const zRecord* language = zXPath::Exact(&root, query); language != nullptr)
		add_entries_locked(table, *language);
}

void ePatois::add_entries_locked(Table* table, const zRecord& language)
{
	char family[32] = {};
	zOS::GetFamilyName(family);
	const zVarID familyID = zStringID::ID(family);
	const zVarID textID = zStringID::ID("s");
	for (zRecord* entry : language.Children()) {
		zVariable::TextBuffer buffer;
		const char* key = entry->AsCString(kVarXMLTag, nullptr);
		const char* text = entry->AsCString(familyID, nullptr, &buffer);
		// A text given for this system's family goes before the general "s" text.
		if (text == nullptr)
			text = entry->AsCString(textID, nullptr, &buffer);
		if (key == nullptr || *key == 0 || text == nullptr || zXML::IsTextNode(entry))
			continue;
		zString value(text);
		value.ReplaceString(kApplicationNameMark, fApplicationName);
		// try_emplace leaves an existing key alone, which is what makes the order of loading
		// matter.
		table->texts.try_emplace(std::string(key), value.String());
	}
}

void ePatois::publish_locked(std::unique_ptr<Table> table)
{
	fCurrent.store(table.get(), std::memory_order_release);
	fTables.push_back(std::move(table));
}
