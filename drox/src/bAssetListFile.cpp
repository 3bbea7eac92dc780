/*
 * Reads an XML list of scenes, mattes, borders and title templates and adds an asset for each
 * entry it knows. An entry is copied, localised where its kind calls for it, given a path under
 * the base folder if needed, and then added as a private or an ordinary asset. Title templates are
 * first wrapped in a description of their own.
 */
#include <cstdio>
#include <string>

#include "bAssetManager.h"
#include "bGuiHooks.h"
#include "bKeys.h"
#include "bModule.h"
#include "zFSPath.h"
#include "zFileStream.h"
#include "zQuonStrings.h"
#include "zRecord.h"
#include "zXML.h"

namespace {

enum class EntryKind { kSkipped, kScene, kMatte, kBorder, kTitleTemplate };

// Only the element's tag decides the kind; an unknown tag or none gives kSkipped, and the loader
// passes over it.
EntryKind kind_of(const zRecord& entry)
{
	const std::string tag = entry.AsCString(kVarXMLTag, "");
	if (tag == "scene")
		return EntryKind::kScene;
	if (tag == "matte")
		return EntryKind::kMatte;
	if (tag == "border")
		return EntryKind::kBorder;
	if (tag == "veil_graphic")
		return EntryKind::kTitleTemplate;
	return EntryKind::kSkipped;
}

// Every 'text' and 'name' of the subtree becomes its localised text.
bool localise(zRecord& record, void* context)
{
	const zVarID textKey = *static_cast<const zVarID*>(context);
	bGuiHooks& gui = bGuiHooks::Current();
	// A variable that is missing is left missing; only texts that exist are looked up and
	// replaced.
	for (zVarID id : { textKey, kKeyName })
		if (const char* key = record.AsCString(id, nullptr); key != nullptr)
			record.SetCString(id, gui.Lookup(key).String());
	return true;
}

bool readable(const char* path)
{
	// Opening the file tests more than its existence: one that is there but can't be opened for
	// reading fails too.
	FILE* file = zFileStream::os_fopen(path, "rb");
	if (file == nullptr)
		return false;
	std::fclose(file);
	return true;
}

// A title template: the entry's name, unique id, input count and
// category, with a copy of the whole entry as its one child.
zRecord title_template(const zRecord& entry)
{
	zRecord description;
	description.SetCString(kKeyType, "veil");
	description.SetInt32(kKeyMediaType, kMediaTitleTemplate);
	if (const char* name = entry.AsCString(kKeyName, nullptr); name != nullptr)
		description.SetCString(kKeyName, name);
	if (const char* unique = entry.AsCString(kKeyUniqueID, nullptr); unique != nullptr) {
		description.SetCString(kKeyUniqueID, unique);
	} else {
		// An id made here goes only into the description; the entry copied in as the child stays
		// without one.
		zString made;
		made.sprintf("veil_title_%lld", static_cast<long long>(bUniqueMicros()));
		description.SetCString(kKeyUniqueID, made.String());
	}
	for (zVarID id : { kKeyInputCount, zStringID::ID("category") })
		if (entry.ExistsID(id))
			description.VariablePutOne(entry, id);
	description.AddChild(new zRecord(entry), zRecord::kAppend);
	return description;
}

}  // namespace

int32_t bAssetManager::LoadAssetList(const char* path, bool isPrivate, const char* baseFolder)
{
	if (path == nullptr || !readable(path))
		return -1;
	zRecord root;
	// Here -1 means the path is null or can't be opened. A file that opens but doesn't parse adds
	// nothing and answers 0.
	if (zXML::ParseFile(zXML::kOptAttributes, &root, path) != 0)
		return 0;
	zVarID textKey = zStringID::ID("text");
	for (const zRecord* child : root.Children()) {
		const EntryKind kind = kind_of(*child);
		if (kind == EntryKind::kSkipped)
			continue;
		// Works on a copy, because the parsed tree is const here and the entry is about to be
		// changed.
		zRecord entry(*child);
		// Done before title_template runs, so that the description's name and the child copy both
		// carry localised text. Mattes and borders keep their names as written.
		if (kind == EntryKind::kScene || kind == EntryKind::kTitleTemplate)
			entry.DoForEach(localise, &textKey, zRecord::kVisitParentFirst);
		const char* url = entry.AsCString(kKeyUrl, nullptr);
		// A url that exists as it stands is kept. Otherwise the base folder goes in front: "/base"
		// and "a.png" give "/base/a.png" where the separator is "/".
		if (baseFolder != nullptr && url != nullptr && !zFileStream::Exists(url)) {
			zString joined(baseFolder);
			joined += zFSPath::DirectoryString();
			joined += url;
			entry.SetCString(kKeyUrl, joined.String());
		}
		const zRecord description = kind == EntryKind::kTitleTemplate ? title_template(entry) : zRecord(entry);
		int32_t id = 0;
		zRecord errors;
		// The results of both addings are dropped, so an entry that fails doesn't keep the later
		// ones from loading.
		if (isPrivate)
			AddPrivateAsset(description, &id);
		else
			AddAsset(description, &id, &errors, false);
	}
	return 0;
}
