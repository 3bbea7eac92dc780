/*
 * Stores preference records as XML files in the data directory of a domain and reads them back.
 * SavePrefs and LoadPrefs share file_path, so a name leads both to the same place. SetGroup and
 * GetGroup work only in memory, on the root's direct children told apart by their XML tag.
 */
#include "ePrefs.h"

#include <cstring>

#include "zErrors.h"
#include "zFSPath.h"
#include "zQuonStrings.h"
#include "zRecord.h"
#include "zXML.h"

const char* const ePrefs::kMakerPrefix = RUK_PREFS_PREFIX;
const char* const ePrefs::kMakerFolder = RUK_PREFS_FOLDER;

int32_t ePrefs::file_path(e_domain domain, const char* fileName, zFSPath* out)
{
	// The prefix counts anywhere in the name, not only at its start. Such a file lies directly in
	// the data directory, others in the kMakerFolder subfolder.
	const bool makersOwn = std::strstr(fileName, kMakerPrefix) != nullptr;
	if (int32_t err = eResources::GetDataDirectory(*out, domain, makersOwn ? nullptr : kMakerFolder); err != 0)
		return err;
	out->GoChild(fileName);
	return 0;
}

int32_t ePrefs::SavePrefs(e_domain domain, const zRecord& record, const char* fileName)
{
	// The name must be a single path step, as it is joined to the folder.
	if (fileName == nullptr || *fileName == 0 || std::strchr(fileName, '/') != nullptr)
		return zerr_bad_argument;
	zFSPath path;
	if (int32_t err = file_path(domain, fileName, &path); err != 0)
		return err;
	return zXML::WriteFile(zXML::kOptAttributes | zXML::kOptIndent, &record, path, "\n", 0);
}

// Past the check of the name's presence, the record is emptied first, so a failed load leaves it
// empty rather than with old values.
int32_t ePrefs::LoadPrefs(e_domain domain, zRecord& record, const char* fileName)
{
	if (fileName == nullptr || *fileName == 0)
		return -1;
	record.MakeEmpty();
	if (std::strchr(fileName, '/') != nullptr)
		return -1;
	zFSPath path;
	if (int32_t err = file_path(domain, fileName, &path); err != 0)
		return err;
	// Read aside, so that a file that breaks off half-way leaves nothing.
	zRecord scratch;
	if (zXML::ParseFile(zXML::kOptAttributes, &scratch, path) != 0)
		return -1;
	record.Copy(scratch, false, true);
	// Children are moved, not copied; taking the first each time keeps their order.
	while (scratch.HasChildren())
		record.AddChild(scratch.RemoveChild(0));
	return 0;
}

zRecord* ePrefs::find_group(zRecord& root, const char* tag)
{
	if (tag == nullptr)
		return nullptr;
	for (zRecord* child : root.Children()) {
		const char* childTag = child->AsCString(kVarXMLTag, nullptr);
		if (childTag != nullptr && std::strcmp(childTag, tag) == 0)
			return child;
	}
	return nullptr;
}

void ePrefs::SetGroup(zRecord& root, const char* tag, const zRecord& group)
{
	if (tag == nullptr)
		return;
	if (zRecord* existing = find_group(root, tag); existing != nullptr) {
		existing->Copy(group, true, true);
		// The copy brought the group's own tag along, and find_group needs this one to find the
		// record again.
		existing->SetCString(kVarXMLTag, tag);
		return;
	}
	auto* copy = new zRecord(group);
	copy->SetCString(kVarXMLTag, tag);
	root.AddChild(copy);
}

int32_t ePrefs::GetGroup(zRecord& root, const char* tag, zRecord& out)
{
	const zRecord* group = find_group(root, tag);
	if (group == nullptr) {
		out.MakeEmpty();
		return -1;
	}
	out.Copy(*group, true, true);
	return 0;
}
