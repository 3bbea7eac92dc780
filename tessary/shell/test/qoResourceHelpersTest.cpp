#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "eDataGlass.h"
#include "ePurse.h"
#include "eResources.h"
#include "eRukVocabulary.h"
#include "eTestFolder.h"
#include "eView.h"
#include "qoResourceHelpers.h"
#include "zQuonStrings.h"
#include "zRecord.h"

namespace {

// A popup view over a list of item titles, counting its references.
class FakePopup : public eView, public ePopup_XI {
public:
	using eView::eView;
	int32_t QueryInterface(const char* name, void** out) override
	{
		if (std::strcmp(name, "ePopup_XI") != 0)
			return eView::QueryInterface(name, out);
		// The count goes up before the pointer leaves, so the caller owes one Release. The cast
		// matters because out is untyped: it must hold the address of the ePopup_XI part, which
		// can differ from this.
		AddRef();
		*out = static_cast<ePopup_XI*>(this);
		return 0;
	}
	int32_t AddRef() override { return ++fRefs; }
	// Reaching zero deletes nothing: the test's unique_ptr owns the popup and reads fRefs
	// afterwards.
	int32_t Release() override { return --fRefs; }
	void FillFromMenu(const zRecord&) override {}
	zRecord* CurrentItem() override { return nullptr; }
	int32_t IndexForTitle(int32_t*, const char*, bool) override { return -1; }
	int32_t SetItemText(int32_t index, const char* text) override
	{
		if (index < 0 || index >= 2)
			return -1;
		fTitles[index] = text;
		return 0;
	}

	int32_t fRefs = 0;
	std::string fTitles[2] = { "one", "two" };
};

// The record's tags, depth first, children in brackets.
std::string shape(const zRecord& record)
{
	std::string text = record.AsCString(kVarXMLTag, "?");
	// A mark that survived loading would show up here, as in "entry@mac", and fail the comparison.
	if (record.ExistsID(kRukOnlyForOs))
		text += std::string("@") + record.AsCString(kRukOnlyForOs, "");
	if (!record.HasChildren())
		return text;
	text += "[";
	for (const zRecord* child : record.Children())
		text += shape(*child) + " ";
	// Each child leaves a space behind it, so the last one becomes the bracket: "[entry[deep]
	// plain[entry] " ends as "[entry[deep] plain[entry]]".
	text.back() = ']';
	return text;
}

// The win entries go at both depths, taking the unmarked inner of "gone" along; plain stays and
// loses only its linux child.
constexpr char kEntries[] = R"(<resources>
  <entry name="kept_mac" only_for_os="mac"><inner only_for_os="win"/><deep/></entry>
  <entry name="gone" only_for_os="win"><inner/></entry>
  <plain><entry only_for_os="linux"/><entry only_for_os="mac"/></plain>
</resources>)";

}  // namespace

TEST(qoResourceHelpers, PopupItemTextGoesThroughThePopupInterface)
{
	ePurse purse;
	auto popup = std::make_unique<FakePopup>(purse);
	set_popup_item_text(popup.get(), 1, "Second");
	EXPECT_EQ(popup->fTitles[1], "Second");
	EXPECT_EQ(popup->fRefs, 0) << "the interface was released";
	set_popup_item_text(popup.get(), 0, nullptr);
	EXPECT_EQ(popup->fTitles[0], "one") << "a null text changes nothing";
	// These two calls have no result to compare; they only have to return.
	auto plain = std::make_unique<eView>(purse);
	set_popup_item_text(plain.get(), 0, "ignored");
	set_popup_item_text(nullptr, 0, "ignored");
}

// Our entries lose the mark and are searched, others go with their
// children, unmarked ones are searched; a missing or broken file is null.
TEST(qoResourceHelpers, ResourceFilesKeepOnlyOurEntries)
{
	eTestFolder folder;
	folder.Write("entries.xml", kEntries);
	folder.Write("broken.xml", "<resources><entry></resources>");
	folder.Write("text.xml", "just words");
	eResources resources;
	resources.SetBasePaths(zString(folder.Path().c_str()), zString(""));
	const struct {
		const char* name;
		const char* shape;  // null: no record
	} kCases[] = {
		{ "entries.xml", "resources[entry[deep] plain[entry]]" },
		{ "missing.xml", nullptr },
		{ "broken.xml", nullptr },
		{ "text.xml", nullptr },
		{ "", nullptr },
	};
	for (const auto& c : kCases) {
		SCOPED_TRACE(c.name);
		std::unique_ptr<zRecord> loaded(load_resource_xml(resources, c.name));
		if (c.shape == nullptr) {
			EXPECT_EQ(loaded, nullptr);
			continue;
		}
		ASSERT_NE(loaded, nullptr);
		EXPECT_EQ(shape(*loaded), c.shape);
		EXPECT_STREQ(loaded->Child(0)->AsCString("name", ""), "kept_mac");
	}
}
