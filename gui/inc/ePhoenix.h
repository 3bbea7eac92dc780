#pragma once
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "eXIPlugin.h"
#include "xRef.h"
#include "zString.h"

struct ePurse;
class eSash;
class eSashData;
class eView;
class zRecord;

// The operating-system name of the description vocabulary: "only_for_os"
// and "remove_for_os" compare with it. It names the vocabulary of the
// description files, not the machine we run on.
extern const char* const kePhoenix_MyOS;

using eViewFactory = eView* (*)(ePurse& purse, const char* tag, const zRecord& description);
using eSashFactory = eSash* (*)(ePurse& purse, eSashData* sashTable, int32_t entry, const zRecord& description);

// A factory of views or sashes for one XML tag.
class ePhoenixEntry {
public:
	explicit ePhoenixEntry(const char* name) : fName(name) {}
	virtual ~ePhoenixEntry() = default;
	ePhoenixEntry(const ePhoenixEntry&) = delete;
	ePhoenixEntry& operator=(const ePhoenixEntry&) = delete;

	const char* Name() const { return fName.String(); }
	virtual eSash* MakeSash(ePurse& purse, eSashData* sashTable, int32_t entry, const zRecord& description) = 0;
	virtual eView* MakeView(ePurse& purse, const char* tag, const zRecord& description) = 0;

private:
	zString fName;
};

// An entry over a plain factory function; the Make call without a
// function answers null.
class ePhoenixEntry_Basic : public ePhoenixEntry {
public:
	ePhoenixEntry_Basic(const char* name, eViewFactory view) : ePhoenixEntry(name), fView(view) {}
	ePhoenixEntry_Basic(const char* name, eSashFactory sash) : ePhoenixEntry(name), fSash(sash) {}

	eSash* MakeSash(ePurse& purse, eSashData* sashTable, int32_t entry, const zRecord& description) override;
	eView* MakeView(ePurse& purse, const char* tag, const zRecord& description) override;

private:
	eViewFactory fView = nullptr;
	eSashFactory fSash = nullptr;
};

// An entry over a view plug-in, named by the plug-in's view name; it
// holds a reference to the interface and makes no sashes.
class ePluginPhoenix : public ePhoenixEntry {
public:
	// Adopts the caller's reference to plugin.
	explicit ePluginPhoenix(eXIPlugin* plugin);

	eSash* MakeSash(ePurse& purse, eSashData* sashTable, int32_t entry, const zRecord& description) override;
	eView* MakeView(ePurse& purse, const char* tag, const zRecord& description) override;

private:
	xRef<eXIPlugin> fPlugin;
};

// The store of GUI descriptions: XML files whose root "app" holds the
// sections windows, sash, threads, gui, menus, keymaps and windowbars,
// each of elements known by their "name". Loading drops the elements not
// meant for us: "remove_for_os" "mac" or "release", "only_for_os" other
// than "mac", "only_for_app" other than the variant. Lookups take the
// first match in load order, so an earlier file hides a later one.
//
// The store also keeps the factories that turn an element into a view or
// a sash by its tag; the first entry registered for a tag wins, so the
// built-in ones registered first are never replaced by later ones.
//
// Main thread only; no lock.
class ePhoenix {
public:
	ePhoenix();
	virtual ~ePhoenix();
	ePhoenix(const ePhoenix&) = delete;
	ePhoenix& operator=(const ePhoenix&) = delete;

	// 0, or the error of opening or parsing (nothing is added then).
	int32_t Load(const zString& path, const char* variant);

	int32_t RegisterView(const char* tag, eViewFactory factory);
	int32_t RegisterSash(const char* tag, eSashFactory factory);
	int32_t RegisterEntry(ePhoenixEntry* entry);  // takes the entry
	// The factories of the views this library makes itself: "eView",
	// "eRow" and "eCol" as plain views, "eFlow", "eTable", "eSplitter".
	void RegisterBuiltInViews();

	// A copy of the first element at the path, with its children and
	// record ID: 0, or -1 with out untouched.
	int32_t GetDNA(const zString& path, zRecord* out);
	int32_t NewMenu(const zString& path, zRecord& out);
	// The element itself, owned by the store; null when none.
	zRecord* BorrowDNA(const zString& path);
	void ReturnDNA(zRecord** dna);  // clears the pointer only

	eView* NewView(ePurse& purse, const zRecord& description);
	eSash* NewWindowSash(ePurse& purse, eSashData* sashTable, int32_t entry, const zRecord& description);
	// A view tree from an element: child elements become child views in
	// order; an "eReference" with a "reference" builds that gui element in
	// its place. 0 with the tree, or -1: the element has no factory, a
	// child of it makes no view (unknown tag, missing reference; deeper
	// failures cut their own parent's later children only), or a
	// reference reaches itself. With -1 the view may still be set, the
	// tree built before the failing element: the caller owns any non-null
	// view, whatever the result. A description whose expansion would make
	// more than kMaxViewsPerBuild views answers zerr_no_memory, one that
	// nests deeper than kMaxBuildDepth elements (references counted as
	// the elements they stand for) zerr_xml_too_deep: both with no view,
	// what was built deleted, and a trace note naming the description.
	int32_t NewGUIFromXMLRecord(ePurse& purse, const zRecord& description, eView** outView);
	static constexpr int32_t kMaxViewsPerBuild = 20000;
	static constexpr int32_t kMaxBuildDepth = 128;
	// The same from the first element at the path; -1 when none.
	int32_t NewGUI(ePurse& purse, const zString& path, eView** outView);
	// The same from XML text whose root element is the view.
	int32_t NewGUIFromXML(ePurse& purse, const zString& xml, eView** outView);

	// The application's menu bar and keymap names; false until both known.
	bool GetAppInfo(zString& menuBar, zString& keymap);
	void MakeEmpty();       // deletes every factory entry
	void MakeTreesEmpty();  // deletes every loaded tree

private:
	void prune(zRecord* record, const char* variant);
	const zRecord* find(const char* path) const;
	ePhoenixEntry* entry_for(const zRecord& description) const;
	struct BuildContext {
		std::set<std::string> expanding;  // references being built on the way down
		bool looped = false;
		int32_t views = 0;   // made so far
		int32_t depth = 0;   // elements open on the way down
		int32_t refused = 0; // the bound passed: zerr_no_memory or zerr_xml_too_deep
	};

	int32_t build(ePurse& purse, const zRecord& description, eView** outView, BuildContext& context);
	int32_t build_level(ePurse& purse, const zRecord& description, eView** outView, BuildContext& context);
	static bool within_bounds(BuildContext& context);

	std::vector<std::unique_ptr<zRecord>> fTrees;         // load order
	std::vector<std::unique_ptr<ePhoenixEntry>> fEntries; // registration order
	zString fMenuBar;
	zString fKeymap;
	bool fHasMenuBar = false;
	bool fIsReleaseBuild = true;
};
