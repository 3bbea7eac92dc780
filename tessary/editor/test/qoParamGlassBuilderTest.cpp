// The parameter rows of a glass, built from a fake description into a
// container of a real window of the Qt layer, with the widget plug-in's
// sliders, popups and texts.
#include <gtest/gtest.h>

#include <QLabel>
#include <QSlider>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "clTovar.h"
#include "eCommon_qt.h"
#include "ePatois.h"
#include "ePhoenix.h"
#include "ePurse.h"
#include "eRukVocabulary.h"
#include "eSash.h"
#include "eView.h"
#include "qoParamGlass.h"
#include "qoseBench.h"
#include "zGUIAccessor.h"
#include "zQuonStrings.h"
#include "zRecord.h"
#include "zTable.h"
#include "zTestPaths.h"
#include "zXML.h"

namespace {

// Checks how a record of widget descriptions becomes rows of label and control. The fixture opens
// a window holding one named flow, embeds a ParamsGlass and has it build into that flow. Tree
// changes happen under the sash's write lock; layout and delivery of queued notifications follow,
// and then the tests read the views. A simulated user change travels through the sash to
// ParamChanged, which logs the sender's record id for the tests to compare.
constexpr const char* kParamGlassBuilderWindow =
	"<eView><eFlow name='params' direction='v' gap='4'/></eView>";

// A glass that keeps the names of the controls whose changes reached it.
class ParamsGlass : public qoParamGlass {
public:
	using qoParamGlass::qoParamGlass;
	// Nothing is installed when the glass is embedded, so an entry in fChanges comes from a
	// control that BuildParamViews made watched.
	void InstallHandlers() override {}
	bool ParamChanged(uint32_t, zRecord* message, zRecord*, zRecord*) override
	{
		fChanges.push_back(zTable::Msg_RecordID(message));
		return true;
	}
	// In order of delivery and not cleared between steps, so a test counts from the creation of
	// the glass.
	std::vector<int32_t> fChanges;
};

// Two sliders, an unknown widget between them, a popup and a position.
zRecord fake_description()
{
	zRecord description;
	zGUIAccessor widgets(&description);
	// The views hold fractions of the range: gain gives (1.0 - 0.5) / (1.5 - 0.5) = 0.5 and radius
	// 2.5 / 10 = 0.25.
	widgets.SetSlider("gain", "Gain", 0.5f, 1.5f, 1.0f);
	auto* unknown = new zRecord;
	description.AddChild(unknown);
	unknown->SetInt32("type", int32_t('knob'));
	unknown->SetCString("name", "knob");
	widgets.SetSlider("radius", "Radius", 0.0f, 10.0f, 2.5f);
	widgets.SetPopup("source", "Source", 3);
	widgets.SetPosition("center", "Center", "Click in the preview", 0.1f, 0.2f, 0.0f, 0.0f);
	return description;
}

class qoParamGlassBuilder : public ::testing::Test {
protected:
	void SetUp() override
	{
		// The kinds must be known before the window is built, because its XML is turned into views
		// by looking them up.
		qoseRegisterKinds(fPhoenix);
		fWindow = std::make_unique<qoseWindow>(fPhoenix, fPurse, kParamGlassBuilderWindow, 400, 300);
		ASSERT_TRUE(fWindow->IsBuilt());
		fGlass = new ParamsGlass(fPurse);
		fWindow->Embed(fGlass);
		fContainer = fWindow->View("params");
		ASSERT_NE(fContainer, nullptr);
	}
	// Deletes the sash and with it the glass and the container, so fGlass and fContainer are not
	// to be used afterwards.
	void TearDown() override { fWindow.reset(); }

	// Layout takes the write lock itself, so it runs after the unlock. The final Pump delivers
	// whatever the build queued, so that it cannot be mistaken for a later user change.
	void Build(zRecord& description)
	{
		fWindow->Sash()->LockWrite();
		fGlass->BuildParamViews(fPhoenix, fContainer, description);
		fWindow->Sash()->UnlockWrite();
		fWindow->Layout();
		fWindow->Pump();
	}
	void Remove()
	{
		fWindow->Sash()->LockWrite();
		fGlass->RemoveParamViews(fContainer);
		fWindow->Sash()->UnlockWrite();
	}
	// Each row as "label:control name:control kind".
	std::vector<std::string> Rows()
	{
		std::vector<std::string> rows;
		for (int32_t i = 0; i < fContainer->ChildViewCount(); i++) {
			eView* row = fContainer->ChildView(i);
			// A row has exactly a label and a control. Anything else is listed by its title in
			// angle brackets, so the lone title of an empty description would read
			// "<no_properties>".
			if (row->ChildViewCount() != 2) {
				rows.push_back(std::string("<") + row->AsCString(kTovarTitle, "?") + ">");
				continue;
			}
			rows.push_back(std::string(row->ChildView(0)->AsCString(kTovarTitle, "")) + ":"
				+ row->ChildView(1)->Name() + ":" + row->ChildView(1)->AsCString(kVarXMLTag, ""));
		}
		return rows;
	}
	template <class Widget>
	Widget* WidgetOf(const char* name)
	{
		// Null when no view has the name, when the view is not a Qt one, or when its native
		// control is of another class than Widget.
		auto* view = dynamic_cast<eCommon_qt*>(fWindow->View(name));
		return view != nullptr ? qobject_cast<Widget*>(view->Control().GetMacControl()) : nullptr;
	}

