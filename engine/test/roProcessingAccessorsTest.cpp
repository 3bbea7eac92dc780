/*
 * Exercises accessors that present fields and children of a zRecord as volume, keying and filter
 * settings. A test keeps the record itself, binds an accessor to it, and checks both the
 * accessor's answers and the raw fields. Where undo matters, Setter().Init connects a zUndo first,
 * Mark is set before the change, and Undo with the same mark takes the record back to that point.
 */
#include <gtest/gtest.h>

#include "roChromaKeyAccessor.h"
#include "roChromaKeyParams.h"
#include "roErrors.h"
#include "roFieldIDs.h"
#include "roFilterAccessor.h"
#include "roVolumeAccessor.h"
#include "zErrors.h"
#include "zQuonStrings.h"
#include "zRecord.h"
#include "zUndo.h"

namespace {

// The value of a multi-character literal is up to the compiler, which does no harm here: Mark and
// Undo just have to receive the same one.
constexpr int32_t kProcessingAccessorsMark = 'mark';

TEST(roVolumeAccessor, StoresOnlyWhatDiffersFromTheDefaultsWithUndo)
{
	zRecord event;
	// Written straight to the record before undo is connected, so this 0.5 is the state that Undo
	// must bring back.
	event.SetFloat(kRoFieldVolume, 0.5f);
	zUndo undo;
	roVolumeAccessor volume;
	// With no record bound, the getter answers the default, 0.7, and the setter below still
	// reports success.
	EXPECT_FLOAT_EQ(volume.GetVolume(), 0.7f);
	EXPECT_EQ(volume.SetVolume(0.2f), 0) << "nothing without a record";
	volume.SetRecord(&event);
	volume.Setter().Init(nullptr, &undo);

	undo.Mark(kProcessingAccessorsMark);
	// Storing the default removes the field instead of writing 0.7; the getter then falls back to
	// the same 0.7.
	volume.SetVolume(0.7f);
	EXPECT_FALSE(event.ExistsID(kRoFieldVolume));
	EXPECT_FLOAT_EQ(volume.GetVolume(), 0.7f);
	volume.SetMute(false);
	// SetMute(false) on a record without a mute field must leave the stack as Mark and SetVolume
	// left it.
	EXPECT_EQ(undo.UndoStack().Count(), 2u) << "an unmuted record records no unmute";
	volume.Setter().Undo(&event, kProcessingAccessorsMark, true);
	EXPECT_FLOAT_EQ(volume.GetVolume(), 0.5f);

	volume.SetMute(true);
	EXPECT_TRUE(event.AsBool(kRoFieldMute, false));
	volume.SetMute(false);
	EXPECT_FALSE(event.ExistsID(kRoFieldMute));
	EXPECT_FALSE(volume.IsMuted());
}

// The block as roChromaKeyParams_Init fills it. The cutoff 1.3, the sampling '4:22' and the high
// luma clip 225 expected in the next test are its defaults.
roChromaKeyParams initialised_params()
{
	roChromaKeyParams params;
	roChromaKeyParams_Init(&params);
	return params;
}

TEST(roChromaKeyAccessor, AnEmptyConfigurationLeavesTheBlockAsItWas)
{
	zRecord configuration;
	roChromaKeyAccessor accessor(&configuration);
	roChromaKeyParams params = initialised_params();
	// Set by hand so that a getter refilling the block with defaults would be caught, for instance
	// by losing the counter 9.
	params.keyingOn = 1;
	params.modificationCounter = 9;
	params.edgeBlend = 1;
	const roChromaKeyParams before = params;
	accessor.GetSettings(&params);
	EXPECT_EQ(params.keyingOn, before.keyingOn);
	EXPECT_EQ(params.modificationCounter, 9);
	EXPECT_FLOAT_EQ(params.keyCb, before.keyCb);
	EXPECT_FLOAT_EQ(params.keyCutoff, 1.3f);
	EXPECT_EQ(params.sourceSampling, uint32_t('4:22'));
	EXPECT_EQ(params.edgeBlend, 1);
	EXPECT_EQ(params.lumaClipHigh, 225);
	// Reading must not create fields in the record.
	EXPECT_TRUE(configuration.IsEmpty());
}

// The counter is written without an undo entry: undoing the user's change
// restores every keying field, and the counter only moves on, so the
// keyers see the change.
TEST(roChromaKeyAccessor, SettingsRoundTripAndUndoToTheMark)
{
	zRecord configuration;
	zUndo undo;
	roChromaKeyAccessor accessor(&configuration);
	accessor.Setter().Init(nullptr, &undo);
	// The ID and the configured state are written before the mark, which is why they survive the
	// undo and are checked at the end.
	accessor.SetUniqueID("key-1");
	accessor.SetConfigured(true);
	const roChromaKeyParams original = initialised_params();
	accessor.SetSettings(original);

	roChromaKeyParams changed = original;
	changed.keyingOn = 1;
	changed.modificationCounter = 4;
	changed.keyCb = 40;
	changed.keyCr = 50;
	changed.keyCutoff = 2;
	changed.edgeBlend = 1;
	changed.lumaClipHigh = 200;
	changed.blackClip = 16;
	changed.sourceSampling = '4:44';
	changed.sourceEncodingWidth = 1920;
	// The mark comes after the original settings are stored, so undoing to it returns to those
	// values and not to an empty record.
	undo.Mark(kProcessingAccessorsMark);
	accessor.SetSettings(changed);

	// Starts from the defaults, so the changed values found below must have come from the record.
	roChromaKeyParams read = initialised_params();
	accessor.GetSettings(&read);
	EXPECT_EQ(read.keyingOn, 1);
	EXPECT_EQ(read.modificationCounter, 4);
	EXPECT_FLOAT_EQ(read.keyCr, 50);
	EXPECT_EQ(read.sourceSampling, uint32_t('4:44'));
	EXPECT_EQ(read.sourceEncodingWidth, 1920);
	EXPECT_EQ(read.blackClip, 16);

	accessor.Setter().Undo(&configuration, kProcessingAccessorsMark, true);
	// Starts from the changed values on purpose: GetSettings leaves a field alone when the record
	// lacks it, so one that the undo failed to restore would keep its changed value and fail
	// below.
	read = changed;
	accessor.GetSettings(&read);
	EXPECT_EQ(read.keyingOn, original.keyingOn);
	EXPECT_FLOAT_EQ(read.keyCb, original.keyCb);
	EXPECT_FLOAT_EQ(read.keyCutoff, original.keyCutoff);
	EXPECT_EQ(read.edgeBlend, original.edgeBlend);
	EXPECT_EQ(read.lumaClipHigh, original.lumaClipHigh);
	EXPECT_EQ(read.blackClip, original.blackClip);
	EXPECT_EQ(read.sourceSampling, original.sourceSampling);
	EXPECT_EQ(read.sourceEncodingWidth, original.sourceEncodingWidth);
	EXPECT_GT(read.modificationCounter, 4) << "not restored; each restored field counts on it";
	EXPECT_STREQ(accessor.GetUniqueID().String(), "key-1");
	EXPECT_TRUE(accessor.IsConfigured());
}

TEST(roFilterAccessor, ParametersAreSetOncePerNameAndReadByType)
{
	zRecord filter;
	roFilterAccessor accessor(&filter);
	accessor.SetNameAndType("Blur", "CIGaussianBlur");
	accessor.SetFloatParameter("radius", 2);
	// The second call replaces the value under the same name instead of adding a parameter. The
	// count is therefore 3, and indexes follow the order of first setting: radius 0, mask 1,
	// centre 2.
	accessor.SetFloatParameter("radius", 5);
	accessor.SetImageParameter("mask", 12);
	accessor.SetVectorParameter("centre", 1, 2, 3, 4);
	ASSERT_EQ(accessor.ParameterCount(), 3);

	zString name;
	zString type;
	accessor.GetNameAndType(&name, &type);
	EXPECT_STREQ(name.String(), "Blur");
	EXPECT_STREQ(type.String(), "CIGaussianBlur");
	EXPECT_STREQ(filter.AsCString(kVarXMLTag, ""), "filter");

	float value = 0;
	EXPECT_EQ(accessor.GetFloatParameter(0, &name, &value), 0);
	EXPECT_STREQ(name.String(), "radius");
	EXPECT_FLOAT_EQ(value, 5);
	int32_t image = 0;
	EXPECT_EQ(accessor.GetImageParameter(1, &name, &image), 0);
	EXPECT_EQ(image, 12);
	float v[4] = {};
	EXPECT_EQ(accessor.GetVectorParameter(2, &name, &v[0], &v[1], &v[2], &v[3]), 0);
	EXPECT_FLOAT_EQ(v[2], 3);
	EXPECT_EQ(accessor.GetParameterType(2), roFilterAccessor::kTypeVector);
	// An index past the last parameter gives type 0 rather than an error.
	EXPECT_EQ(accessor.GetParameterType(3), 0u);

	// Starts at 7, a value no search here returns, so both results below must really be written. A
	// missing name is no error: the call returns 0 and sets the index to -1. A null name is one.
	int32_t index = 7;
	EXPECT_EQ(accessor.FindParameter("mask", &index), 0);
	EXPECT_EQ(index, 1);
	EXPECT_EQ(accessor.FindParameter("missing", &index), 0);
	EXPECT_EQ(index, -1);
	EXPECT_EQ(accessor.FindParameter(nullptr, &index), zerr_bad_argument);
}

TEST(roFilterAccessor, GettersRefuseTheWrongParameterAndWriteNothing)
{
	zRecord filter;
	auto* parameter = new zRecord;  // as a document may hold it: no tag
	parameter->SetUInt32(kVarType, roFilterAccessor::kTypeFloat);
	parameter->SetFloat(kRoFieldValue, 0.5f);
	filter.AddChild(parameter);
	roFilterAccessor accessor(&filter);

	zString name("untouched");
	int32_t image = 3;
	float x = 1, y = 1, z = 1, w = 1;
	float value = 0;
	// A parameter of another type and an index out of range have separate error codes, and each
	// getter has its own. Indexes 1 and 4 lie past the single child, -1 before it.
	EXPECT_EQ(accessor.GetImageParameter(0, &name, &image), roerr_not_image_parameter);
	EXPECT_EQ(accessor.GetVectorParameter(0, &name, &x, &y, &z, &w), roerr_not_vector_parameter);
	EXPECT_EQ(accessor.GetImageParameter(1, &name, &image), roerr_no_image_parameter);
	EXPECT_EQ(accessor.GetFloatParameter(4, &name, &value), roerr_no_float_parameter);
	EXPECT_EQ(accessor.GetVectorParameter(-1, &name, &x, &y, &z, &w), roerr_no_vector_parameter);
	EXPECT_STREQ(name.String(), "untouched");
	EXPECT_EQ(image, 3);
	EXPECT_FLOAT_EQ(x, 1);

	EXPECT_EQ(accessor.GetFloatParameter(0, &name, &value), 0);
	EXPECT_FLOAT_EQ(value, 0.5f);
	// The record has no name, so a successful read overwrites "untouched" with an empty string.
	EXPECT_STREQ(name.String(), "");
	EXPECT_FALSE(parameter->ExistsID(kVarXMLTag)) << "a getter leaves the record as it is";

	roFilterAccessor none(nullptr);
	EXPECT_EQ(none.GetFloatParameter(0, &name, &value), zerr_bad_argument);
	EXPECT_EQ(none.ParameterCount(), 0);
	// Nothing is checked after this: the setter just has to return when there is no record.
	none.SetFloatParameter("radius", 1);
}

TEST(roFilterAccessor, FindsAFilterOfAListByType)
{
	zRecord list;
	for (const char* type : { "CIColorControls", "CIGaussianBlur" }) {
		auto* filter = new zRecord("filter");
		filter->SetCString(kVarType, type);
		list.AddChild(filter);
	}
	zRecord* found = nullptr;
	EXPECT_EQ(roFilterAccessor::find_child_by_type(&list, "CIGaussianBlur", &found), 0);
	EXPECT_EQ(found, list.Child(1));
	// The type must match whole: "CIGaussian" is merely the start of a stored type. The failed
	// search also clears the pointer left by the hit above.
	EXPECT_EQ(roFilterAccessor::find_child_by_type(&list, "CIGaussian", &found), roerr_no_filter_of_type);
	EXPECT_EQ(found, nullptr);
}

}  // namespace
