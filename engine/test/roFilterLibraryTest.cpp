/*
 * Checks the real filter library: every name it lists must make a filter with the expected
 * parameter panel, and a page curl state must start at defaults of its own. panel_of flattens a
 * panel into lines of text, so a whole panel is compared in one step, order included.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "roFilterChain.h"
#include "roFilterLibrary.h"
#include "zGUIAccessor.h"
#include "zRecord.h"
#include "zString.h"

namespace {

// The widgets of a parameter panel as "kind name" lines, in order.
std::vector<std::string> panel_of(const roImageFilter& filter)
{
	zRecord panel;
	EXPECT_EQ(roFilterChain_WriteParameters(filter, &panel), 0);
	zGUIAccessor gui(&panel);
	std::vector<std::string> lines;
	for (int32_t i = 0; i < gui.WidgetCount(); i++) {
		zString name;
		zString title;
		zString info;
		float min = 0;
		float max = 0;
		float value = 0;
		int32_t choice = 0;
		float v[4] = {};
		char text[96];
		// %g drops trailing zeros and keeps six digits, so 1.0 prints as 1 and pi as 3.14159. A
		// widget of no known kind becomes "?", which matches no expected line.
		if (gui.GetSliderInfo(i, &name, &title, &min, &max, &value) == 0)
			snprintf(text, sizeof text, "slider %s %g..%g %g", name.String(), min, max, value);
		else if (gui.GetPopupInfo(i, &name, &title, &choice) == 0)
			snprintf(text, sizeof text, "popup %s %d", name.String(), choice);
		else if (gui.GetPositionInfo(i, &name, &title, &info, &v[0], &v[1], &v[2], &v[3]) == 0)
			snprintf(text, sizeof text, "position %s", name.String());
		else
			snprintf(text, sizeof text, "?");
		lines.push_back(text);
	}
	return lines;
}

// Every implemented filter's panel, as the shot editor will read it.
TEST(roFilterLibrary, PanelsOfEveryFilter)
{
	// The empty entry for CIDissolveTransition means that the filter must exist but offers nothing
	// to set.
	const std::map<std::string, std::vector<std::string>> expected = {
		{ "CIColorControls",
			{ "slider inputSaturation 0..2 1", "slider inputBrightness -1..1 0", "slider inputContrast 0.25..4 1" } },
		{ "CIGaussianBlur", { "slider inputRadius 0..100 10" } },
		{ "CISepiaTone", { "slider inputIntensity 0..1 1" } },
		{ "CIHueAdjust", { "slider inputAngle -3.14159..3.14159 0" } },
		{ "CIDissolveTransition", {} },
		{ "CISwipeTransition",
			{ "slider inputAngle -3.14159..3.14159 0", "slider inputWidth 0.1..800 300", "slider inputOpacity 0..1 0" } },
		{ "CIPageCurlTransition",
			{ "popup inputBacksideImage 1", "popup inputShadingImage 3", "slider inputAngle -3.14159..3.14159 0",
				"slider inputRadius 0.01..400 100" } },
	};
	roFilterLibrary library;
	std::vector<const char*> names = roFilterLibrary::StillFilterNames();
	const std::vector<const char*> transitions = roFilterLibrary::TransitionNames();
	names.insert(names.end(), transitions.begin(), transitions.end());
	// The equal count catches a filter that is expected but not listed; at() below throws for one
	// that is listed but not expected.
	ASSERT_EQ(names.size(), expected.size());
	for (const char* name : names) {
		SCOPED_TRACE(name);
		std::unique_ptr<roImageFilter> filter = library.Make(name);
		ASSERT_NE(filter, nullptr);
		EXPECT_STREQ(filter->Name(), name);
		EXPECT_EQ(panel_of(*filter), expected.at(name));
	}
	// An unknown name and a null one both answer null instead of failing.
	EXPECT_EQ(library.Make("CICrystallize"), nullptr);
	EXPECT_EQ(library.Make(nullptr), nullptr);
}

TEST(roFilterLibrary, PageCurlStartsAtItsTransitionDefaults)
{
	roFilterLibrary library;
	std::unique_ptr<roCoreImageState> state = roCoreImageState::Create(&library, "CIPageCurlTransition");
	ASSERT_NE(state->transition, nullptr);
	float angle = 0.0f;
	float radius = 0.0f;
	EXPECT_EQ(state->transition->GetFloat("inputAngle", &angle), 0);
	EXPECT_EQ(state->transition->GetFloat("inputRadius", &radius), 0);
	// About -pi/5, or -36 degrees. The bare filter's panel above shows 0 and 100 for angle and
	// radius, so these two values come from creating the transition state.
	EXPECT_FLOAT_EQ(angle, -0.6283185f);
	EXPECT_FLOAT_EQ(radius, 70.0f);
	// An unknown transition still yields a state, only without a transition in it.
	EXPECT_EQ(roCoreImageState::Create(&library, "CINoSuchTransition")->transition, nullptr);
}

}  // namespace
