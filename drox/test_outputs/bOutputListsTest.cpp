/*
 * Checks the functions that work on lists of outputs: converting a document's simple output,
 * filling in a format's default destination, building the preview menu, counting enabled outputs,
 * forming RTSP addresses and writing a reference movie. A list is a zRecord whose children are
 * output records, and moOutputAccessor is a typed view onto one such record. Tests that depend on
 * movie formats call bLoadTestFormats first. The one on default destinations also reads the fake
 * formats' notes to see which format was asked.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "bDocumentFixture.h"
#include "bExportPresets.h"
#include "bFormatTestSupport.h"
#include "bOutputLists.h"
#include "moMovie.h"
#include "moOutputAccessor.h"
#include "qoDocument.h"
#include "zQuonStrings.h"
#include "zRecord.h"

namespace {

// Returns a record made with new, which the callers hand to a list's AddChild and do not delete. A
// null preset leaves the name unset.
zRecord* output_record(int32_t type, bool enabled, const char* preset)
{
	auto* record = new zRecord("output");
	// The accessor writes into the record itself, so the values stay there when the accessor is
	// gone.
	moOutputAccessor output(*record);
	output.SetOutputType(type);
	output.SetOutputEnabled(enabled);
	if (preset != nullptr)
		output.SetPresetName(preset);
	return record;
}

class bOutputListsTest : public bFolderFixture<bDocumentFixture> {
protected:
	bOutputListsTest() : bFolderFixture("outputlists") {}
};

// A document's simple output becomes entries of the list, one per output,
// each with its type, enabled and under the preset; the annotations come
// from the network output. The document is left as it was, clean: a
// window cancelled after the conversion loses nothing.
TEST_F(bOutputListsTest, TheSimpleOutputIsConvertedAsACopy)
{
	const struct {
		const char* name;
		std::vector<int32_t> types;  // the simple output's outputs, all disabled
	} kCases[] = {
		{"network only", {kMoOutputNetworkStream}},
		{"file only", {kMoOutputDiskFile}},
		{"both, network stored first", {kMoOutputNetworkStream, kMoOutputDiskFile}},
	};
	for (const auto& c : kCases) {
		SCOPED_TRACE(c.name);
		auto document = NewDocument<qoDocument>();
		zRecord simple("outputs");
		for (int32_t type : c.types) {
			// Stored disabled and without a preset, so the enabled flag and the name "Web stream"
			// found later must come from the conversion.
			zRecord* output = output_record(type, false, nullptr);
			if (type == kMoOutputNetworkStream) {
				// Just the network output carries annotations, which shows where the converted
				// ones came from. 'mMIn' and 'mMCo' are not set at all and must stay absent, not
				// turn up empty.
				moOutputAccessor(*output).SetURL("studio.example");
				output->SetCString('mMTi', "Evening news");
				output->SetCString('mMAu', "Studio two");
			}
			simple.AddChild(output);
		}
		document->SetOutputSettings("Web stream", simple);
		// Cleared after the set-up, so that IsDirty at the end speaks for add_simple_output alone.
		document->SetDirty(false);

		zRecord list;
		// An entry that was there before: the conversion must append behind it, so the new entries
		// begin at index 1.
		list.AddChild(output_record(kMoOutputDiskFile, true, "Earlier"));
		zRecord annotations;
		add_simple_output(*document, list, annotations);

		ASSERT_EQ(list.ChildCount(), int32_t(1 + c.types.size()));
		std::vector<int32_t> types;
		for (int32_t i = 1; i < list.ChildCount(); ++i) {
			const moOutputAccessor entry(*list.Child(uint32_t(i)));
			types.push_back(entry.OutputType());
			EXPECT_TRUE(entry.OutputEnabled());
			EXPECT_STREQ(list.Child(uint32_t(i))->AsCString('mPRS', ""), "Web stream");
		}
		// The last case stores the network output first, yet its file output has to come first in
		// the list. Sorting gives that order because the file type has the smaller value.
		std::vector<int32_t> expected = c.types;
		std::sort(expected.begin(), expected.end());  // the file output first
		EXPECT_EQ(types, expected) << "every entry has its type";
		// After the sort a network type, if the case has one, is at the back.
		const bool network = expected.back() == kMoOutputNetworkStream;
		EXPECT_STREQ(annotations.AsCString('mMTi', ""), network ? "Evening news" : "");
		EXPECT_STREQ(annotations.AsCString('mMAu', ""), network ? "Studio two" : "");
		EXPECT_FALSE(annotations.ExistsID('mMIn'));
		EXPECT_FALSE(annotations.ExistsID('mMCo'));
		EXPECT_TRUE(document->HasOutputPreset()) << "the document keeps its simple output";
		EXPECT_FALSE(document->IsDirty());
	}
}

TEST(bOutputLists, DefaultDestinationComesFromThePresetsFormat)
{
	bLoadTestFormats();
	bExportPresets presets;
	// Each preset is named after its format; the empty string makes one without a format key,
	// called "No format".
	for (const char* format : { "Quill", "Raven", "Plain", "Unknown", "" }) {
		zRecord encoder("encoder");
		if (format[0] != '\0')
			encoder.SetCString("format", format);
		ASSERT_EQ(presets.AddPreset(format[0] != '\0' ? format : "No format", &encoder, nullptr), 0);
	}
	const struct {
		const char* preset;
		mo_output mode;
		int32_t result;
		const char* url;  // nullptr: nothing written
		// This note has to be among those taken; nullptr means that they are not looked at.
		const char* note;
	} kCases[] = {
		{ "Quill", kMoExportModeBroadcast, 0, "broadcast.Quill", "QuillFormat:GetDefaultDestinationSettings" },
		{ "Raven", kMoExportModeRecording, 0, "record.Raven", "RavenFormat:GetDefaultDestinationSettings" },
		{ nullptr, kMoExportModeBroadcast, 0, "broadcast.Quill", "QuillFormat:GetDefaultDestinationSettings" },
		{ "Plain", kMoExportModeBroadcast, -1, nullptr, "PlainFormat:create" },
		{ "Unknown", kMoExportModeBroadcast, -1, nullptr, nullptr },
		{ "No format", kMoExportModeBroadcast, -1, nullptr, nullptr },
		{ "Missing", kMoExportModeBroadcast, -1, nullptr, nullptr },
	};
	for (const auto& c : kCases) {
		SCOPED_TRACE(c.preset != nullptr ? c.preset : "first supported");
		// Notes pile up over the process: without this, Quill's note from the first row would also
		// satisfy the third.
		bClearFormatNotes();
		zRecord output;
		EXPECT_EQ(default_destination_settings(output, presets, c.mode, c.preset), c.result);
		if (c.url != nullptr) {
			EXPECT_STREQ(moOutputAccessor(output).URL(), c.url);
			// A null preset ends at Quill, and that name is written to the output as though it had
			// been asked for.
			EXPECT_STREQ(output.AsCString('mPRS', ""), c.preset != nullptr ? c.preset : "Quill");
		} else {
			// A failure must not leave even the preset's name behind.
			EXPECT_FALSE(output.ExistsID('mPRS'));
		}
		const std::vector<std::string> notes = bFormatNotes();
		if (c.note != nullptr) {
			EXPECT_NE(std::find(notes.begin(), notes.end(), c.note), notes.end());
		}
	}
}

TEST(bOutputLists, EncodedPreviewMenu)
{
	zRecord menu;
	// The menu starts dimmed and with an old item, to show that building it resets both.
	menu.SetBool('dim.', true);
	menu.AddChild(new zRecord("stale"));
	build_encoded_preview_menu(zRecord(), menu);
	EXPECT_EQ(menu.ChildCount(), 0) << "no separator, no Stop";
	// With true as the default, a flag that was merely removed would fail here; false has to be
	// stored.
	EXPECT_FALSE(menu.AsBool('dim.', true));

	zRecord list;
	// Disabled outputs get a menu item too. Two outputs make four items: one each, the separator
	// and Stop.
	list.AddChild(output_record(kMoOutputNetworkStream, false, "Web"));
	list.AddChild(output_record(kMoOutputDiskFile, true, "Archive"));
	build_encoded_preview_menu(list, menu);
	std::vector<std::pair<std::string, std::string>> items;
	// The "?" tells a missing value from an empty one: the separator has a command, and it is
	// empty.
	for (const zRecord* item : menu.Children())
		items.emplace_back(item->AsCString('titl', "?"), item->AsCString('cmd.', "?"));
	EXPECT_EQ(items, (std::vector<std::pair<std::string, std::string>>{ { "Web", "cmd_encodedpreview_Web" },
		{ "Archive", "cmd_encodedpreview_Archive" }, { "---", "" }, { "Stop", "cmd_encodedpreview_stop" } }));
}

TEST(bOutputLists, EnabledOutputsAreCountedByType)
{
	zRecord list;
	list.AddChild(output_record(kMoOutputNetworkStream, true, "a"));
	list.AddChild(output_record(kMoOutputNetworkStream, false, "b"));
	list.AddChild(output_record(kMoOutputNetworkStream, true, "c"));
	list.AddChild(output_record(kMoOutputDiskFile, true, "d"));
	// This record must not be counted under any of the types asked for.
	list.AddChild(new zRecord("output"));  // no type
	// Three network outputs less the disabled one make 2.
	EXPECT_EQ(count_enabled_outputs(list, kMoOutputNetworkStream), 2);
	EXPECT_EQ(count_enabled_outputs(list, kMoOutputDiskFile), 1);
	EXPECT_EQ(count_enabled_outputs(list, 3), 0);
	EXPECT_EQ(count_enabled_outputs(zRecord(), kMoOutputDiskFile), 0);
}

TEST(bOutputLists, RTSPAddresses)
{
	const struct {
		int32_t transport;
		const char* url;
		const char* location;
		int32_t result;
		// The announce transports join address and location with a slash, which stays when the
		// location is empty. The other two rows answer -1 but fill the text all the same, so a
		// caller has to look at the result before using it.
		const char* text;
	} kCases[] = {
		{ kMoTransportAnnounce, "studio.example:8554", "live.sdp", 0, "rtsp://studio.example:8554/live.sdp" },
		{ kMoTransportAnnounceTCP, "studio.example", "", 0, "rtsp://studio.example/" },
		{ kMoTransportUnicast, "127.0.0.1", "", -1, "CreateURLString() dunno" },
		{ kMoTransportMulticast, "239.1.1.1", "", -1, "CreateURLString() dunno" },
	};
	for (const auto& c : kCases) {
		SCOPED_TRACE(c.text);
		zRecord record;
		moOutputAccessor output(record);
		output.SetOutputType(kMoOutputNetworkStream);
		output.SetStreamingTransport(c.transport);
		output.SetURL(c.url);
		output.SetLocationOnServer(c.location);
		zString text;
		EXPECT_EQ(create_url_string(output, text), c.result);
		EXPECT_STREQ(text.String(), c.text);
	}
}

TEST(bOutputLists, AReferenceMovieWithoutNetworkOutputsIsNotWritten)
{
	bLoadTestFormats();
	const std::string path = std::filesystem::temp_directory_path() / ("noref-" + std::to_string(getpid()) + ".mov");
	// Neither output can be referred to: one is a file, the other streams by unicast. Having
	// nothing to write counts as success, so the answer is 0 with no file made.
	zRecord list;
	list.AddChild(output_record(kMoOutputDiskFile, true, "Archive"));
	zRecord* unicast = output_record(kMoOutputNetworkStream, true, "Web");
	moOutputAccessor(*unicast).SetStreamingTransport(kMoTransportUnicast);
	list.AddChild(unicast);
	EXPECT_EQ(write_reference_movie(path.c_str(), list), 0);
	EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
