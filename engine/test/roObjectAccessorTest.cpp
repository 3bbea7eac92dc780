/*
 * Exercises roObjectAccessor and roObjectBuildAccessor on records, from plain field setters to
 * geometry and the conversion of old documents. The event tests share one fixture whose setters
 * write into a theater event and record on an undo, while the legacy tests parse a saved document
 * and convert its records in place. A rule runs through the tables: a field holding its default is
 * absent from the record, so absence is checked as strictly as a value. Conversion has two stages,
 * first the fields, then ConvertLegacyPlacement, which needs the picture size and consumes marks
 * that the first stage left behind.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "roErrors.h"
#include "roEventAccessor.h"
#include "roFieldIDs.h"
#include "roObjectAccessor.h"
#include "roTheater.h"
#include "soObjectKeys.h"
#include "zBoot.h"
#include "zBuffer.h"
#include "zErrors.h"
#include "zRecord.h"
#include "zTestPaths.h"
#include "zUndo.h"
#include "zXML.h"

namespace {

zBootIncludeModule gXML(zXML::boot_Module);

// Mark and Undo must be given the same value, since it is how Undo finds the point to return to.
constexpr int32_t kObjectAccessorMark = 'mark';

// A source event of a theater, held for writing, with an object accessor
// that records on the test's undo.
class roObjectAccessorTest : public ::testing::Test {
protected:
	roObjectAccessorTest()
		: fTheater(0, 1000000),
		  fEventID(fTheater.AddShot()),
		  fAccessor(fEventID, &fTheater, roEventAccessor::kLockWriteHeld, &fUndo)
	{
		fAccessor.GetObjectAccessor(&fObject);
		fAccessor.GetObjectBuildAccessor(&fBuild);
	}

	zRecord* event() { return fObject.GetRecord(); }

	// Gives the whole event as XML text, so two states can be compared including fields that a
	// test does not name. The string is built from the buffer's length and does not depend on a
	// terminating null.
	std::string snapshot()
	{
		zBuffer buffer;
		zXML::RecordToBuffer(&buffer, event(), zXML::kOptAttributes, false, false);
		return std::string(reinterpret_cast<const char*>(buffer.Data()), buffer.Length());
	}

	// The declaration order matters, because members are constructed in it: fEventID calls AddShot
	// on fTheater, and fAccessor takes the ID together with the addresses of the theater and the
	// undo. Moving fAccessor up would hand it an unset ID. Destruction runs the other way, so
	// theater and undo outlive the accessors.
	roTheater fTheater;
	zUndo fUndo;
	int32_t fEventID;
	roEventAccessor fAccessor;
	roObjectAccessor fObject;
	roObjectBuildAccessor fBuild;
};

// One field with two setters: setOther must store a value that differs from the default, and
// setDefault must store exactly the default. Both accessors are passed so that object and build
// fields fit in one table.
struct DefaultCase {
	const char* name;
	zVarID field;
	std::function<int32_t(roObjectAccessor&, roObjectBuildAccessor&)> setOther;
	std::function<int32_t(roObjectAccessor&, roObjectBuildAccessor&)> setDefault;
};

// The other values sit close to the default where that is telling. Opacity uses 0.99 against 1, so
// a coarse comparison would wrongly drop it, and the build rectangle differs in its left side
// alone, 4 against 340.
const DefaultCase kDefaults[] = {
	{ "position", kSoFieldPosition, [](auto& o, auto&) { return o.SetPosition({ 0.5f, 0 }); },
		[](auto& o, auto&) { return o.SetPosition({ 0, 0 }); } },
	{ "rotation", kSoFieldRotation, [](auto& o, auto&) { return o.SetRotation({ 0, 0.1f }); },
		[](auto& o, auto&) { return o.SetRotation({ 0, 0 }); } },
	{ "scale", kSoFieldScale, [](auto& o, auto&) { return o.SetScale({ 1, 0.5f }); },
		[](auto& o, auto&) { return o.SetScale({ 1, 1 }); } },
	{ "rotation offset", kSoFieldRotationOffset, [](auto& o, auto&) { return o.SetRotationOffset({ 1, 0 }); },
		[](auto& o, auto&) { return o.SetRotationOffset({ 0, 0 }); } },
	{ "opacity", kSoFieldOpacity, [](auto& o, auto&) { return o.SetOpacity(0.99f); },
		[](auto& o, auto&) { return o.SetOpacity(1.0f); } },
	{ "draw mode", kSoFieldDrawMode, [](auto& o, auto&) { return o.SetDrawMode(1); },
		[](auto& o, auto&) { return o.SetDrawMode(3); } },
	{ "crop", kSoFieldCropRect, [](auto& o, auto&) { return o.SetCropRect(zRect(1, 0, 0, 0)); },
		[](auto& o, auto&) { return o.SetCropRect(zRect(0, 0, 0, 0)); } },
	{ "aspect", kRoFieldRoRespectAspectRatio, [](auto& o, auto&) { return o.SetRespectAspectRatio(true); },
		[](auto& o, auto&) { return o.SetRespectAspectRatio(false); } },
	{ "user scale", kRoFieldRoUserScale, [](auto& o, auto&) { return o.SetUserScale({ 2, 2 }); },
		[](auto& o, auto&) { return o.SetUserScale({ 1, 1 }); } },
	{ "build", kSoFieldBuildInOut, [](auto&, auto& b) { return b.SetBuildRect(zRect(4, 340, 2, 2)); },
		[](auto&, auto& b) { return b.SetBuildRect(zRect(340, 340, 2, 2)); } },
};

// The rows share one event and are not reset between turns. Each ends with its non-default value
// restored, which the three checks after the loop rely on.
TEST_F(roObjectAccessorTest, SettersRemoveADefaultAndUndoBringsTheValueBack)
{
	for (const DefaultCase& c : kDefaults) {
		SCOPED_TRACE(c.name);
		EXPECT_EQ(c.setOther(fObject, fBuild), 0);
		// Kept before the default is set, as the reference for the field once it has been undone.
		const zRecord stored(*event());
		EXPECT_TRUE(event()->ExistsID(c.field));
		// The mark goes in after setOther, so Undo takes back setDefault alone. Set any earlier,
		// it would remove the very value that the comparison expects.
		fUndo.Mark(kObjectAccessorMark);
		EXPECT_EQ(c.setDefault(fObject, fBuild), 0);
		EXPECT_FALSE(event()->ExistsID(c.field));
		fAccessor.Undo(kObjectAccessorMark, true);
		EXPECT_EQ(event()->VariableCompare(stored, c.field), 0);
	}
	EXPECT_FLOAT_EQ(fObject.GetOpacity(), 0.99f);
	EXPECT_TRUE(fObject.GetRespectAspectRatio());
	EXPECT_EQ(fBuild.GetBuildRect().left, 4);
}

// An accessor with no record set still answers: getters return defaults and SetPosition reports
// success with nowhere to store. FitToFrame does fail here, as it is given a size of 0 by 0.
TEST(roObjectAccessor, GettersWithoutARecordGiveTheDefaults)
{
	roObjectAccessor object;
	roObjectBuildAccessor build;
	EXPECT_FLOAT_EQ(object.GetUserScale().x, 1);
	EXPECT_FLOAT_EQ(object.GetOpacity(), 1);
	EXPECT_EQ(object.GetDrawMode(), 3);
	EXPECT_EQ(build.GetBuildRect().right, 2);
	EXPECT_EQ(object.SetPosition({ 1, 1 }), 0);
	EXPECT_EQ(object.FitToFrame(0, 0, 1.5f, nullptr), zerr_bad_argument);
}

TEST(roObjectAccessor, AspectFitKeepsTheWiderSide)
{
	struct Case { int32_t width, height; float x, y; };
	// 1920 x 1080 has an aspect of 1.7778, wider than 1.5, so x stays 1 and y becomes 1.5 / 1.7778
	// = 0.84375. 480 x 720 is narrower, so y stays 1 and x becomes 0.6667 / 1.5 = 0.444444. A
	// width of 0 has no aspect and gives 1, 1 without dividing.
	const Case kCases[] = { { 1920, 1080, 1, 0.84375f }, { 720, 480, 1, 1 }, { 0, 480, 1, 1 }, { 480, 720, 0.444444f, 1 } };
	for (const Case& c : kCases) {
		SCOPED_TRACE(c.width);
		const zFloatPoint fit = roObjectAccessor::aspect_fit_scale(c.width, c.height, 1.5f);
		EXPECT_NEAR(fit.x, c.x, 1e-5);
		EXPECT_NEAR(fit.y, c.y, 1e-5);
	}
}

// Selects the accessor method that a table row runs: SetAlignedPosition, ApplyCrop or FitToFrame.
enum class Op { kAlign, kCrop, kFit };

// The first two values shift the scene object and the last two scale it in x and y. The tables
// hold pointers to these placements, so they need to live as long as the tables do.
const soObjectPlacement kShifted{ 0.2f, -0.1f, 0, 0, 0, 0, 2, 2 };
const soObjectPlacement kStretched{ 0, 0, 0, 0, 0, 0, 2, 0.5f };

struct GeometryCase {
	const char* name;
	Op op;
	// Edge bits, used by kAlign rows only: 0x100 is the top and 0x010 the left, while 0x044 holds
	// the bottom and the right. With all four set, 0x154, opposite edges cancel out and the
	// picture is centred.
	uint32_t alignment;
	int32_t width, height;
	zFloatPoint userScale;
	zRect crop;
	bool respect;
	// A null placement means that no scene object's shift or scale has to be allowed for.
	const soObjectPlacement* placement;
	// What is stored afterwards; nullopt: the field is absent.
	std::optional<zFloatPoint> position, scale, offset, fittedScale;
};

// The positions are in scene units with y pointing up, in a scene 7.2 wide and 4.8 high. At half
// size the picture measures 3.6 by 2.4, so touching the top left puts its centre at -3.6 + 1.8 =
// -1.8 and 2.4 - 1.2 = 1.2. In the doubled scene object the half-size picture fills the frame
// again, which leaves just the object's shift to take off: -0.2, 0.1.
const GeometryCase kGeometry[] = {
	{ "centred stores no position", Op::kAlign, 0x154, 720, 480, { 1, 1 }, {}, false, nullptr,
		std::nullopt, std::nullopt, std::nullopt, std::nullopt },
	{ "top left at half size", Op::kAlign, 0x110, 720, 480, { 0.5f, 0.5f }, {}, false, nullptr,
		zFloatPoint(-1.8f, 1.2f), std::nullopt, std::nullopt, zFloatPoint(0.5f, 0.5f) },
	{ "bottom right at half size", Op::kAlign, 0x044, 720, 480, { 0.5f, 0.5f }, {}, false, nullptr,
		zFloatPoint(1.8f, -1.2f), std::nullopt, std::nullopt, zFloatPoint(0.5f, 0.5f) },
	{ "top left in a shifted, doubled scene object", Op::kAlign, 0x110, 720, 480, { 0.5f, 0.5f }, {}, false,
		&kShifted, zFloatPoint(-0.2f, 0.1f), std::nullopt, std::nullopt, zFloatPoint(0.5f, 0.5f) },
	{ "top cropped picture against the top", Op::kAlign, 0x100, 720, 480, { 1, 1 }, { 0, 48, 0, 0 }, false,
		nullptr, zFloatPoint(0, 0.48f), std::nullopt, std::nullopt, std::nullopt },
	{ "crop of 72 on the left", Op::kCrop, 0, 720, 480, { 1, 1 }, { 72, 0, 0, 0 }, false, nullptr,
		std::nullopt, zFloatPoint(0.9f, 1), zFloatPoint(0.36f, 0), std::nullopt },
	{ "crop keeping the aspect", Op::kCrop, 0, 1920, 1080, { 1, 0.5f }, {}, true, nullptr,
		std::nullopt, zFloatPoint(0.5f, 0.421875f), std::nullopt, zFloatPoint(1, 0.5f) },
	{ "fit without anything stores nothing", Op::kFit, 0, 720, 480, { 1, 1 }, {}, false, nullptr,
		std::nullopt, std::nullopt, std::nullopt, std::nullopt },
	{ "fit of a cropped picture", Op::kFit, 0, 720, 480, { 1, 1 }, { 72, 0, 72, 0 }, false, nullptr,
		std::nullopt, std::nullopt, std::nullopt, zFloatPoint(1.25f, 1) },
	{ "fit keeping the aspect", Op::kFit, 0, 1920, 1080, { 1, 1 }, { 480, 0, 480, 0 }, true, nullptr,
		std::nullopt, std::nullopt, std::nullopt, zFloatPoint(1.185185f, 1.185185f) },
	{ "fit into a stretched scene object", Op::kFit, 0, 720, 480, { 1, 1 }, {}, false, &kStretched,
		std::nullopt, std::nullopt, std::nullopt, zFloatPoint(0.5f, 2) },
};

// Absence is tested by existence, because reading a missing field would return the fallback and
// hide the difference. The ASSERT leaves only this function, so a caller goes on to its next
// field. The tolerance covers expected values rounded to six decimals.
void expect_point(const zRecord* record, zVarID field, const std::optional<zFloatPoint>& expected)
{
	if (!expected.has_value()) {
		EXPECT_FALSE(record->ExistsID(field)) << zStringID::Default()->StringForID(field, "?");
		return;
	}
	ASSERT_TRUE(record->ExistsID(field)) << zStringID::Default()->StringForID(field, "?");
	const zFloatPoint stored = record->AsFloatPoint(field, zFloatPoint());
	EXPECT_NEAR(stored.x, expected->x, 1e-5);
	EXPECT_NEAR(stored.y, expected->y, 1e-5);
}

TEST_F(roObjectAccessorTest, GeometryTable)
{
	for (const GeometryCase& c : kGeometry) {
		SCOPED_TRACE(c.name);
		// Emptied first, so that a field found afterwards comes from this row. The setters below
		// leave defaults out, which is why a user scale of 1, 1 counts as absent unless the
		// operation changes it.
		event()->MakeEmpty();
		fObject.SetUserScale(c.userScale);
		fObject.SetCropRect(c.crop);
		fObject.SetRespectAspectRatio(c.respect);
		// Starts as a failure, so an Op without a case in the switch cannot pass.
		int32_t result = -1;
		switch (c.op) {
		// Alignment goes by the visible part. With 48 of 480 rows cropped at the top, a strip of
		// 0.1 * 4.8 = 0.48 is empty there, and the picture moves up by that much.
		case Op::kAlign:
			result = fObject.SetAlignedPosition(c.alignment, c.width, c.height, 1.5f, c.placement);
			break;
		// A crop of 72 out of 720 leaves a scale of 0.9 and moves the centre of what remains by
		// half the cut, 0.1 * 7.2 / 2 = 0.36. When the aspect is kept, the smaller user scale
		// serves both axes: 0.5 times the fit of 1, 0.84375 gives 0.5, 0.421875, and the user
		// scale itself stays 1, 0.5.
		case Op::kCrop:
			result = fObject.ApplyCrop(c.width, c.height, 1.5f, c.placement);
			break;
		// Fitting changes the user scale. Cropping 72 on both sides leaves 0.8 of the width, hence
		// 1 / 0.8 = 1.25. When the aspect is kept, x would need 1 / 0.5 = 2 and y 1 / 0.84375 =
		// 1.185185, and the smaller goes to both. A scene object scaled 2, 0.5 is countered by
		// 0.5, 2.
		case Op::kFit:
			result = fObject.FitToFrame(c.width, c.height, 1.5f, c.placement);
			break;
		}
		EXPECT_EQ(result, 0);
		expect_point(event(), kSoFieldPosition, c.position);
		expect_point(event(), kSoFieldScale, c.scale);
		expect_point(event(), kSoFieldRotationOffset, c.offset);
		expect_point(event(), kRoFieldRoUserScale, c.fittedScale);
	}
}

// Nothing can be computed from these: the record stays as it was rather
// than taking infinities or NaN.
TEST_F(roObjectAccessorTest, DegenerateGeometryLeavesTheRecordUnchanged)
{
	// Zero scale in y here and in x below: countering it would mean dividing by zero.
	const soObjectPlacement flat{ 0, 0, 0, 0, 0, 0, 1, 0 };
	const soObjectPlacement thin{ 0, 0, 0, 0, 0, 0, 0, 1 };
	struct Case { const char* name; Op op; int32_t width, height; zRect crop; const soObjectPlacement* placement; };
	// The crops leave nothing visible: 360 + 360 is the full 720, 300 + 300 exceeds 480, and 800
	// exceeds 720 from one side alone.
	const Case kCases[] = {
		{ "no width", Op::kAlign, 0, 480, {}, nullptr },
		{ "negative height", Op::kCrop, 720, -480, {}, nullptr },
		{ "no size to fit", Op::kFit, 0, 0, {}, nullptr },
		{ "crop across the whole width", Op::kFit, 720, 480, { 360, 0, 360, 0 }, nullptr },
		{ "crop past the height", Op::kCrop, 720, 480, { 0, 300, 0, 300 }, nullptr },
		{ "crop past the width, aligned", Op::kAlign, 720, 480, { 800, 0, 0, 0 }, nullptr },
		{ "flat scene object", Op::kFit, 720, 480, {}, &flat },
		{ "thin scene object", Op::kAlign, 720, 480, {}, &thin },
	};
	for (const Case& c : kCases) {
		SCOPED_TRACE(c.name);
		event()->MakeEmpty();
		fObject.SetCropRect(c.crop);
		fObject.SetUserScale({ 0.5f, 0.5f });
		// Taken after the crop and user scale are set, so the comparison covers the operation
		// alone. The user scale of 0.5 gives the record a value that a partial write could
		// disturb.
		const std::string before = snapshot();
		int32_t result = 0;
		switch (c.op) {
		case Op::kAlign:
			result = fObject.SetAlignedPosition(0x110, c.width, c.height, 1.5f, c.placement);
			break;
		case Op::kCrop:
			result = fObject.ApplyCrop(c.width, c.height, 1.5f, c.placement);
			break;
		case Op::kFit:
			result = fObject.FitToFrame(c.width, c.height, 1.5f, c.placement);
			break;
		}
		EXPECT_EQ(result, zerr_bad_argument);
		EXPECT_EQ(snapshot(), before);
	}
}

TEST(roObjectAccessor, VersionOneStillScalesBecomeObjectScales)
{
	zRecord root;
	auto* layer = new zRecord;
	auto* source = new zRecord;
	// The old scale is text on a single attribute. It is placed on a record and on that record's
	// child, to show that the conversion goes down the whole tree and treats each record by
	// itself.
	source->SetCString("obj_still_scale", "0.75");
	layer->AddChild(source);
	layer->SetCString("obj_still_scale", "x");
	root.AddChild(layer);
	EXPECT_EQ(roObjectAccessor::ConvertLegacyStillScale(&root), 0);
	EXPECT_FLOAT_EQ(source->AsFloatPoint(kSoFieldScale, zFloatPoint()).y, 0.75f);
	EXPECT_FALSE(source->ExistsName("obj_still_scale"));
	// The fallback of 9 tells a stored 0 from a missing field.
	EXPECT_FLOAT_EQ(layer->AsFloatPoint(kSoFieldScale, zFloatPoint(9, 9)).x, 0) << "unreadable counts 0";
}

// An old document as it was saved: an overlay placed top left with the old
// fields, and a plain layer rotated the old way.
class roLegacyDocumentTest : public ::testing::Test {
protected:
	// The asserts return from a void function, so this cannot be done in the constructor. A fatal
	// failure here also keeps the test body from running on null pointers.
	void SetUp() override
	{
		ASSERT_EQ(zXML::ParseFile(zXML::kOptAttributes, &fDocument,
			zTestPath("Z_TEST_DATA_DIR", "accessors/legacy_v2_document.xml").c_str()), 0);
		// These pointers are taken before the conversions and read after them, so the conversions
		// have to change the records in place. They belong to fDocument.
		zRecord* shot = fDocument.Child(0)->Child(0);
		fOverlay = shot->Child(0)->Child(0);
		fPlain = shot->Child(1)->Child(0);
		ASSERT_EQ(roObjectAccessor::ConvertLegacyFields(&fDocument), 0);
		ASSERT_EQ(roObjectBuildAccessor::ConvertLegacyFields(&fDocument), 0);
	}

	zRecord fDocument;
	zRecord* fOverlay = nullptr;
	zRecord* fPlain = nullptr;
};

TEST_F(roLegacyDocumentTest, OldFieldsBecomeTheCurrentOnes)
{
	EXPECT_FLOAT_EQ(fOverlay->AsFloatPoint(kSoFieldPosition, zFloatPoint()).x, 0.5f);
	EXPECT_FLOAT_EQ(fOverlay->AsFloat(kSoFieldOpacity, 1), 0.8f);
	EXPECT_TRUE(fOverlay->AsBool(kRoFieldRoRespectAspectRatio, false));
	EXPECT_FLOAT_EQ(fOverlay->AsFloatPoint(kRoFieldRoUserScale, zFloatPoint()).x, 0.5f);
	// This mark is meant to survive the field conversion, since ConvertLegacyPlacement recognises
	// an overlay by it.
	EXPECT_TRUE(fOverlay->AsBool("tmp_doc_convert_is_overlay", false));
	EXPECT_EQ(fOverlay->AsRect(kSoFieldBuildInOut, zRect()), zRect(4, 0, 0, 0));
	for (const char* gone : { "obj_offset_pos_x", "obj_still_scale_x", "obj_fixed_x", "obj_aspect_ratio",
			 "obj_still_trans", "obj_buildin_pos" })
		EXPECT_FALSE(fOverlay->ExistsName(gone)) << gone;

	const zFloatPoint rotation = fPlain->AsFloatPoint(kSoFieldRotation, zFloatPoint());
	EXPECT_FLOAT_EQ(rotation.x, 0);
	EXPECT_FLOAT_EQ(rotation.y, 10);
	EXPECT_FALSE(fPlain->ExistsID(kSoFieldScrollPosition));
	EXPECT_FALSE(fPlain->ExistsName("obj_still_scrolling"));
	EXPECT_FALSE(fPlain->ExistsName("tmp_doc_convert_is_overlay")) << "its layer has a unique ID";
	EXPECT_EQ(fPlain->AsRect(kSoFieldBuildInOut, zRect()), zRect(0, 0, 0, 1));
}

// The overlay of a 1920 x 1080 picture keeps its aspect at two thirds of
// the frame's width, with its top left corner in the frame's.
TEST_F(roLegacyDocumentTest, AnOverlayIsPlacedAgainForTheNewFrame)
{
	roObjectAccessor object;
	object.SetRecord(fPlain);
	EXPECT_EQ(object.ConvertLegacyPlacement(2, 1920, 1080, nullptr, true), 0);
	object.SetRecord(fOverlay);
	// Version 3 is tried before version 2 on the same record, because the version 2 call removes
	// the mark that this check looks for.
	EXPECT_EQ(object.ConvertLegacyPlacement(3, 1920, 1080, nullptr, true), 0);
	EXPECT_TRUE(fOverlay->ExistsName("tmp_doc_convert_is_overlay")) << "a current document is left alone";

	EXPECT_EQ(object.ConvertLegacyPlacement(2, 1920, 1080, nullptr, true), 0);
	EXPECT_FALSE(fOverlay->ExistsName("tmp_doc_convert_is_overlay"));
	EXPECT_FALSE(fOverlay->ExistsName("obj_still_pos"));
	// The picture is halved to 960 x 540, and 960 / 720 = 1.333333 times the overlay's user scale
	// of 0.5 gives 0.666667. The aspect fit of 1, 0.84375 then turns that into the object scale
	// 0.666667, 0.5625.
	expect_point(fOverlay, kRoFieldRoUserScale, zFloatPoint(0.666667f, 0.666667f));
	expect_point(fOverlay, kSoFieldScale, zFloatPoint(0.666667f, 0.5625f));
	expect_point(fOverlay, kSoFieldPosition, zFloatPoint(-1.2f, 1.05f));
	const zFloatPoint scale = fOverlay->AsFloatPoint(kSoFieldScale, zFloatPoint());
	const zFloatPoint position = fOverlay->AsFloatPoint(kSoFieldPosition, zFloatPoint());
	// Checks the edges themselves: centre minus half the width must be the frame's left, -1.2 -
	// 2.4 = -3.6, and centre plus half the height its top, 1.05 + 1.35 = 2.4.
	EXPECT_NEAR(position.x - scale.x * kSoSceneWidth * 0.5f, -kSoSceneWidth * 0.5f, 1e-5);
	EXPECT_NEAR(position.y + scale.y * kSoSceneHeight * 0.5f, kSoSceneHeight * 0.5f, 1e-5);
}

TEST_F(roLegacyDocumentTest, OverlayScalesFollowThePictureSize)
{
	struct Case { int32_t width, height; bool scaleVideo; float scale; };
	// The factor is the larger of width / 720 and height / 480 after any reduction. 1280 x 720
	// without video scaling is halved to 640 x 360, and 640 / 720 = 0.888889 beats 0.75. 4200 x
	// 2400 is quartered to 1050 x 600, giving 1050 / 720 = 1.458333.
	const Case kCases[] = {
		{ 1920, 1080, true, 1.333333f },   // large: halved, the larger side wins
		{ 720, 480, true, 1 },
		{ 1280, 720, false, 0.888889f },   // large without video scaling
		{ 1280, 720, true, 1.777778f },
		{ 4200, 2400, true, 1.458333f },   // half still above 2047: quartered
	};
	for (const Case& c : kCases) {
		SCOPED_TRACE(c.width);
		// A new record for each row, as a conversion uses up the mark. With no user scale stored
		// it counts as 1, so the result is the bare factor.
		zRecord record;
		record.SetBool("tmp_doc_convert_is_overlay", true);
		roObjectAccessor object;
		object.SetRecord(&record);
		EXPECT_EQ(object.ConvertLegacyPlacement(2, c.width, c.height, nullptr, c.scaleVideo), 0);
		const zFloatPoint user = object.GetUserScale();
		EXPECT_NEAR(user.x, c.scale, 1e-5);
		EXPECT_FLOAT_EQ(user.x, user.y);
	}
}

// Without a picture size the conversion's marks still go, so they are not
// saved, and the overlay keeps its aspect for a later refit.
TEST_F(roLegacyDocumentTest, APlacementWithoutPictureSizeOnlyClearsTheMarks)
{
	roObjectAccessor object;
	object.SetRecord(fOverlay);
	const zFloatPoint user = object.GetUserScale();
	// The call reports the error and still changes the record, so a caller must not take a failure
	// to mean that nothing happened. User scale and position keep what the field conversion gave
	// them.
	EXPECT_EQ(object.ConvertLegacyPlacement(2, 0, 1080, nullptr, true), zerr_bad_argument);
	EXPECT_FALSE(fOverlay->ExistsName("tmp_doc_convert_is_overlay"));
	EXPECT_FALSE(fOverlay->ExistsName("obj_still_pos"));
	EXPECT_TRUE(object.GetRespectAspectRatio());
	EXPECT_FLOAT_EQ(object.GetUserScale().x, user.x);
	EXPECT_FLOAT_EQ(object.GetPosition().x, 0.5f);
}

}  // namespace
