/*
 * Gives the test program its own ALSA setup: a temporary folder with a raw tone and a
 * configuration naming it, found through ALSA_CONFIG_PATH. SetUp fills the shared tone and folder
 * that the accessors return and wiRewriteTestConfig uses, so these need SetUp to have run.
 * TearDown removes the folder.
 */
#include "wiAlsaTestConfig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace {

std::vector<int16_t> gTone;
std::string gFolder;

std::string pcm_entry(const std::string& name, const std::string& description)
{
	return "pcm." + name + " {\n\ttype file\n\tslave.pcm \"null\"\n\tfile \"/dev/null\"\n" +
		"\tinfile \"" + gFolder + "/tone.raw\"\n\tformat \"raw\"\n" +
		"\thint {\n\t\tshow on\n\t\tdescription \"" + description + "\"\n\t}\n}\n";
}

void write_file(const std::string& path, const void* data, size_t bytes)
{
	// Written beside the target and then renamed, so a reader finds the old file or the whole new
	// one.
	const std::string temporary = path + ".new";
	FILE* file = std::fopen(temporary.c_str(), "wbe");
	ASSERT_NE(file, nullptr);
	ASSERT_EQ(std::fwrite(data, 1, bytes, file), bytes);
	ASSERT_EQ(std::fclose(file), 0);
	std::filesystem::rename(temporary, path);
}

class AlsaEnvironment : public ::testing::Environment {
public:
	void SetUp() override
	{
		// A writable array, because mkdtemp puts the real name over the X characters.
		char folder[] = "/tmp/sorn_alsa.XXXXXX";
		ASSERT_NE(mkdtemp(folder), nullptr);
		gFolder = folder;
		// 48000 * 4 frames of two samples: 384000 values.
		gTone.resize(size_t(kTestToneRate) * kTestToneSeconds * 2);
		for (size_t i = 0; i < gTone.size() / 2; i++) {
			const double value = 0.5 * std::sin(2.0 * M_PI * 1000.0 * double(i) / kTestToneRate);
			gTone[2 * i] = gTone[2 * i + 1] = int16_t(std::lround(value * 32767.0));
		}
		write_file(gFolder + "/tone.raw", gTone.data(), gTone.size() * sizeof(int16_t));
		wiRewriteTestConfig({});
		const std::string path = "/usr/share/alsa/alsa.conf:" + gFolder + "/test.conf";
		setenv("ALSA_CONFIG_PATH", path.c_str(), 1);
	}
	void TearDown() override { std::filesystem::remove_all(gFolder); }
};

// Registered during static initialisation, before the tests run; googletest owns and deletes the
// object.
[[maybe_unused]] ::testing::Environment* const gAlsaEnvironment =
	::testing::AddGlobalTestEnvironment(new AlsaEnvironment);

}  // namespace

const std::vector<int16_t>& wiTestTone()
{
	return gTone;
}

const std::string& wiTestFolder()
{
	return gFolder;
}

void wiRewriteTestConfig(const std::vector<std::string>& extraPCMs)
{
	std::string text = pcm_entry(kTestTonePCM, kTestToneName);
	for (const std::string& name : extraPCMs)
		text += pcm_entry(name, name + " tone");
	write_file(gFolder + "/test.conf", text.data(), text.size());
}
