/*
 * The common part of a file panel, whose platform version comes from a maker function registered
 * beforehand. The panel keeps its filters and a template of the request as records;
 * SendNotification posts a copy of the template to the observer. The eFilePanelRecord functions
 * define how such a record is laid out: settings are variables of the record, and files are its
 * direct children.
 */
#include "eFilePanel.h"

#include <cstring>

#include "eRukVocabulary.h"
#include "zObserverHandler.h"
#include "zQuonStrings.h"
#include "zRecord.h"

namespace {

constexpr const char* kLocation = "location";

// Atomic, so it may be set on one thread while Factory reads it on another.
std::atomic<eFilePanel::Maker> gFilePanelMaker{nullptr};

}  // namespace

void eFilePanel::SetPlatformMaker(Maker maker)
{
	gFilePanelMaker.store(maker);
}

// Returns null until a maker has been set, so callers have to check.
eFilePanel* eFilePanel::Factory(int32_t observerID, const eOSData* owner)
{
	Maker maker = gFilePanelMaker.load();
	return maker != nullptr ? maker(observerID, owner) : nullptr;
}

// Folders pass. A file needs an extension that equals a filter's value, upper and lower case being
// different; "/a/b.tar.gz" is judged by "gz". Even "*" does not let in a name without an
// extension, and with no filters no file passes.
bool eFilePanel::Accepts(const zRecord& filters, const char* path, bool isFolder)
{
	if (isFolder)
		return true;
	if (path == nullptr)
		return false;
	const char* slash = std::strrchr(path, '/');
	const char* name = slash != nullptr ? slash + 1 : path;
	// Has to come before the search for a dot, or ".png" would pass as a file with the extension
	// "png".
	if (name[0] == '.')
		return false;
	const char* dot = std::strrchr(name, '.');
	if (dot == nullptr || dot[1] == '\0')
		return false;
	for (int32_t i = 0; i < filters.ChildCount(); i++) {
		const char* value = filters.Child(uint32_t(i))->AsCString(kRukValue, "");
		if (std::strcmp(value, "*") == 0 || std::strcmp(value, dot + 1) == 0)
			return true;
	}
	return false;
}

// The owner data is copied, so the caller's structure may go away. fHasOwner remembers whether
// there was one, which the default value alone would not tell.
eFilePanel::eFilePanel(int32_t observerID, const eOSData* owner)
	: fObserverID(observerID),
	  fOwner(owner != nullptr ? *owner : eOSData()),
	  fHasOwner(owner != nullptr),
	  fFilters(std::make_unique<zRecord>()),
	  fNotification(std::make_unique<zRecord>())
{
}

eFilePanel::~eFilePanel() = default;

void eFilePanel::EmptyFilters()
{
	fFilters = std::make_unique<zRecord>();
}

void eFilePanel::AddFilter(const char* name, const char* value)
{
	auto* filter = new zRecord();
	filter->SetCString(kRukName, name != nullptr ? name : "");
	// An empty value matches nothing, as Accepts compares it with an extension of at least one
	// letter.
	filter->SetCString(kRukValue, value != nullptr ? value : "");
	fFilters->AddChild(filter);
}

void eFilePanel::AssignTemplate(const zRecord& request)
{
	// The copy is finished before the old template is freed, so the request may even be the
	// present template.
	auto copy = std::make_unique<zRecord>();
	copy->Copy(request, true, true);
	fNotification = std::move(copy);
}

void eFilePanel::SendNotification()
{
	// The posted record is given away, so a fresh copy goes out and the template stays ready for
	// the next send.
	auto* copy = new zRecord();
	copy->Copy(*fNotification, true, true);
	zObserverHandler::PostNotification(fObserverID, copy);
}

void eFilePanelRecord::SetWhat(zRecord& record, uint32_t what)
{
	record.SetUInt32(kVarWhat, what);
}

uint32_t eFilePanelRecord::GetWhat(const zRecord& record)
{
	return record.AsUInt32(kVarWhat, 0);
}

void eFilePanelRecord::SetOptions(zRecord& record, uint32_t options)
{
	record.SetUInt32(kRukOptions, options);
}

uint32_t eFilePanelRecord::GetOptions(const zRecord& record)
{
	return record.AsUInt32(kRukOptions, 0);
}

void eFilePanelRecord::SetType(zRecord& record, uint32_t type)
{
	record.SetUInt32(kRukContent, type);
}

uint32_t eFilePanelRecord::GetType(const zRecord& record)
{
	return record.AsUInt32(kRukContent, 0);
}

void eFilePanelRecord::AppendFile(zRecord& record, const char* path)
{
	auto* file = new zRecord();
	file->SetCString(kRukName, path != nullptr ? path : "");
	record.AddChild(file);
}

int32_t eFilePanelRecord::GetFileCount(const zRecord& record)
{
	// Counts all children, so nothing but files may be added as a child of this record.
	return record.ChildCount();
}

zString eFilePanelRecord::GetFile(const zRecord& record, int32_t index, const char* fallback)
{
	if (index < 0 || index >= record.ChildCount())
		return zString(fallback != nullptr ? fallback : "");
	// Returned as a zString and not as a pointer into the record; a null fallback becomes an empty
	// text.
	return zString(record.Child(uint32_t(index))->AsCString(kRukName, fallback != nullptr ? fallback : ""));
}

void eFilePanelRecord::SetLocation(zRecord& record, const char* path)
{
	record.SetCString(kLocation, path != nullptr ? path : "");
}

zString eFilePanelRecord::GetLocation(const zRecord& record, const char* fallback)
{
	return zString(record.AsCString(kLocation, fallback != nullptr ? fallback : ""));
}

// Reorders the children in place, so an index used with GetFile before may now mean another file.
void eFilePanelRecord::Sort(zRecord& record)
{
	record.SortByVariableID(kRukName);
}
