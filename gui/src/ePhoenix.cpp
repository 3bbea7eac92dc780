/*
 * Builds view trees from XML descriptions. Load parses a file, prunes what is not meant for this
 * system, build or variant, and keeps the tree in fTrees; find then searches those trees in load
 * order. Registered entries tie an element's tag to a factory, and the NewGUI calls walk a
 * description recursively, make a view for each element and expand references to named
 * descriptions in the loaded trees. Entries must therefore be registered, and referenced trees
 * loaded, before a view is built.
 */
#include "ePhoenix.h"

#include <cstdio>
#include <cstring>

#include "eLayoutViews.h"
#include "eRuk.h"
#include "eView.h"
#include "zQuonStrings.h"
#include "zErrors.h"
#include "zRecord.h"
#include "zTrace.h"
#include "zXML.h"
#include "zXPath.h"

const char* const kePhoenix_MyOS = "mac";

namespace {

constexpr const char* kReferenceTag = "eReference";

eView* make_plain_view(ePurse& purse, const char*, const zRecord& description)
{
	return new eView(purse, description);
}

eView* make_flow(ePurse& purse, const char*, const zRecord& description)
{
	return new eFlow(purse, description);
}

eView* make_table(ePurse& purse, const char*, const zRecord& description)
{
	return new eTable(purse, description);
}

eView* make_splitter(ePurse& purse, const char*, const zRecord& description)
{
	return new eSplitter(purse, description);
}

bool equals(const char* a, const char* b)
{
	return a != nullptr && b != nullptr && std::strcmp(a, b) == 0;
}

}  // namespace

eSash* ePhoenixEntry_Basic::MakeSash(ePurse& purse, eSashData* sashTable, int32_t entry, const zRecord& description)
{
	return fSash != nullptr ? fSash(purse, sashTable, entry, description) : nullptr;
}

eView* ePhoenixEntry_Basic::MakeView(ePurse& purse, const char* tag, const zRecord& description)
{
	return fView != nullptr ? fView(purse, tag, description) : nullptr;
}

// A null plugin is accepted: the entry then has an empty name and MakeView returns null.
ePluginPhoenix::ePluginPhoenix(eXIPlugin* plugin)
	: ePhoenixEntry(plugin != nullptr ? plugin->EViewName() : ""), fPlugin(plugin)
{
}

eSash* ePluginPhoenix::MakeSash(ePurse&, eSashData*, int32_t, const zRecord&)
{
	return nullptr;
}

eView* ePluginPhoenix::MakeView(ePurse& purse, const char* tag, const zRecord& description)
{
	return fPlugin ? fPlugin->EViewFactory(purse, tag, description) : nullptr;
}

ePhoenix::ePhoenix() = default;

ePhoenix::~ePhoenix() = default;

// A file that fails to parse changes nothing. Pruning comes before the tree is stored, so searches
// never meet the dropped elements. For the menu bar the last "app" root that names one wins,
// unlike find, where the earliest tree wins.
int32_t ePhoenix::Load(const zString& path, const char* variant)
{
	auto root = std::make_unique<zRecord>();
	if (int32_t err = zXML::ParseFile(zXML::kOptAttributes, root.get(), path); err != 0)
		return err;
	prune(root.get(), variant);
	if (equals(root->AsCString(kVarXMLTag, nullptr), "app")) {
		const char* menuBar = root->AsCString(kRukMenuBar, nullptr);
		if (menuBar == nullptr)
			menuBar = root->AsCString(kRukMacMenuBar, nullptr);
		if (menuBar != nullptr) {
			fMenuBar = menuBar;
			fKeymap = root->AsCString("keymap", "");
			fHasMenuBar = true;
		}
	}
	fTrees.push_back(std::move(root));
	return 0;
}

// Drops children, at every depth, whose conditions do not fit; the root itself is not tested. With
// "mac" as the system, a kRukRemoveForOs of "mac" drops the child, and so does a kRukOnlyForOs of
// "win". A null variant turns the kRukOnlyForApp test off, so children for every variant stay.
void ePhoenix::prune(zRecord* record, const char* variant)
{
	zVariable::TextBuffer buffer;
	for (int32_t i = 0; i < record->ChildCount();) {
		zRecord* child = record->Child(uint32_t(i));
		// The reads share one buffer, so each value is tested before the next is fetched.
		const char* removeFor = child->AsCString(kRukRemoveForOs, nullptr, &buffer);
		bool drop = equals(removeFor, kePhoenix_MyOS) || (fIsReleaseBuild && equals(removeFor, "release"));
		if (!drop) {
			const char* onlyFor = child->AsCString(kRukOnlyForOs, nullptr, &buffer);
			drop = onlyFor != nullptr && !equals(onlyFor, kePhoenix_MyOS);
		}
		if (!drop && variant != nullptr) {
			const char* onlyApp = child->AsCString(kRukOnlyForApp, nullptr, &buffer);
			drop = onlyApp != nullptr && !equals(onlyApp, variant);
		}
		if (drop) {
			delete record->RemoveChild(uint32_t(i));
			// The index stays put, because the next child has moved into the freed place.
			continue;
		}
		prune(child, variant);
		i++;
	}
}

