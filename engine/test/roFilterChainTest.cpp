/*
 * Runs the filter chain against a made-up catalogue of three filters, so that every expected
 * number follows from the tables here. make_list turns short descriptions into a filter list,
 * roFilterChain_Apply builds or updates the chain in the state from it, and the tests read the
 * parameters back from the filters. Two tests also go around the chain: one applies parameters to
 * a single filter, the other writes filters out as a parameter panel.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "roFilterAccessor.h"
#include "roFilterChain.h"
#include "zGUIAccessor.h"
#include "zRecord.h"
#include "zString.h"

namespace {

using Kind = roFilterAttribute::Kind;

// Three filters of the library's shape, by attribute table.
class FilterChainFakeCatalogue : public roImageFilterCatalogue {
public:
	FilterChainFakeCatalogue()
	{
		// Each row is key, title, kind, minimum, maximum and default, so saturation runs from 0 to
		// 2 and starts at 1.
		fTables["CIColorControls"] = {
			{ "inputImage", "Image", Kind::kImage, 0, 0, 0 },
			{ "inputSaturation", "Saturation", Kind::kScalar, 0, 2, 1 },
			{ "inputBrightness", "Brightness", Kind::kScalar, -1, 1, 0 },
		};
		// inputScale has no title on purpose: the panel test expects its key to be shown instead.
		fTables["CIPinch"] = {
			{ "inputImage", "Image", Kind::kImage, 0, 0, 0 },
			{ "inputCenter", "Center", Kind::kPosition, 0, 0, 150 },
			{ "inputScale", nullptr, Kind::kScalar, 0, 2, 0.5f },
		};
		fTables["CIPageCurlTransition"] = {
			{ "inputImage", "Image", Kind::kImage, 0, 0, 0 },
			{ "inputTargetImage", "Target Image", Kind::kImage, 0, 0, 0 },
			{ "inputShadingImage", "Shading Image", Kind::kImage, 0, 0, 0 },
			{ "inputBacksideImage", "Backside Image", Kind::kImage, 0, 0, 0 },
			{ "inputTime", "Time", Kind::kTime, 0, 1, 0 },
			{ "inputAngle", "Angle", Kind::kAngle, -3.1416f, 3.1416f, 0 },
			{ "inputRadius", "Radius", Kind::kDistance, 0.01f, 400, 100 },
		};
	}
	std::unique_ptr<roImageFilter> Make(const char* name) override
	{
		// The name becomes a std::string for the lookup, so it must not be null. A name without a
		// table answers null, which is how the chain meets an unknown filter.
		auto it = fTables.find(name);
		if (it == fTables.end())
			return nullptr;
		return std::make_unique<roTableFilter>(name, nullptr, it->second);
	}

private:
	std::map<std::string, std::vector<roFilterAttribute>> fTables;
};

// A "filter_list" of descriptions; each parameter is (name, value) for a
// float, or a vector when the name is "inputCenter".
struct FilterChainDescription {
	const char* type;
	std::vector<std::pair<const char*, float>> floats;
};

zRecord make_list(const std::vector<FilterChainDescription>& descriptions)
{
	zRecord list("filter_list");
	for (const FilterChainDescription& d : descriptions) {
		auto* filter = new zRecord("filter");
		roFilterAccessor accessor(filter);
		accessor.SetNameAndType(d.type, d.type);
		// A position is given as one number that serves for both x and y: 0.5 becomes the point
		// (0.5, 0.5).
		for (const auto& [name, value] : d.floats) {
			if (std::string(name) == "inputCenter")
				accessor.SetVectorParameter(name, value, value, 0, 0);
			else
				accessor.SetFloatParameter(name, value);
		}
		list.AddChild(filter);
	}
	return list;
}

float value_of(const roImageFilter& filter, const char* key)
{
	// Lies outside every range in the tables, so a key that could not be read stands out in the
	// comparison.
	float value = -99.0f;
	filter.GetFloat(key, &value);
	return value;
}

TEST(roFilterChain, SameNamesReapplyAfterDefaultsAndAReorderRebuilds)
{
	FilterChainFakeCatalogue catalogue;
	roCoreImageState state;
	roFilterChain_Apply(&state, &catalogue,
		make_list({ { "CIColorControls", { { "inputSaturation", 1.5f } } }, { "CIPinch", { { "inputScale", 1.0f } } },
			{ "CINoSuchFilter", { { "inputScale", 1.0f } } } }),
		nullptr, 0.0f, true);
	ASSERT_EQ(state.chain.size(), 2u);  // the unknown name adds nothing
	// Kept as a bare pointer to tell later whether the chain still has the same filter object or a
	// new one.
	const roImageFilter* controls = state.chain[0].get();
	EXPECT_EQ(value_of(*controls, "inputSaturation"), 1.5f);

	// The same two names with other parameters. Saturation and scale are left out, so they must go
	// back to 1 and 0.5 and not stay at the 1.5 and 1 set before.
	const zRecord same = make_list({ { "CIColorControls", { { "inputBrightness", 0.25f } } }, { "CIPinch", {} } });
	// The first list had a third, unknown name and this one does not, yet they do not differ: the
	// comparison is with the filters actually in the chain, by name and order, and not by
	// parameters.
	EXPECT_FALSE(roFilterChain_Differs(state, same));
	roFilterChain_Apply(&state, &catalogue, same, nullptr, 0.0f, true);
	ASSERT_EQ(state.chain.size(), 2u);
	EXPECT_EQ(state.chain[0].get(), controls);  // kept
	EXPECT_EQ(value_of(*controls, "inputSaturation"), 1.0f);  // back to the default
	EXPECT_EQ(value_of(*controls, "inputBrightness"), 0.25f);
	EXPECT_EQ(value_of(*state.chain[1], "inputScale"), 0.5f);

	// Same names, other order, which is enough to count as different.
	const zRecord reordered = make_list({ { "CIPinch", {} }, { "CIColorControls", {} } });
	EXPECT_TRUE(roFilterChain_Differs(state, reordered));
	roFilterChain_Apply(&state, &catalogue, reordered, nullptr, 0.0f, true);
	ASSERT_EQ(state.chain.size(), 2u);
	EXPECT_STREQ(state.chain[0]->Name(), "CIPinch");
	EXPECT_STREQ(state.chain[1]->Name(), "CIColorControls");
}

// value(L1) + (value(L0) - value(L1)) x t, for floats and positions.
TEST(roFilterChain, TwoEventsInterpolate)
{
	FilterChainFakeCatalogue catalogue;
	roCoreImageState state;
	const zRecord l1 = make_list({ { "CIColorControls", { { "inputSaturation", 2.0f } } },
		{ "CIPinch", { { "inputCenter", 0.5f } } } });
	// Lists the filters in the opposite order, so a filter has to find its partner by name and not
	// by place. The chain keeps the order of l1.
	const zRecord l0 = make_list({ { "CIPinch", { { "inputCenter", 0.25f } } },
		{ "CIColorControls", { { "inputSaturation", 1.0f } } } });
	roFilterChain_Apply(&state, &catalogue, l1, &l0, 0.25f, false);
	ASSERT_EQ(state.chain.size(), 2u);
	// 2 + (1 - 2) x 0.25 = 1.75.
	EXPECT_FLOAT_EQ(value_of(*state.chain[0], "inputSaturation"), 1.75f);
	float x = 0.0f;
	float y = 0.0f;
	ASSERT_EQ(static_cast<roTableFilter&>(*state.chain[1]).GetVector("inputCenter", &x, &y), 0);
	// 0.5 + (0.25 - 0.5) x 0.25 = 0.4375, which gives 315 of 720 here and 210 of 480 for y.
	EXPECT_FLOAT_EQ(x, 720.0f * (0.5f - 0.25f * 0.25f));
	EXPECT_FLOAT_EQ(y, 480.0f * (0.5f - 0.25f * 0.25f));
}

TEST(roFilterChain, PositionsScaleWithImageAAndImagesAreChosenByNumber)
{
	FilterChainFakeCatalogue catalogue;
	roCoreImageState state;
	const zRecord centre = make_list({ { "CIPinch", { { "inputCenter", 0.5f } } } });
	float x = 0.0f;
	float y = 0.0f;
	roFilterChain_Apply(&state, &catalogue, centre, nullptr, 0.0f, true);
	static_cast<roTableFilter&>(*state.chain[0]).GetVector("inputCenter", &x, &y);
	EXPECT_EQ(x, 360.0f);  // no image A: 720 x 480
	EXPECT_EQ(y, 240.0f);
	// With image A present its own size counts: 0.5 x 640 = 320. The height equals the fallback of
	// 480, so y stays at 240.
	state.imageA.width = 640;
	state.imageA.height = 480;
	roFilterChain_Apply(&state, &catalogue, centre, nullptr, 0.0f, true);
	static_cast<roTableFilter&>(*state.chain[0]).GetVector("inputCenter", &x, &y);
	EXPECT_EQ(x, 320.0f);
	EXPECT_EQ(y, 240.0f);

	std::unique_ptr<roImageFilter> curl = catalogue.Make("CIPageCurlTransition");
	zRecord description("filter");
	roFilterAccessor(&description).SetImageParameter("inputShadingImage", 3);
	roFilterAccessor(&description).SetImageParameter("inputBacksideImage", 1);
	// Number 0 chooses no image, while 1 is image A and 3 the shading image.
	roFilterAccessor(&description).SetImageParameter("inputTargetImage", 0);
	roFilterChain_ApplyParameters(&state, curl.get(), description, nullptr, 0.0f);
	auto& table = static_cast<roTableFilter&>(*curl);
	// The addresses are compared: the filter refers to the images inside the state, so the state
	// has to outlive that use.
	EXPECT_EQ(table.GetImage("inputShadingImage"), &state.shading);
	EXPECT_EQ(table.GetImage("inputBacksideImage"), &state.imageA);
	EXPECT_EQ(table.GetImage("inputTargetImage"), nullptr);

	// Any other number names a source: its frame during a render, none
	// outside one or when the source has none.
	roFilterAccessor(&description).SetImageParameter("inputBacksideImage", 42);
	// sourceImage has not been set yet, as outside a render, so 42 finds nothing and the image A
	// chosen before is cleared.
	roFilterChain_ApplyParameters(&state, curl.get(), description, nullptr, 0.0f);
	EXPECT_EQ(table.GetImage("inputBacksideImage"), nullptr);
	roFilterImage source{ 7, 64, 48, 1 };
	std::vector<int32_t> asked;
	// Writes down every number it is asked for, so the test can check the lookups as well as the
	// result.
	state.sourceImage = [&](int32_t id) -> const roFilterImage* {
		asked.push_back(id);
		return id == 42 ? &source : nullptr;
	};
	roFilterChain_ApplyParameters(&state, curl.get(), description, nullptr, 0.0f);
	EXPECT_EQ(table.GetImage("inputBacksideImage"), &source);
	// Only 42 was looked up. The 3 and the 0 in the same description have fixed meanings and never
	// reach the callback.
	EXPECT_EQ(asked, std::vector<int32_t>{ 42 });
}

TEST(roFilterChain, ParameterPanelFromTheAttributes)
{
	FilterChainFakeCatalogue catalogue;
	zRecord panel;
	ASSERT_EQ(roFilterChain_WriteParameters(*catalogue.Make("CIPageCurlTransition"), &panel), 0);
	// Written into the same panel as the page curl, so this call must add its widgets and leave
	// the earlier ones.
	ASSERT_EQ(roFilterChain_WriteParameters(*catalogue.Make("CIPinch"), &panel), 0);
	zGUIAccessor gui(&panel);
	std::map<std::string, std::string> widgets;  // name -> what it shows
	for (int32_t i = 0; i < gui.WidgetCount(); i++) {
		zString name;
		zString title;
		zString info;
		float min = 0;
		float max = 0;
		float value = 0;
		int32_t choice = 0;
		float v[4] = {};
		// The kind of a widget is found by trying: each getter answers 0 only for its own kind.
		// Numbers are cut to whole ones, so a maximum of 3.1416 shows as 3 and a default of 0.5 as
		// 0.
		if (gui.GetSliderInfo(i, &name, &title, &min, &max, &value) == 0)
			widgets[name.String()] = std::string("slider ") + title.String() + " " + std::to_string(int(max)) + " "
				+ std::to_string(int(value));
		else if (gui.GetPopupInfo(i, &name, &title, &choice) == 0)
			widgets[name.String()] = "popup " + std::to_string(choice);
		else if (gui.GetPositionInfo(i, &name, &title, &info, &v[0], &v[1], &v[2], &v[3]) == 0)
			widgets[name.String()] = "position " + std::to_string(v[0]);
	}
	// inputImage, inputTargetImage and inputTime are absent because they get no widget. The whole
	// maps are compared, so an extra widget fails the test just as a missing one does.
	const std::map<std::string, std::string> expected = {
		{ "inputShadingImage", "popup 3" },
		{ "inputBacksideImage", "popup 1" },
		{ "inputAngle", "slider Angle 3 0" },
		{ "inputRadius", "slider Radius 400 100" },
		{ "inputCenter", "position 0.500000" },
		{ "inputScale", "slider inputScale 2 0" },
	};
	EXPECT_EQ(widgets, expected);
}

}  // namespace
