#include <gtest/gtest.h>

#include <string>

#include "bPrefs.h"
#include "zQuonStrings.h"
#include "zRecord.h"

namespace {

std::string tag_of(const zRecord& record)
{
	return record.AsCString(kVarXMLTag, "");
}

}  // namespace

TEST(bPrefs, ANewRecordGetsItsRootAndVersionAndSectionsOnlyWhenAsked)
{
	zRecord record;
	bPrefs prefs(record);
	EXPECT_EQ(tag_of(record), "preferences");
	EXPECT_EQ(record.AsInt32("version", 0), 1);
	EXPECT_EQ(record.ChildCount(), 0);
	EXPECT_EQ(prefs.FindSection("general", false), nullptr);

	bPrefsSection update;
	zRecord* section = prefs.Update(update);
	ASSERT_NE(section, nullptr);
	EXPECT_EQ(update.Section(), section);
	EXPECT_EQ(tag_of(*section), "update");
	bPrefsSection again;
	EXPECT_EQ(prefs.Update(again), section) << "found, not made twice";
	EXPECT_FALSE(prefs.GetDialogCheckbox("dv_warning"));
	prefs.SetDialogCheckbox("dv_warning", true);
	EXPECT_TRUE(prefs.GetDialogCheckbox("dv_warning"));
	ASSERT_EQ(record.ChildCount(), 2);
	EXPECT_EQ(tag_of(*record.Child(1)), "dialog_checkboxes");
}

// A file of a newer version is read as it is and set back to 1; one of
// version 1 moves no key.
TEST(bPrefs, VersionsAboveOneBecomeOneUnchanged)
{
	zRecord record("preferences");
	record.SetInt32("version", 3);
	auto* performance = new zRecord("performance");
	performance->SetCString("qo_performance_drop_shadows", "0");
	record.AddChild(performance);
	bPrefs prefs(record);
	EXPECT_EQ(record.AsInt32("version", 0), 1);
	EXPECT_TRUE(performance->ExistsName("qo_performance_drop_shadows"));
}

TEST(bPrefs, OldKeysMoveAndReadBackTyped)
{
	zRecord record("preferences");
	auto* performance = new zRecord("performance");
	performance->SetBool("qo_performance_drop_shadows", false);
	performance->SetInt32("ko_performance_preview_fps", 15);
	performance->SetBool("performance_icons_interpolate", true);
	performance->SetBool("ko_performance_icons_interpolate", false);
	auto* advanced = new zRecord("advanced");
	advanced->SetBool("ko_performance_scale_video", false);
	record.AddChild(performance);
	record.AddChild(advanced);

	bPrefs prefs(record);
	EXPECT_EQ(record.AsInt32("version", 0), 1);
	bPrefsSection section;
	prefs.Performance(section);
	EXPECT_FALSE(section.GetDropShadows(true));
	EXPECT_FALSE(section.GetInterpolateIcons(true)) << "the old value replaces the current one";
	EXPECT_EQ(section.GetPreviewFPS(30), 15);
	for (const char* old : { "qo_performance_drop_shadows", "ko_performance_preview_fps",
		     "ko_performance_icons_interpolate" })
		EXPECT_FALSE(performance->ExistsName(old)) << old;
	prefs.Advanced(section);
	EXPECT_FALSE(section.GetScaleVideo(true));
	EXPECT_FALSE(advanced->ExistsName("ko_performance_scale_video"));
	EXPECT_EQ(record.ChildCount(), 2);
}

