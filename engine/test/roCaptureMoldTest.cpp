/*
 * Checks how a capture mold turns records into renderers, lists devices and applies an exclusion
 * list. Most tests pass it a fake session factory and a fake device iterator; the fake sessions
 * pick their behaviour by url and tally calls in the global gMade, which SetUp clears. Comparing
 * those tallies tells a shared session from a new one, and a closed stream from a reopened one.
 * The last test builds the mold with its default constructor instead and looks for a marker file
 * that a command in the url would create.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "moMediaKeys.h"
#include "moMediaRecord.h"
#include "roCaptureMold.h"
#include "roFieldIDs.h"
#include "roRenderer.h"
#include "wiDevIterator.h"
#include "wiSession.h"
#include "wiSorn.h"
#include "xRef.h"
#include "zList.h"
#include "zRecord.h"

namespace {

// Sessions made by the mold, by url: "cam" gives video and audio streams,
// "mic" audio only, "none" no stream.
struct Made {
	// Tallies run across all sessions of a test, so they tell how often something happened but not
	// to which session.
	int32_t sessions = 0;
	int32_t closes = 0;
	int32_t reopens = 0;
	int32_t settings = 0;
};
Made gMade;

class MoldSession : public wiSession {
public:
	explicit MoldSession(const std::string& url) : fURL(url) {}
	int32_t InitializeSession(zRecord*, const char*, xCUnknown*, int32_t* out) override
	{
		*out = 0;
		// The url "broken" fails here, after the factory has succeeded, and a test expects this -1
		// to come out of CreateRenderer unchanged.
		return fURL == "broken" ? -1 : 0;
	}
	int32_t UpdateDeviceSettings(zRecord*) override
	{
		++gMade.settings;
		return 0;
	}
	int32_t SetAction(wiTickAction*, int32_t, int32_t) override { return 0; }
	int32_t Start() override { return 0; }
	int32_t Stop() override { return 0; }
	int32_t CloseStreams() override
	{
		++gMade.closes;
		return 0;
	}
	int32_t ReopenStreams() override
	{
		++gMade.reopens;
		return 0;
	}
	int32_t ReconfigureDeviceOutput(int32_t, zRecord*, const moMediaRecord*) override { return 0; }
	int32_t SetEnable(int32_t, int32_t, bool) override { return 0; }
	bool IsEnabled(int32_t, int32_t) override { return true; }
	// Fills in video and audio fields alike, and the type says which of them apply. Stream 0 of
	// "cam" is video; its stream 1 and the single stream of "mic" are audio.
	int32_t GetConnectionFormat(int32_t, moMediaRecord* out, int32_t stream) override
	{
		const bool video = fURL == "cam" && stream == 0;
		out->SetUInt32(kMoType, video ? kMoTypeVideo : kMoTypeAudio);
		out->SetInt32(kMoWidth, 64);
		out->SetInt32(kMoHeight, 48);
		out->SetUInt32(kMoColourSpace, '2vuy');
		out->SetInt32(kMoSampleRate, 48000);
		out->SetInt32(kMoBitsPerSample, 16);
		out->SetInt32(kMoChannels, 2);
		return 0;
	}
	int32_t GetDescription(zRecord*) override { return 0; }
	bool IsRunning() override { return false; }
	// Any url other than "cam" and "mic" has zero streams, which is how "none" opens successfully
	// and still yields no renderer.
	int32_t StreamCount(int32_t) const override { return fURL == "cam" ? 2 : fURL == "mic" ? 1 : 0; }

private:
	std::string fURL;
};

int32_t make_session(wiSession** out, const char* url)
{
	// Counted before the session is initialized, so one that later fails to open is included.
	++gMade.sessions;
	*out = new MoldSession(url);
	return 0;
}

// A cursor over two fixed devices. Next returns 1 after filling in a device, and 0 at the end,
// leaving the output untouched. Init, Reset and Refresh all rewind to the first device.
class TwoDevices : public wiDevIterator {
public:
	int32_t Init() override
	{
		fNext = 0;
		return 0;
	}
	int32_t Reset() override { return Init(); }
	int32_t Refresh() override { return Init(); }
	int32_t PrintAll() override { return 0; }
	int32_t Next(wi_dev* out) override
	{
		if (fNext >= 2)
			return 0;
		if (fNext++ == 0) {
			out->name = "cam";
			out->input = "Composite";
			out->guid = "11-0";
			out->type = kDeviceVideo;
		} else {
			// Input and guid are left unset on purpose of the listing test: the name then falls
			// back to the device's own, and the guid field is absent.
			out->name = "mic";
			out->type = kDeviceAudio;
		}
		return 1;
	}

private:
	int32_t fNext = 0;
};

wiDevIterator* make_iterator()
{
	return new TwoDevices();
}

// Sets the four fields that a record needs to be claimed: type, url, format and unique ID. Leaving
// out any one of them gives -2016 in the test of unclaimed records.
zRecord capture_record(const char* url, const char* uniqueID, const char* format)
{
	zRecord record;
	record.SetCString(kMoType, "capture");
	record.SetCString("url", url);
	record.SetCString("format", format);
	record.SetCString(kRoFieldUniqueID, uniqueID);
	return record;
}

class roCaptureMoldTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		gMade = Made();
		fMold.Reset(new roCaptureMold(make_session, make_iterator));
	}
	// The renderers' types; releases them.
	static std::vector<uint32_t> take(zList<roRenderer*>& renderers, std::vector<roRenderer*>* kept = nullptr)
	{
		std::vector<uint32_t> types;
		for (roRenderer* renderer : renderers) {
			types.push_back(renderer->Type());
			// With kept given, the references pass to the caller, who must release them.
			if (kept != nullptr)
				kept->push_back(renderer);
			else
				renderer->Release();
		}
		// The list still holds pointers that may have been released above, and the tests pass the
		// same list to CreateRenderer again.
		renderers.RemoveAll();
		return types;
	}
	xRef<roCaptureMold> fMold;
};

TEST_F(roCaptureMoldTest, ASecondRecordGetsTheSameRenderersAndNoSession)
{
	zRecord record = capture_record("cam", "cam:Composite:11-0", "video");
	zList<roRenderer*> first, second;
	bool handled = false;
	zRecord info;
	ASSERT_EQ(fMold->CreateRenderer(&record, &first, nullptr, nullptr, nullptr, &handled, &info), 0);
	EXPECT_TRUE(handled);
	EXPECT_EQ(info.AsInt32(kMoVideoTracks, 0), 1);
	EXPECT_EQ(info.AsInt32(kMoAudioTracks, 0), 1);
	std::vector<roRenderer*> made;
	EXPECT_EQ(take(first, &made), (std::vector<uint32_t>{'Rvid', 'Raud'}));
	// Noted after the first open, which may apply settings itself, so that the check below
	// measures the second call alone.
	const int32_t settings = gMade.settings;
	ASSERT_EQ(fMold->CreateRenderer(&record, &second, nullptr, nullptr, nullptr, &handled, nullptr), 0);
	std::vector<roRenderer*> again;
	take(second, &again);
	// Compares pointers in order, so equal types on newly made renderers would not pass.
	EXPECT_EQ(again, made);
	EXPECT_EQ(gMade.sessions, 1);
	EXPECT_EQ(gMade.settings, settings + 1);  // the video stream's settings from the new record
	// Each CreateRenderer call handed out its own references, so the same renderers are released
	// once per list.
	for (roRenderer* renderer : made)
		renderer->Release();
	for (roRenderer* renderer : again)
		renderer->Release();
}

TEST_F(roCaptureMoldTest, ExcludedDevicesAreRefusedEvenWhenOpen)
{
	zRecord record = capture_record("cam", "cam:Composite:11-0", "video");
	zList<roRenderer*> renderers;
	bool handled = false;
	ASSERT_EQ(fMold->CreateRenderer(&record, &renderers, nullptr, nullptr, nullptr, &handled, nullptr), 0);
	// The test's references end here, but the mold keeps the session, as the close counted after
	// Refresh shows.
	take(renderers);
	zRecord excluded;
	auto* child = new zRecord();
	child->SetCString(kRoFieldUniqueID, "cam:Composite:11-0");
	excluded.AddChild(child);
	fMold->SetExcludedDevices(&excluded);
	handled = false;
	// The device already has an open session, so the refusal shows that exclusion takes precedence
	// over reuse.
	EXPECT_EQ(fMold->CreateRenderer(&record, &renderers, nullptr, nullptr, nullptr, &handled, nullptr), -2017);
	EXPECT_TRUE(renderers.IsEmpty());
	fMold->Refresh();
	EXPECT_EQ(gMade.closes, 1);
	EXPECT_EQ(gMade.reopens, 0);  // stays closed
	// Null lifts the exclusion, and the following Refresh reopens the streams that the earlier one
	// closed.
	fMold->SetExcludedDevices(nullptr);
	fMold->Refresh();
	EXPECT_EQ(gMade.reopens, 1);
}

TEST_F(roCaptureMoldTest, RecordsThatAreNotCaptureAreNotClaimed)
{
	struct Case {
		const char* type;
		const char* url;
		const char* format;
		const char* uniqueID;
	};
	// Each row breaks one field: a type one letter too long, one too short and a missing one, then
	// a missing url, format and unique ID. Null means the field is not set at all. Matching the
	// type by prefix would wrongly accept the first row.
	const Case cases[] = {
		{"captureX", "cam", "video", "u"}, {"captur", "cam", "video", "u"}, {nullptr, "cam", "video", "u"},
		{"capture", nullptr, "video", "u"}, {"capture", "cam", nullptr, "u"}, {"capture", "cam", "video", nullptr},
	};
	for (const Case& c : cases) {
		zRecord record;
		if (c.type != nullptr)
			record.SetCString(kMoType, c.type);
		if (c.url != nullptr)
			record.SetCString("url", c.url);
		if (c.format != nullptr)
			record.SetCString("format", c.format);
		if (c.uniqueID != nullptr)
			record.SetCString(kRoFieldUniqueID, c.uniqueID);
		zList<roRenderer*> renderers;
		bool handled = false;
		EXPECT_EQ(fMold->CreateRenderer(&record, &renderers, nullptr, nullptr, nullptr, &handled, nullptr), -2016);
		EXPECT_FALSE(handled);
	}
	// The refusal has to come before the factory is called, so no device is opened for a record
	// that is not claimed.
	EXPECT_EQ(gMade.sessions, 0);
}

TEST_F(roCaptureMoldTest, AnAudioDeviceGivesOneAudioRendererAndAMuteOneNone)
{
	zRecord record = capture_record("mic", "mic::", "audio");
	zList<roRenderer*> renderers;
	bool handled = false;
	zRecord info;
	ASSERT_EQ(fMold->CreateRenderer(&record, &renderers, nullptr, nullptr, nullptr, &handled, &info), 0);
	EXPECT_EQ(take(renderers), std::vector<uint32_t>{'Raud'});
	EXPECT_EQ(info.AsInt32(kMoAudioTracks, 0), 1);
	EXPECT_EQ(info.AsInt32(kMoVideoTracks, 0), 0);
	zRecord none = capture_record("none", "none::", "audio");
	// Here the session opens but has no streams, giving -2018, while the "broken" one below fails
	// to open and passes on its own error.
	EXPECT_EQ(fMold->CreateRenderer(&none, &renderers, nullptr, nullptr, nullptr, &handled, nullptr), -2018);
	zRecord broken = capture_record("broken", "broken::", "audio");
	EXPECT_EQ(fMold->CreateRenderer(&broken, &renderers, nullptr, nullptr, nullptr, &handled, nullptr), -1);
}

TEST_F(roCaptureMoldTest, DescribeListsTheDevicesAsCaptureRecords)
{
	zRecord record;
	// Without BeginDescribe there is no listing to read from, hence -2019. Afterwards each call
	// yields one device, and -2020 marks the end.
	EXPECT_EQ(fMold->Describe(&record), -2019);
	fMold->BeginDescribe();
	ASSERT_EQ(fMold->Describe(&record), 0);
	EXPECT_STREQ(record.AsCString(kMoType, ""), "capture");
	// The ID joins name, input and guid with colons: "cam", "Composite" and "11-0".
	EXPECT_STREQ(record.AsCString(kRoFieldUniqueID, ""), "cam:Composite:11-0");
	// Where a device has an input, that input becomes the displayed name, while the device name
	// goes into the url.
	EXPECT_STREQ(record.AsCString("name", ""), "Composite");
	EXPECT_STREQ(record.AsCString("url", ""), "cam");
	EXPECT_STREQ(record.AsCString(kRoFieldGuid, ""), "11-0");
	EXPECT_STREQ(record.AsCString("format", ""), "video");
	EXPECT_EQ(record.AsInt32(kMoVideoTracks, 0), 1);
	zRecord second;
	ASSERT_EQ(fMold->Describe(&second), 0);
	EXPECT_STREQ(second.AsCString("name", ""), "mic");
	EXPECT_STREQ(second.AsCString("format", ""), "audio");
	EXPECT_FALSE(second.ExistsID(kRoFieldGuid));
	EXPECT_EQ(fMold->Describe(&second), -2020);
	fMold->EndDescribe();
	fMold->BeginDescribe();
	// Success here shows that a new BeginDescribe starts over after the list was exhausted.
	EXPECT_EQ(fMold->Describe(&second), 0);
}

}  // namespace

// A document's capture asset reaches the capture library through the mold:
// an address that no device list shows opens nothing, and ALSA never sees
// the PCM definition that would run a command.
TEST(roCaptureMold, ADocumentsUnlistedAddressOpensAndRunsNothing)
{
	// A writable array, since mkdtemp replaces the X characters in place.
	char folder[] = "/tmp/ro_capture_mold.XXXXXX";
	ASSERT_NE(mkdtemp(folder), nullptr);
	const std::string marker = std::string(folder) + "/ran";
	// If ALSA took this string as a PCM definition, the part after the pipe would run as a shell
	// command and create the marker file.
	const std::string command = "file:'|touch " + marker + "'";
	xRef<roCaptureMold> mold(new roCaptureMold());
	for (const char* format : {"audio", "video"}) {
		SCOPED_TRACE(format);
		zRecord record = capture_record(command.c_str(), "from:a:document", format);
		// The same string goes into the guid, so both fields are covered.
		record.SetCString("guid", command.c_str());
		zList<roRenderer*> renderers;
		bool handled = false;
		EXPECT_EQ(mold->CreateRenderer(&record, &renderers, nullptr, nullptr, nullptr, &handled, nullptr),
			wierr_no_such_device);
		// The record is claimed, being a well-formed capture record, and still fails because its
		// device is not listed.
		EXPECT_TRUE(handled);
		EXPECT_EQ(renderers.Count(), 0u);
	}
	// Checked after both formats have been tried, and before the folder that would hold the marker
	// is removed.
	EXPECT_FALSE(std::filesystem::exists(marker));
	std::filesystem::remove_all(folder);
}
