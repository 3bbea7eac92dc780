/*
 * Builds small windows of recorded widget kinds for tests. The constructor gives the purse its
 * font manager and registers the kinds, then makes a root view on the test window. Build turns a
 * description into views under that root, then attaches, measures, frames and shows them in that
 * order.
 */
#include "ewTestWindow.h"

#include "clTovar.h"
#include "ewKinds.h"
#include "ewPopup.h"
#include "ewScrollView.h"
#include "ewTabView.h"

namespace {

// A font table that knows "gui_default" as DejaVu Sans 12.
zRecord font_table()
{
	zRecord table;
	auto entry = new zRecord();
	entry->SetCString(kTovarFontID, "gui_default");
	auto platform = new zRecord();
	platform->SetCString(kTovarName, "mac");
	auto variant = new zRecord();
	variant->SetCString(kTovarFontFamily, "DejaVu Sans");
	variant->SetInt32(kTovarFontSize, 12);
	platform->AddChild(variant);
	entry->AddChild(platform);
	table.AddChild(entry);
	return table;
}

template <class Kind>
eView* make_recorded(ePurse& purse, const char*, const zRecord& description)
{
	return new ewRecorded<Kind>(purse, description);
}

// The flag is a template argument because a maker is registered as a plain function pointer and
// cannot carry extra data. The two instances let one class serve two names: ewCheckBox is both
// eCheckBox (false) and eRadioButton (true).
template <class Kind, bool kVariant>
eView* make_recorded_variant(ePurse& purse, const char*, const zRecord& description)
{
	return new ewRecorded<Kind>(purse, description, kVariant);
}

}  // namespace

ewWindow::ewWindow()
{
	fFonts.AddTable(font_table());
	fPurse.fontManager = &fFonts;
	fPhoenix.RegisterBuiltInViews();
	fPhoenix.RegisterView("eStaticText", &make_recorded<ewStaticText>);
	fPhoenix.RegisterView("eButton", &make_recorded<ewButton>);
	fPhoenix.RegisterView("eCheckBox", &make_recorded_variant<ewCheckBox, false>);
	fPhoenix.RegisterView("eRadioButton", &make_recorded_variant<ewCheckBox, true>);
	fPhoenix.RegisterView("eTabCheckBox", &make_recorded<ewTabCheckBox>);
	fPhoenix.RegisterView("eLayerButton", &make_recorded<ewLayerButton>);
	fPhoenix.RegisterView("eSlider", &make_recorded<ewSlider>);
	fPhoenix.RegisterView("eTextField", &make_recorded_variant<ewTextField, false>);
	fPhoenix.RegisterView("eSearchField", &make_recorded_variant<ewTextField, true>);
	fPhoenix.RegisterView("ePopup", &make_recorded<ewPopup>);
	fPhoenix.RegisterView("eTabView", &ewTabView::Make);
	fPhoenix.RegisterView("eScrollView", &ewScrollView::Make);
	fRoot = std::make_unique<eRootView>(fPurse);
	fRoot->Initialize(&fWindow);
}

ewWindow::~ewWindow()
{
	// The body runs before the members are destroyed, so the root detaches while the window, the
	// purse and the fonts still exist.
	if (fRoot != nullptr)
		fRoot->DetachFromWindow();
}

void ewWindow::Build(const char* xml)
{
	eView* view = nullptr;
	// A failed assertion leaves Build but not the test that called it, which then goes on with no
	// view added.
	ASSERT_EQ(fPhoenix.NewGUIFromXML(fPurse, zString(xml), &view), 0);
	fRoot->AddChildView(view);
	fRoot->AttachToWindow();
	fRoot->compute_min_max();
	fRoot->SetFrame(zRect(0, 0, 399, 299));
	fWindow.Widget()->show();
}
