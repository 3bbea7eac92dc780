/*
 * Checks how broadcast settings and the logged-in account become output records, and how encoder
 * presets enter the preset table from a file. build_broadcast_outputs fills a network output, a
 * file output and a separate record of values for one run, which put_run_values later merges into
 * the service's output. Preset files are loaded only when their MD5 digest matches the expected
 * one, so the tests write files of their own and also check the shipped ones. The preset table is
 * shared by the process, so it is cleared around each test that fills it.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>

#include "bExportPresets.h"
#include "qoDocument.h"
#include "qoServiceAccount.h"
#include "qoServicePresets.h"
#include "zErrors.h"
#include "zRecord.h"
#include "zTestPaths.h"
#include "zVariable.h"

namespace {

using Type = zVariable::zVariableType;

// One expected variable. Numbers are compared through their text, so "2" stands for the integer 2,
// while the type is checked apart so that a text "2" would not pass.
struct KeyCase {
	const char* key;
	Type type;
	const char* value;  // as text; null: checked apart
};

// The network output, less the values of the run.
const KeyCase kNetworkKeys[] = {
	{ "output_enabled", zVariable::kTypeBool, nullptr },
	{ "output_presetname", zVariable::kTypeText, "glimova_encoder_lowest_sd_4_3" },
	{ "output_type", zVariable::kTypeInt32, "2" },
	{ "output_transport", zVariable::kTypeInt32, "7" },
	{ "output_url", zVariable::kTypeText, "rtmp://fms.glimova.test/live" },
	{ "output_location", zVariable::kTypeText, nullptr },
	{ "output_branding", zVariable::kTypeText, "glimova" },
	{ "flash_user_agent", zVariable::kTypeText, "QuorvelGLIMOVA/FM 1.0" },
	{ "rtmp_connection_param_type", zVariable::kTypeText, "broadcaster" },
	{ "rtmp_connection_param_application", zVariable::kTypeText, "broadcaster" },
	{ "rtmp_connection_param_streamNamePrefix", zVariable::kTypeInt32, nullptr },
	{ "fms_callback_whatID", zVariable::kTypeInt32, "1735148354" },  // 'glCB'
	{ "rtmp_startPublishCommand", zVariable::kTypeText, "startPublish" },
	{ "rtmp_stopPublishCommand", zVariable::kTypeText, "stopPublish" },
	{ "rtmp_publishCommandParameter", zVariable::kTypeText, "" },
};

// The file output for empty settings: type 1 where the network output has 2, and a plain name as
// the URL because no path was chosen.
const KeyCase kFileKeys[] = {
	{ "output_enabled", zVariable::kTypeBool, nullptr },
	{ "output_presetname", zVariable::kTypeText, "glimova_encoder_lowest_sd_4_3" },
	{ "output_autoinfilename", zVariable::kTypeBool, nullptr },
	{ "output_type", zVariable::kTypeInt32, "1" },
	{ "output_url", zVariable::kTypeText, "StreamRecording" },
};

// Values that belong to a single broadcast, the session id among them. They are expected here and
// nowhere in the two outputs, whose exact key lists would show them as extra.
const KeyCase kRunKeys[] = {
	{ "rtmp_connection_param_rpin", zVariable::kTypeText, nullptr },
	{ "rtmp_connection_param_sessionId", zVariable::kTypeText, "S3ss10nS3cr3t" },
	{ "fms_callback_observerID", zVariable::kTypeInt32, "4711" },
};

// Every variable of the record is one of the keys, of its type and value.
template <size_t N>
void expect_exactly(const zRecord& record, const KeyCase (&keys)[N])
{
	// The tag of the record's own element is skipped, as it is no setting. The count of names
	// equal to N, together with every key being found, leaves no room for an extra variable.
	std::set<std::string> names;
	for (int32_t i = 0; i < record.VariableCount(); i++) {
		if (record.VariableID(i) != 'xTag')
			names.insert(record.VariableName(i));
	}
	EXPECT_EQ(names.size(), N);
	for (const KeyCase& key : keys) {
		SCOPED_TRACE(key.key);
		// Leaves this helper when a key is missing, but not the test that called it; the trace
		// above names the key.
		ASSERT_TRUE(record.ExistsName(key.key));
		EXPECT_EQ(record.VariableTypeByID(zStringID::ID(key.key)), key.type);
		// The tables give no value for a bool, so each one is required to be true. Other keys with
		// a null value are left to the test.
		if (key.type == zVariable::kTypeBool) {
			EXPECT_TRUE(record.AsBool(key.key, false));
		}
		if (key.value != nullptr) {
			EXPECT_STREQ(record.AsCString(key.key, "?"), key.value);
		}
	}
}

class qoServicePresetsTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		fAccount.SetServerURL("rtmp://fms.glimova.test/live");
		zRecord reply;
		reply.SetCString("sessionId", "S3ss10nS3cr3t");
		// A login reply with a session id and no channels is enough for the outputs.
		fAccount.SetLoginReply(reply);
	}

	qoServiceAccount fAccount;
};

TEST_F(qoServicePresetsTest, BroadcastOutputsHoldExactlyTheirKeys)
{
	zRecord settings;
	zRecord outputs;
	zRecord run;
	ASSERT_EQ(build_broadcast_outputs(settings, fAccount, 4711, outputs, run), 0);
	ASSERT_EQ(outputs.ChildCount(), 2);
	expect_exactly(*outputs.Child(0), kNetworkKeys);
	expect_exactly(*outputs.Child(1), kFileKeys);
	expect_exactly(run, kRunKeys);

	const zRecord& network = *outputs.Child(0);
	// The number is drawn anew for each broadcast, so only its range can be checked. The default
	// of -1 makes a missing value fail.
	const int32_t n = network.AsInt32("rtmp_connection_param_streamNamePrefix", -1);
	EXPECT_GE(n, 0);
	EXPECT_LE(n, 999);
	// The location has to end in the very number of the prefix variable: 42 would give
	// broadcaster/live42. Drawing it twice would let the two part.
	EXPECT_EQ(std::string(network.AsCString("output_location", "")), "broadcaster/live" + std::to_string(n));
	EXPECT_TRUE(std::regex_match(run.AsCString("rtmp_connection_param_rpin", ""), std::regex("rpin\\.[0-9]+\\.[0-9]+")));

	// The output job puts the run's values into the service's output only.
	auto* other = new zRecord("output");
	// Type 2 like the service's output, but transport 1 instead of 7. It shows that the type alone
	// does not choose where the run's values go, so the session id stays out of other network
	// outputs.
	other->SetInt32("output_type", 2);
	other->SetInt32("output_transport", 1);
	outputs.AddChild(other);
	put_run_values(run, outputs);
	EXPECT_STREQ(outputs.Child(0)->AsCString("rtmp_connection_param_sessionId", ""), "S3ss10nS3cr3t");
	EXPECT_EQ(outputs.Child(0)->AsInt32("fms_callback_observerID", 0), 4711);
	EXPECT_FALSE(outputs.Child(1)->ExistsName("rtmp_connection_param_rpin"));
	EXPECT_FALSE(other->ExistsName("rtmp_connection_param_rpin"));
}

TEST_F(qoServicePresetsTest, SettingsChooseThePresetPathAndRpin)
{
	zRecord settings;
	settings.SetCString("encoding_preset", "glimova_encoder_high_sd_16_9");
	settings.SetCString("save_to_disk_path", "/srv/recordings/show");
	settings.SetCString("rpin", "rpin.1.2");
	zRecord outputs;
	zRecord run;
	ASSERT_EQ(build_broadcast_outputs(settings, fAccount, 1, outputs, run), 0);
	// One setting gives both outputs their preset, so the stream and the file on disk are encoded
	// alike.
	EXPECT_STREQ(outputs.Child(0)->AsCString("output_presetname", ""), "glimova_encoder_high_sd_16_9");
	EXPECT_STREQ(outputs.Child(1)->AsCString("output_presetname", ""), "glimova_encoder_high_sd_16_9");
	EXPECT_STREQ(outputs.Child(1)->AsCString("output_url", ""), "/srv/recordings/show");
	EXPECT_STREQ(run.AsCString("rtmp_connection_param_rpin", ""), "rpin.1.2");

	// Without one, every broadcast draws its own.
	std::set<std::string> drawn;
	for (int i = 0; i < 8; i++) {
		zString rpin;
		ASSERT_EQ(make_rpin(rpin), 0);
		drawn.insert(rpin.String());
	}
	// A set keeps a repeated value once, so eight entries mean eight different draws.
	EXPECT_EQ(drawn.size(), 8u);
}

TEST(qoServiceRecordingMetadata, ResetKeepsOnlyTheDateDescription)
{
	zRecord metadata;
	metadata.SetCString("title", "Last week's show");
	metadata.SetBool("private", true);
	// The fields of an earlier recording are filled in first, so their absence afterwards shows
	// they were cleared. The time is handed in and not read from the clock.
	reset_recording_metadata(metadata, 1700000000);  // 2023-11-14 UTC
	EXPECT_FALSE(metadata.ExistsName("title"));
	EXPECT_FALSE(metadata.ExistsName("private"));
	const std::string description = metadata.AsCString("description", "");
	EXPECT_TRUE(std::regex_match(description, std::regex("Recorded on .*1[34].*"))) << description;
}

// A null expected digest stands for having none, which must refuse the data rather than skip the
// check.
struct DigestCase {
	const char* name;
	const char* expected;
	bool matches;
};

TEST(qoServicePresetDigest, MatchesTheWholeLowerCaseText)
{
	// md5("abc") = 900150983cd24fb0d6963f7d28e17f72
	const DigestCase kCases[] = {
		{ "exact", "900150983cd24fb0d6963f7d28e17f72", true },
		{ "upper case", "900150983CD24FB0D6963F7D28E17F72", false },
		{ "one digit short", "900150983cd24fb0d6963f7d28e17f7", false },
		{ "one digit more", "900150983cd24fb0d6963f7d28e17f720", false },
		{ "other", "d41d8cd98f00b204e9800998ecf8427e", false },
		{ "none", nullptr, false },
	};
	for (const DigestCase& c : kCases) {
		SCOPED_TRACE(c.name);
		EXPECT_EQ(preset_file_digest_matches("abc", 3, c.expected), c.matches);
	}
	// Null data of length 0 is digested as empty input and matches the digest that was refused for
	// abc above.
	EXPECT_TRUE(preset_file_digest_matches(nullptr, 0, "d41d8cd98f00b204e9800998ecf8427e"));
}

class qoServicePresetFileTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		// mkdtemp writes the final name into this array, so it has to be writable and not a
		// pointer to a literal.
		char folder[] = "/tmp/qo_service_presets_XXXXXX";
		ASSERT_NE(mkdtemp(folder), nullptr);
		fDir = folder;
		// The table outlives the test, so presets left by an earlier one could make a lookup
		// succeed that should fail.
		bExportPresets::Default().Clear();
	}
	void TearDown() override
	{
		bExportPresets::Default().Clear();
		std::filesystem::remove_all(fDir);
	}

	std::string write(const std::string& name, const std::string& text)
	{
		const std::string path = fDir + "/" + name;
		// Binary mode keeps the bytes as given, since the digest covers every one. The stream is a
		// temporary and closes at the end of the statement, so the file is complete when its path
		// is returned.
		std::ofstream(path, std::ios::binary) << text;
		return path;
	}
	// The digest as md5sum gives it.
	static std::string md5sum(const std::string& path)
	{
		// Reads just the 32 digits and leaves the file name after them. A failed start or a short
		// read gives an empty text, which matches no digest.
		std::string digest(32, '\0');
		FILE* pipe = popen(("md5sum '" + path + "'").c_str(), "r");
		if (pipe == nullptr || std::fread(digest.data(), 1, 32, pipe) != 32)
			digest.clear();
		if (pipe != nullptr)
			pclose(pipe);
		return digest;
	}

	std::string fDir;
};

// Two presets that can be used, one with a name but no encoder, and one with an encoder but no
// name.
const char kPresetFile[] =
	"<glimova_preset_settings>\n"
	"\t<preset name=\"service_a\"><encoder format=\"QuickTime\" bitrate=\"300\"/></preset>\n"
	"\t<preset name=\"service_b\"><encoder format=\"QuickTime\" bitrate=\"800\"/></preset>\n"
	"\t<preset name=\"no_encoder\"/>\n"
	"\t<preset><encoder format=\"QuickTime\"/></preset>\n"
	"</glimova_preset_settings>\n";

TEST_F(qoServicePresetFileTest, EntersEachNamedPresetOnce)
{
	zRecord old("encoder");
	old.SetInt32("bitrate", 1);
	// An entry of the same name with another bitrate, so that 300 read back below can only come
	// from the file.
	bExportPresets::Default().AddPreset("service_a", &old, nullptr);
	const std::string path = write("presets.xml", kPresetFile);

	ASSERT_EQ(load_service_presets(path.c_str(), md5sum(path).c_str(), bExportPresets::Default()), 0);
	zRecord encoder;
	ASSERT_EQ(bExportPresets::Default().GetPreset("service_a", &encoder, nullptr), 0);
	EXPECT_EQ(encoder.AsInt32("bitrate", 0), 300) << "the file's replaces the table's";
	ASSERT_EQ(bExportPresets::Default().GetPreset("service_b", &encoder, nullptr), 0);
	EXPECT_EQ(encoder.AsInt32("bitrate", 0), 800);
	EXPECT_NE(bExportPresets::Default().GetPreset("no_encoder", &encoder, nullptr), 0);
	// The first deletion must succeed and the second fail. Had the load added a second entry
	// beside the old one, the second would succeed too.
	EXPECT_EQ(bExportPresets::Default().DeletePreset("service_a"), 0);
	EXPECT_NE(bExportPresets::Default().DeletePreset("service_a"), 0) << "entered once";
}

TEST_F(qoServicePresetFileTest, AChangedByteOrABrokenFileEntersNothing)
{
	const std::string good = write("good.xml", kPresetFile);
	const std::string digest = md5sum(good);
	std::string changed = kPresetFile;
	// Turns the bitrate 300 into 900. The file is still well-formed XML, so it is the digest that
	// has to refuse it.
	changed[changed.find("300")] = '9';
	std::string broken = kPresetFile;
	// Half of the 288 bytes is 144, which cuts into the second preset and leaves service_a whole.
	// With a digest of its own the file gets past that check, and the broken XML must still keep
	// service_a out of the table.
	broken.resize(broken.size() / 2);
	const std::string brokenPath = write("broken.xml", broken);

	struct Case {
		const char* name;
		std::string path;
		std::string digest;
		int32_t result;
	};
	const Case kCases[] = {
		{ "one byte changed", write("changed.xml", changed), digest, zerr_failed },
		{ "broken XML of its own digest", brokenPath, md5sum(brokenPath), zerr_failed },
		{ "missing", fDir + "/missing.xml", digest, zerr_not_found },
	};
	// Both names are looked up after each failure, since a load that entered presets while still
	// reading would leave the first behind. A missing file has its own result, apart from one that
	// was refused.
	for (const Case& c : kCases) {
		SCOPED_TRACE(c.name);
		EXPECT_EQ(load_service_presets(c.path.c_str(), c.digest.c_str(), bExportPresets::Default()), c.result);
		zRecord encoder;
		EXPECT_NE(bExportPresets::Default().GetPreset("service_a", &encoder, nullptr), 0);
		EXPECT_NE(bExportPresets::Default().GetPreset("service_b", &encoder, nullptr), 0);
	}
}

TEST_F(qoServicePresetFileTest, ShippedFilesMatchTheirBuiltInDigests)
{
	// Type 0 is neither of the two service types and must also get a preset file that loads.
	for (uint32_t type : { qoDocument::kTypeService, qoDocument::kTypeServicePro, uint32_t(0) }) {
		const qoServicePresetFile file = service_preset_file(type);
		SCOPED_TRACE(file.name);
		const std::string path = zTestPath("TESSARY_RESOURCES_DIR", file.name);
		// The digest is built into the program, so an edit to a shipped preset file needs a new
		// digest there. Without it the load refuses the file, as with the changed byte above.
		EXPECT_EQ(md5sum(path), file.digest);
		// Empties the table between rounds; otherwise the default preset found below could be the
		// one of the file before.
		bExportPresets::Default().Clear();
		EXPECT_EQ(load_service_presets(path.c_str(), file.digest, bExportPresets::Default()), 0);
		zRecord encoder;
		// Each file must hold the preset used when the settings name none, with two children in
		// its encoder record.
		ASSERT_EQ(bExportPresets::Default().GetPreset(kBroadcastDefaultPreset, &encoder, nullptr), 0);
		EXPECT_STREQ(encoder.AsCString("format", ""), "QuickTime");
		EXPECT_EQ(encoder.ChildCount(), 2);
	}
	EXPECT_STREQ(service_preset_file(qoDocument::kTypeServicePro).name, "glimova_preset_settings_pro.xml");
	EXPECT_STREQ(service_preset_file(qoDocument::kTypeService).name, "glimova_preset_settings.xml");
}

}  // namespace