int32_t ePhoenix::RegisterView(const char* tag, eViewFactory factory)
{
	return RegisterEntry(new ePhoenixEntry_Basic(tag, factory));
}

int32_t ePhoenix::RegisterSash(const char* tag, eSashFactory factory)
{
	return RegisterEntry(new ePhoenixEntry_Basic(tag, factory));
}

// Takes ownership of the entry. A second entry with the same tag is stored but not reached, since
// entry_for returns the first match.
int32_t ePhoenix::RegisterEntry(ePhoenixEntry* entry)
{
	if (entry == nullptr)
		return -1;
	fEntries.emplace_back(entry);
	return 0;
}

void ePhoenix::RegisterBuiltInViews()
{
	for (const char* tag : {"eView", "eRow", "eCol"})
		RegisterView(tag, make_plain_view);
	RegisterView("eFlow", make_flow);
	RegisterView("eTable", make_table);
	RegisterView("eSplitter", make_splitter);
}

// The result points into fTrees and is good until MakeTreesEmpty.
const zRecord* ePhoenix::find(const char* path) const
{
	for (const auto& tree : fTrees)
		if (const zRecord* found = zXPath::Exact(tree.get(), path); found != nullptr)
			return found;
	return nullptr;
}

int32_t ePhoenix::GetDNA(const zString& path, zRecord* out)
{
	const zRecord* found = find(path);
	if (found == nullptr || out == nullptr)
		return -1;
	out->Copy(*found, true, true);
	return 0;
}

int32_t ePhoenix::NewMenu(const zString& path, zRecord& out)
{
	return GetDNA(path, &out);
}

// Gives the stored record itself, not a copy as GetDNA does, so a change made through it shows in
// later searches and builds.
zRecord* ePhoenix::BorrowDNA(const zString& path)
{
	return const_cast<zRecord*>(find(path));
}

// Only clears the caller's pointer; the record still belongs to its tree.
void ePhoenix::ReturnDNA(zRecord** dna)
{
	if (dna != nullptr)
		*dna = nullptr;
}

ePhoenixEntry* ePhoenix::entry_for(const zRecord& description) const
{
	const char* tag = description.AsCString(kVarXMLTag, nullptr);
	if (tag == nullptr)
		return nullptr;
	for (const auto& entry : fEntries)
		if (std::strcmp(entry->Name(), tag) == 0)
			return entry.get();
	return nullptr;
}

eView* ePhoenix::NewView(ePurse& purse, const zRecord& description)
{
	ePhoenixEntry* entry = entry_for(description);
	return entry != nullptr ? entry->MakeView(purse, description.AsCString(kVarXMLTag, ""), description) : nullptr;
}

eSash* ePhoenix::NewWindowSash(ePurse& purse, eSashData* sashTable, int32_t entryIndex, const zRecord& description)
{
	ePhoenixEntry* entry = entry_for(description);
	return entry != nullptr ? entry->MakeSash(purse, sashTable, entryIndex, description) : nullptr;
}

// Only a refused build deletes what it made. After a loop or a failed child the result is not 0,
// yet *outView can still hold a partial tree.
int32_t ePhoenix::NewGUIFromXMLRecord(ePurse& purse, const zRecord& description, eView** outView)
{
	if (outView == nullptr)
		return -1;
	*outView = nullptr;
	BuildContext context;
	const int32_t result = build(purse, description, outView, context);
	if (context.refused != 0) {
		delete *outView;
		*outView = nullptr;
		zVariable::TextBuffer buffer;
		const char* name = description.AsCString("name", "", &buffer);
		zTrace::Default()->TraceNote("ePhoenix: the view description \"%s\" expands past %s; refused\n",
			name, context.refused == zerr_xml_too_deep ? "its nesting bound" : "its bound of views");
		return context.refused;
	}
	return context.looped ? -1 : result;
}