	ePurse fPurse;
	ePhoenix fPhoenix;
	std::unique_ptr<qoseWindow> fWindow;
	ParamsGlass* fGlass = nullptr;  // the sash's
	eView* fContainer = nullptr;
};

TEST_F(qoParamGlassBuilder, RowsComeInOrderWithTheirValues)
{
	zRecord description = fake_description();
	Build(description);
	// Five descriptions give four rows: the 'knob' between gain and radius is passed over without
	// disturbing its neighbours.
	EXPECT_EQ(Rows(), (std::vector<std::string>{ "Gain:gain:eSlider", "Radius:radius:eSlider",
		"Source:source:ePopup", "Center:center:eStaticText" }));

	eView* gain = fWindow->View("gain");
	ASSERT_NE(gain, nullptr);
	// The view holds the fraction 0.5 on a range of 0 to 1, not the parameter's own 1.0 on 0.5 to
	// 1.5.
	EXPECT_EQ(gain->AsFloat(kRukValue, -1.0f), 0.5f);
	EXPECT_EQ(gain->AsDouble(kRukRangeMin, -1.0), 0.0);
	EXPECT_EQ(gain->AsDouble(kRukRangeMax, -1.0), 1.0);
	auto* slider = WidgetOf<QSlider>("gain");
	ASSERT_NE(slider, nullptr);
	EXPECT_EQ(slider->value(), (slider->minimum() + slider->maximum()) / 2) << "the slider's middle";
	// A quarter of the maximum alone is the right position only while the slider's minimum is 0.
	EXPECT_EQ(WidgetOf<QSlider>("radius")->value(), WidgetOf<QSlider>("radius")->maximum() / 4);
	EXPECT_EQ(fWindow->View("source")->AsInt32(kRukSelected, -1), 3);
	EXPECT_STREQ(fWindow->View("center")->AsCString(kTovarTitle, ""), "Click in the preview");

	// Only with the variable set is a picture of the rows saved; otherwise the test leaves no
	// file.
	if (const char* folder = std::getenv("QOSE_GRAB_DIR")) {
		const std::string path = std::string(folder) + "/param_rows.png";
		EXPECT_TRUE(fWindow->Widget()->grab().save(QString::fromStdString(path))) << path;
	}
}

TEST_F(qoParamGlassBuilder, SlidersShowTheFractionOfTheirRange)
{
	const float nan = std::numeric_limits<float>::quiet_NaN();
	// A range of -2 to 2 at value 2 gives (2 + 2) / 4 = 1. With no width there is nothing to
	// divide by and no row is made; a NaN or an infinite range still gets a row, shown at 0.
	const struct {
		const char* name;
		float min, max, value;
		bool row;
		float shown;
	} kCases[] = {
		{ "middle", 0.5f, 1.5f, 1.0f, true, 0.5f },
		{ "at the max", -2.0f, 2.0f, 2.0f, true, 1.0f },
		{ "empty range", 2.0f, 2.0f, 2.0f, false, 0.0f },
		{ "range not a number", nan, 1.0f, 0.5f, true, 0.0f },
		{ "value not a number", 0.0f, 1.0f, nan, true, 0.0f },
		{ "infinite range", 0.0f, std::numeric_limits<float>::infinity(), 1.0f, true, 0.0f },
	};
	for (const auto& c : kCases) {
		SCOPED_TRACE(c.name);
		zRecord description;
		zGUIAccessor(&description).SetSlider("p", "P", c.min, c.max, c.value);
		// Clears the previous case's slider, which has the same name and would otherwise be found
		// by View. The first round removes from an empty container.
		Remove();
		Build(description);
		eView* view = fWindow->View("p");
		ASSERT_EQ(view != nullptr, c.row);
		if (view == nullptr)
			continue;
		const float shown = view->AsFloat(kRukValue, -1.0f);
		EXPECT_FALSE(std::isnan(shown));
		EXPECT_EQ(shown, c.shown);
	}
}

TEST_F(qoParamGlassBuilder, ControlsReportChangesAndWritesComeBackBitForBit)
{
	zRecord description = fake_description();
	Build(description);
	const int32_t gain = fWindow->View("gain")->RecordID();
	const int32_t source = fWindow->View("source")->RecordID();
	// Both new values differ from the built ones, 0.5 and 3; an equal value would send no
	// notification in this mode.
	fWindow->UserSets("gain", kRukValue, 0.25);
	fWindow->UserSetsInt32("source", kRukSelected, 1);
	fWindow->UserSets("center", kRukValue, 0.75);  // a position is not watched
	EXPECT_EQ(fGlass->fChanges, (std::vector<int32_t>{ gain, source }));

	// A value the glass writes is read back as written; the widget's
	// integer position shows it and sends nothing back.
	const float written = 0.123456789f;
	fWindow->Sash()->LockWrite();
	fGlass->DataToScreen_Slider(gain, written);
	fWindow->Sash()->UnlockWrite();
	fWindow->Pump();
	fWindow->Sash()->LockRead();
	const float read = fGlass->ScreenToData_Slider(gain, -1.0f);
	fWindow->Sash()->UnlockRead();
	EXPECT_EQ(std::memcmp(&read, &written, sizeof read), 0) << read;
	EXPECT_EQ(fGlass->fChanges.size(), 2u);
}

TEST_F(qoParamGlassBuilder, RemoveEmptiesTheContainerAndABuildReplacesTheLast)
{
	zRecord description = fake_description();
	Build(description);
	fWindow->Sash()->LockWrite();
	// A view the glass did not make, to show that a remove clears the whole container and not just
	// the glass's own rows.
	eView* foreign = nullptr;
	ASSERT_EQ(fPhoenix.NewGUIFromXML(fPurse, zString("<eStaticText name='foreign' title='x'/>"), &foreign), 0);
	fContainer->AddChildView(foreign);
	fWindow->Sash()->UnlockWrite();

	Remove();
	EXPECT_EQ(fContainer->ChildViewCount(), 0);
	EXPECT_EQ(fWindow->View("gain"), nullptr);
	EXPECT_EQ(fWindow->View("foreign"), nullptr);

	zRecord second;
	// The same control name under another label, so a row or handler left over from the first
	// build would show up.
	zGUIAccessor(&second).SetSlider("gain", "Level", 0.0f, 1.0f, 0.5f);
	Build(description);
	Remove();
	Build(second);
	EXPECT_EQ(Rows(), (std::vector<std::string>{ "Level:gain:eSlider" }));
	fWindow->UserSets("gain", kRukValue, 0.75);
	EXPECT_EQ(fGlass->fChanges.size(), 1u) << "one handler for the one slider";

	Remove();
	Remove();  // a second remove only clears the container
	EXPECT_EQ(fContainer->ChildViewCount(), 0);
}

// Without the row kind the controls are made but no row: nothing is
// added and nothing watched, and the controls made are not left behind.
TEST_F(qoParamGlassBuilder, RowsThatCannotBeMadeAreLeftOut)
{
	ePhoenix noRows;
	qoseRegisterWidgetKinds(noRows);
	zRecord description = fake_description();
	fWindow->Sash()->LockWrite();
	// Called directly, since Build would use the fixture's own phoenix, which does know the row
	// kind.
	fGlass->BuildParamViews(noRows, fContainer, description);
	fWindow->Sash()->UnlockWrite();
	EXPECT_EQ(fContainer->ChildViewCount(), 0);
	EXPECT_EQ(fWindow->View("gain"), nullptr);
	Remove();
	EXPECT_TRUE(fGlass->fChanges.empty());
}

// The title's key has an English text of the application's own.
TEST_F(qoParamGlassBuilder, NoWidgetsShowsTheGreyTitle)
{
	zRecord texts;
	ASSERT_EQ(zXML::ParseFile(zXML::kOptAttributes, &texts, zTestPath("TESSARY_RESOURCES_DIR", "patois_shoted_en.xml").c_str()), 0);
	ePatois::Default()->Load(*texts.Child(0));
	zRecord empty;
	Build(empty);
	ASSERT_EQ(fContainer->ChildViewCount(), 1);
	eView* title = fContainer->ChildView(0);
	// The view keeps the key, while the Qt label further down shows the text looked up for it.
	EXPECT_STREQ(title->AsCString(kTovarTitle, ""), "no_properties");
	EXPECT_STREQ(title->AsCString(kTovarFontID, ""), "large");
	// The fallback has alpha 0, so a title without a colour fails the checks.
	const zColor grey = title->AsColor(kVarColor, zColor(0, 0, 0, 0));
	EXPECT_EQ(grey.red, 128);
	EXPECT_EQ(grey.alpha, 255);
	auto* label = dynamic_cast<eCommon_qt*>(title);
	ASSERT_NE(label, nullptr);
	auto* widget = qobject_cast<QLabel*>(label->Control().GetMacControl());
	ASSERT_NE(widget, nullptr);
	EXPECT_EQ(widget->text().toStdString(), "No Properties");
	// No view has this name now, so UserSets writes nothing and merely pumps.
	fWindow->UserSets("gain", kRukValue, 0.5);
	EXPECT_TRUE(fGlass->fChanges.empty());
}

}  // namespace