TEST(bPrefs, RecentFilesAreNewestFirstWithoutDuplicatesFifteenAtMost)
{
	zRecord record;
	bPrefs prefs(record);
	bPrefsSection mru;
	prefs.MRU(mru);
	for (int i = 1; i <= 16; i++)
		ASSERT_EQ(mru.AddMRUFile(("/docs/" + std::to_string(i) + ".kbrt").c_str(), bPrefsSection::kMaxRecentFiles), 0);
	ASSERT_EQ(mru.MRUCount(), 15);
	EXPECT_STREQ(mru.MRUFile(0, ""), "/docs/16.kbrt");
	EXPECT_STREQ(mru.MRUFile(14, ""), "/docs/2.kbrt") << "the oldest went";
	EXPECT_STREQ(mru.MRUFile(15, "none"), "none");

	EXPECT_EQ(mru.AddMRUFile("/docs/9.kbrt", bPrefsSection::kMaxRecentFiles), 0);
	EXPECT_EQ(mru.MRUCount(), 15);
	EXPECT_STREQ(mru.MRUFile(0, ""), "/docs/9.kbrt");
	EXPECT_STREQ(mru.MRUFile(1, ""), "/docs/16.kbrt");
	int copies = 0;
	for (int i = 0; i < mru.MRUCount(); i++)
		copies += std::string(mru.MRUFile(i, "")) == "/docs/9.kbrt";
	EXPECT_EQ(copies, 1);
	EXPECT_EQ(tag_of(*mru.Section()->Child(0)), "mru_file");

	mru.RemoveMRUFile("/docs/16.kbrt");
	EXPECT_EQ(mru.MRUCount(), 14);
	EXPECT_STREQ(mru.MRUFile(1, ""), "/docs/15.kbrt");
	EXPECT_EQ(mru.AddMRUFile(nullptr, 15), -1);
}

TEST(bPrefs, AnEmptyHandleAnswersDefaultsAndWritesNothing)
{
	bPrefsSection empty;
	EXPECT_TRUE(empty.GetOpenLastDocument());
	EXPECT_TRUE(empty.GetBackgroundCheckerboard());
	EXPECT_EQ(empty.GetOutputAspectRatio(-1), -1);
	EXPECT_EQ(empty.GetPresenterQuality('auto'), int32_t('auto'));
	char buffer[64];
	EXPECT_EQ(empty.GetUpdateSeenVersion(nullptr, buffer), nullptr);
	EXPECT_EQ(empty.SetDropShadows(false), -1);
	EXPECT_EQ(empty.SetUpdateSeenVersion("1.2"), -1);
	EXPECT_EQ(empty.SetPreviewFPSFlag(true), -1);
	EXPECT_EQ(empty.AddMRUFile("/a", 15), -1);
	EXPECT_EQ(empty.MRUCount(), 0);
	EXPECT_STREQ(empty.MRUFile(0, "none"), "none");
	EXPECT_EQ(empty.GetIconFlags(0xF0), 0xF3u);
}

TEST(bPrefs, IconFlagsKeepTheOtherBits)
{
	const struct {
		const char* name;
		bool shadows;
		bool interpolate;
		uint32_t given;
		uint32_t expected;
	} kCases[] = {
		{ "both on", true, true, 0x10, 0x13 },
		{ "both off clear both", false, false, 0xF3, 0xF0 },
		{ "shadows only", true, false, 0x2, 0x1 },
		{ "interpolate only", false, true, 0x101, 0x102 },
	};
	for (const auto& c : kCases) {
		SCOPED_TRACE(c.name);
		zRecord section("performance");
		bPrefsSection handle(&section);
		handle.SetDropShadows(c.shadows);
		handle.SetInterpolateIcons(c.interpolate);
		EXPECT_EQ(handle.GetIconFlags(c.given), c.expected);
	}
}