// Each element and each reference followed is one level down; each view
// made counts against the build. Past either bound the build stops where
// it is and the whole tree is refused.
bool ePhoenix::within_bounds(BuildContext& context)
{
	// Once set, the refusal answers for the remaining siblings too, so the whole walk runs out
	// without making more views.
	if (context.refused != 0)
		return false;
	// The root is at depth 1, and depth kMaxBuildDepth itself is still allowed. The view count is
	// tested before the next view is made, hence >= there.
	if (context.depth > kMaxBuildDepth)
		context.refused = zerr_xml_too_deep;
	else if (context.views >= kMaxViewsPerBuild)
		context.refused = zerr_no_memory;
	return context.refused == 0;
}

// An element whose factory makes no view fails, and so does its parent,
// which keeps the children before it; the ancestors above carry on. A
// reference met again while it is being expanded is a loop: it makes no
// view and fails the whole build.
int32_t ePhoenix::build(ePurse& purse, const zRecord& description, eView** outView, BuildContext& context)
{
	context.depth++;
	const int32_t result = within_bounds(context) ? build_level(purse, description, outView, context) : -1;
	context.depth--;
	return result;
}

int32_t ePhoenix::build_level(ePurse& purse, const zRecord& description, eView** outView,
	BuildContext& context)
{
	zVariable::TextBuffer buffer;
	if (equals(description.AsCString(kVarXMLTag, nullptr), kReferenceTag)) {
		const char* reference = description.AsCString("reference", nullptr, &buffer);
		// An eReference without a name is not expanded; it goes on to NewView like an ordinary
		// tag.
		if (reference != nullptr && *reference != 0) {
			// The set holds the names open on the current path. If A refers to B and B to A, the
			// second insert of A fails and marks the loop.
			if (!context.expanding.insert(reference).second) {
				context.looped = true;
				return -1;
			}
			// A copy of its own, because the name is needed again for the erase after the nested
			// build.
			const std::string name(reference);
			char path[256];
			const int length = std::snprintf(path, sizeof(path), "/app/gui/*[@name='%s']", name.c_str());
			// A path cut off by the buffer would search for the wrong name, so it counts as not
			// found.
			const zRecord* target = length > 0 && size_t(length) < sizeof(path) ? find(path) : nullptr;
			const int32_t result = target != nullptr ? build(purse, *target, outView, context) : -1;
			// Closing the name lets a later sibling refer to the same description; only nesting is
			// a loop.
			context.expanding.erase(name);
			return result;
		}
	}
	eView* view = NewView(purse, description);
	if (view == nullptr)
		return -1;
	context.views++;
	*outView = view;
	// The view is already in *outView, so a failure below leaves the caller with this view and the
	// children added so far.
	for (const zRecord* child : description.Children()) {
		if (zXML::IsTextNode(child))
			continue;
		eView* childView = nullptr;
		const int32_t result = build(purse, *child, &childView, context);
		// The test is on the view, not the result: a child that was made but lost one of its own
		// children is still added, and its failure goes no further up. A child with no view ends
		// this level.
		if (childView == nullptr)
			return result;
		view->AddChildView(childView);
	}
	return 0;
}

int32_t ePhoenix::NewGUI(ePurse& purse, const zString& path, eView** outView)
{
	if (outView != nullptr)
		*outView = nullptr;
	const zRecord* found = find(path);
	if (found == nullptr)
		return -1;
	return NewGUIFromXMLRecord(purse, *found, outView);
}

// The parsed description is neither pruned nor added to fTrees, but references in it are resolved
// against the trees already loaded.
int32_t ePhoenix::NewGUIFromXML(ePurse& purse, const zString& xml, eView** outView)
{
	if (outView != nullptr)
		*outView = nullptr;
	zRecord root;
	if (int32_t err = zXML::ParseBuffer(zXML::kOptAttributes, &root, xml, xml.Length()); err != 0)
		return err;
	return NewGUIFromXMLRecord(purse, root, outView);
}

bool ePhoenix::GetAppInfo(zString& menuBar, zString& keymap)
{
	if (!fHasMenuBar)
		return false;
	menuBar = fMenuBar;
	keymap = fKeymap;
	return true;
}

// Forgets the factories only. The trees stay, but no view can be made from them until entries are
// registered again.
void ePhoenix::MakeEmpty()
{
	fEntries.clear();
}

// Ends all records lent by BorrowDNA; the menu bar and keymap names remain.
void ePhoenix::MakeTreesEmpty()
{
	fTrees.clear();
}