// The frame rate and the preferences window's check box share 'vpPP': a
// bool never reads as a rate (true was one frame a second), a rate or
// the monitor code reads as the box ticked, and ticking the box keeps
// the rate; a rate no display clock can run at reads as the default. The
// values as a loaded file holds them are text.
TEST(bPrefs, PreviewRateAndItsCheckBoxShareOneKey)
{
	const struct {
		const char* name;
		void (*set)(zRecord&);
		int32_t fps;
		bool flag;
	} kCases[] = {
		{ "absent", [](zRecord&) {}, 30, true },
		{ "rate", [](zRecord& r) { r.SetInt32(kPrefPreviewFPS, 60); }, 60, true },
		{ "monitor", [](zRecord& r) { r.SetInt32(kPrefPreviewFPS, kPreviewFPSMonitor); }, kPreviewFPSMonitor, true },
		{ "bool true", [](zRecord& r) { r.SetBool(kPrefPreviewFPS, true); }, 30, true },
		{ "bool false", [](zRecord& r) { r.SetBool(kPrefPreviewFPS, false); }, 30, false },
		{ "off as a file keeps it", [](zRecord& r) { r.SetAuto(kPrefPreviewFPS, "0"); }, 30, false },
		{ "rate from a file", [](zRecord& r) { r.SetAuto(kPrefPreviewFPS, "15"); }, 15, true },
		{ "monitor as text", [](zRecord& r) { r.SetCString(kPrefPreviewFPS, "mon."); }, kPreviewFPSMonitor, true },
		{ "moved old true", [](zRecord& r) { r.SetCString(kPrefPreviewFPS, "true"); }, 30, true },
		{ "moved old false", [](zRecord& r) { r.SetCString(kPrefPreviewFPS, "false"); }, 30, false },
		{ "negative from a file", [](zRecord& r) { r.SetAuto(kPrefPreviewFPS, "-5"); }, 30, true },
		{ "huge from a file", [](zRecord& r) { r.SetAuto(kPrefPreviewFPS, "100000"); }, 30, true },
		{ "negative number", [](zRecord& r) { r.SetInt32(kPrefPreviewFPS, -1); }, 30, true },
		{ "fastest kept", [](zRecord& r) { r.SetInt32(kPrefPreviewFPS, bPrefsSection::kMaxPreviewFPS); },
			bPrefsSection::kMaxPreviewFPS, true },
	};
	for (const auto& c : kCases) {
		SCOPED_TRACE(c.name);
		zRecord section("performance");
		c.set(section);
		bPrefsSection handle(&section);
		EXPECT_EQ(handle.GetPreviewFPS(30), c.fps);
		EXPECT_EQ(handle.GetPreviewFPSFlag(true), c.flag);
		handle.SetPreviewFPSFlag(true);
		EXPECT_TRUE(handle.GetPreviewFPSFlag(true));
		EXPECT_NE(section.VariableTypeByID(kPrefPreviewFPS), zVariable::kTypeBool) << "no bool a file turns into 1";
		EXPECT_EQ(handle.GetPreviewFPS(30), c.flag ? c.fps : 30) << "ticking the box keeps a rate";
		handle.SetPreviewFPSFlag(false);
		EXPECT_FALSE(handle.GetPreviewFPSFlag(true));
		EXPECT_EQ(handle.GetPreviewFPS(30), 30);
	}
}

TEST(bPrefs, CodesReadFromNumbersOrText)
{
	zRecord section("advanced");
	bPrefsSection handle(&section);
	EXPECT_EQ(handle.GetCaptureDeviceSize('redu'), int32_t('redu'));
	handle.SetCaptureDeviceSize('nati');
	EXPECT_EQ(handle.GetCaptureDeviceSize('redu'), int32_t('nati'));
	section.SetCString(kPrefDeviceDeinterlace, "blnd");
	EXPECT_EQ(handle.GetDeviceDeinterlace(0), int32_t('blnd'));
	section.SetAuto(kPrefDeviceDeinterlace, "0");
	EXPECT_EQ(handle.GetDeviceDeinterlace(-5), 0);
	handle.SetUpdateLastCheck(int64_t(1) << 33);
	EXPECT_EQ(handle.GetUpdateLastCheck(0), int64_t(1) << 33);
	handle.SetUpdateSeenVersion("1.2.3");
	char buffer[64];
	EXPECT_STREQ(handle.GetUpdateSeenVersion(nullptr, buffer), "1.2.3");
}
