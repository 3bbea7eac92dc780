/*
 * Writes QuickTime reference movies, from a list of output records and directly through
 * moXIQuickTimeUtils, and reads the bytes back to check them. read_atoms flattens the atom tree
 * into a list in file order, so a test compares the whole structure with a list of paths and then
 * looks into single bodies by position. The fixture loads the formats and empties the default
 * preset list around each test, because write_reference_movie is given only the output records and
 * finds their presets by name. The first test also runs ffprobe over its movie as a second
 * opinion.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bDocumentFixture.h"
#include "bExportPresets.h"
#include "bFormatTestSupport.h"
#include "bOutputLists.h"
#include "moFiles.h"
#include "moMovie.h"
#include "moOutputAccessor.h"
#include "xRef.h"
#include "zErrors.h"
#include "zRecord.h"

namespace {

// One atom as read back: its path of types from the top ("moov/rmra")
// and its contents after the header.
struct Atom {
	std::string path;
	std::vector<uint8_t> body;
};

uint32_t read32(const uint8_t* at)
{
	// Atoms store numbers with the high byte first: 00 00 75 30 reads as 30000. Each byte is
	// widened before its shift, so a top byte of 128 or more does not reach a sign bit. The caller
	// makes sure that four bytes are there.
	return uint32_t(at[0]) << 24 | uint32_t(at[1]) << 16 | uint32_t(at[2]) << 8 | at[3];
}

// Walks the atoms of bytes [begin, end), descending into the containers;
// false when a size does not fit its parent.
bool read_atoms(const std::vector<uint8_t>& bytes, size_t begin, size_t end, const std::string& parent,
	std::vector<Atom>& out)
{
	while (begin < end) {
		// A header takes eight bytes, four of size and four of type. Testing for them first keeps
		// the reads below inside the range.
		if (end - begin < 8)
			return false;
		const uint32_t size = read32(&bytes[begin]);
		// The size counts the header too. Anything under 8 is refused, as a size of 0 would keep
		// the loop on the same atom for good; QuickTime's special sizes 0 and 1 therefore fail
		// here as well.
		if (size < 8 || size > end - begin)
			return false;
		std::string type;
		// User data types for text begin with the byte 0xA9, written as '@' here so that the paths
		// stay plain ASCII.
		for (size_t i = 4; i < 8; i++)
			type += bytes[begin + i] == 0xA9 ? '@' : char(bytes[begin + i]);
		const std::string path = parent.empty() ? type : parent + "/" + type;
		// A container is recorded too, ahead of its children and with all their bytes as its body.
		// The first test relies on both when it takes the rmra atom's size from atoms[1].
		out.push_back(Atom{ path, std::vector<uint8_t>(bytes.begin() + long(begin + 8), bytes.begin() + long(begin + size)) });
		// Only these four types hold atoms; the rest are leaves, whose contents are not to be read
		// as headers.
		if (type == "moov" || type == "rmra" || type == "rmda" || type == "udta") {
			if (!read_atoms(bytes, begin + 8, begin + size, path, out))
				return false;
		}
		begin += size;
	}
	return true;
}

std::vector<uint8_t> read_bytes(const std::string& path)
{
	// A file that cannot be opened gives no bytes. read_atoms accepts an empty range, so it is the
	// comparison of paths that then fails.
	std::ifstream in(path, std::ios::binary);
	return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

zRecord* announce(const char* url, const char* location, const char* preset)
{
	// Made on the heap because the tests add it to a list as a child. The accessor writes into the
	// record itself, so the settings outlast it.
	auto* record = new zRecord("output");
	moOutputAccessor output(*record);
	output.SetOutputType(kMoOutputNetworkStream);
	output.SetStreamingTransport(kMoTransportAnnounce);
	output.SetURL(url);
	output.SetLocationOnServer(location);
	output.SetPresetName(preset);
	return record;
}

// The limit is in kilobits a second, while the movie stores units of 10 bits: 1500 here becomes
// 150000 there, and 300 becomes 30000.
zRecord encoder_limited_to(int32_t kilobits)
{
	zRecord encoder("encoder");
	encoder.SetCString("format", "QuickTime");
	auto* video = new zRecord("track");
	video->SetUInt32('type', 'vido');
	video->SetBool('mena', true);
	video->SetCString('mcon', "H.264");
	video->SetBool("qt_ldr_enabled", true);
	video->SetInt32("qt_limitdr", kilobits);
	encoder.AddChild(video);
	return encoder;
}

class bReferenceMovieTest : public bFolderFixture<::testing::Test> {
protected:
	bReferenceMovieTest() : bFolderFixture("refmovie") {}
	void SetUp() override
	{
		bFolderFixture::SetUp();
		bLoadTestFormats();
		// The default list is shared by the whole process, so it is emptied before as well as
		// after a test; a preset left by other code could otherwise clash with "Fast" or "Slow".
		bExportPresets::Default().Clear();
	}
	void TearDown() override
	{
		bExportPresets::Default().Clear();
		bFolderFixture::TearDown();
	}
};

// Two announce outputs (one enabled, one not) and two that have no RTSP
// address: one movie with a descriptor per announce, each with its
// address and its preset's data rate.
TEST_F(bReferenceMovieTest, TwoAnnounceOutputsMakeOneMovie)
{
	const zRecord fast = encoder_limited_to(1500);
	const zRecord slow = encoder_limited_to(300);
	ASSERT_EQ(bExportPresets::Default().AddPreset("Fast", &fast, nullptr), 0);
	ASSERT_EQ(bExportPresets::Default().AddPreset("Slow", &slow, nullptr), 0);
	zRecord list;
	list.AddChild(announce("studio.example:8554", "fast.sdp", "Fast"));
	zRecord* disabled = announce("backup.example", "slow.sdp", "Slow");
	moOutputAccessor(*disabled).SetOutputEnabled(false);
	list.AddChild(disabled);
	// Names a preset that exists, so a missing preset cannot be why it is left out.
	zRecord* unicast = announce("127.0.0.1", "", "Fast");
	moOutputAccessor(*unicast).SetStreamingTransport(kMoTransportUnicast);
	list.AddChild(unicast);
	auto* file = new zRecord("output");
	moOutputAccessor(*file).SetOutputType(kMoOutputDiskFile);
	list.AddChild(file);

	const std::string path = Path("live.mov");
	ASSERT_EQ(write_reference_movie(path.c_str(), list), 0);
	const std::vector<uint8_t> bytes = read_bytes(path);
	std::vector<Atom> atoms;
	ASSERT_TRUE(read_atoms(bytes, 0, bytes.size(), "", atoms));
	std::vector<std::string> paths;
	for (const Atom& atom : atoms)
		paths.push_back(atom.path);
	// Comparing the full list also proves that nothing else was written, such as user data, and
	// fixes the positions used below: the references are atoms 3 and 6, their rates 4 and 7.
	EXPECT_EQ(paths, (std::vector<std::string>{ "moov", "moov/rmra", "moov/rmra/rmda", "moov/rmra/rmda/rdrf",
		"moov/rmra/rmda/rmdr", "moov/rmra/rmda", "moov/rmra/rmda/rdrf", "moov/rmra/rmda/rmdr" }));

	const struct {
		const char* url;
		uint32_t rate;
	} kStreams[] = { { "rtsp://studio.example:8554/fast.sdp", 150000 }, { "rtsp://backup.example/slow.sdp", 30000 } };
	// Kept from one stream to the next, so the second search starts after the first reference and
	// the descriptors must come in the order of the list.
	size_t at = 0;
	for (const auto& stream : kStreams) {
		SCOPED_TRACE(stream.url);
		while (at < atoms.size() && atoms[at].path != "moov/rmra/rmda/rdrf")
			at++;
		ASSERT_LT(at + 1, atoms.size());
		const std::vector<uint8_t>& reference = atoms[at].body;
		// Three fields of four bytes come before the address: the first is not checked, the type
		// is at 4 and the length at 8.
		ASSERT_GE(reference.size(), 12u);
		EXPECT_EQ(read32(&reference[4]), uint32_t('url '));
		const std::string url(reference.begin() + 12, reference.end());
		EXPECT_EQ(read32(&reference[8]), uint32_t(url.size()));
		// The closing zero is stored and counted: the first address has 35 characters, so its
		// length field holds 36.
		EXPECT_EQ(url, std::string(stream.url) + '\0');
		const std::vector<uint8_t>& rate = atoms[at + 1].body;
		ASSERT_EQ(rate.size(), 8u);
		EXPECT_EQ(read32(&rate[4]), stream.rate) << "in units of 10 bits per second";
		at++;
	}

	// FFmpeg's movie reader finds the same movie atom and reference list,
	// of the same sizes (it does not look inside the list).
	const std::string trace = output_of("ffprobe -v trace '" + path + "' 2>&1");
	// The trace gives sizes with the header. The movie atom is the whole file, so its size is the
	// file's; the reference list needs its 8 header bytes added back.
	const std::string movie = "type:'moov' parent:'root' sz: " + std::to_string(bytes.size()) + " 8 ";
	const std::string references = "type:'rmra' parent:'moov' sz: " + std::to_string(atoms[1].body.size() + 8) + " 8 ";
	EXPECT_NE(trace.find(movie), std::string::npos) << trace;
	EXPECT_NE(trace.find(references), std::string::npos) << trace;
	EXPECT_NE(trace.find("on_parse_exit_offset=" + std::to_string(bytes.size())), std::string::npos) << trace;
}

// A failure leaves no file; bad lists are refused.
TEST_F(bReferenceMovieTest, RefusedListsLeaveNoFile)
{
	moXIQuickTimeUtils* found = nullptr;
	ASSERT_EQ(moFiles::QueryInterface(kmoXIQuickTimeUtils, reinterpret_cast<void**>(&found)), 0);
	xRef<moXIQuickTimeUtils> utilities(found);
	// Each call has one fault only: a good stream with a count of 0, then a count of 1 with a null
	// address and with an empty one.
	const mo_reference_stream none[] = { { nullptr, nullptr } };
	const mo_reference_stream empty[] = { { "", nullptr } };
	const mo_reference_stream good[] = { { "rtsp://studio.example/live.sdp", nullptr } };
	const std::string path = Path("refused.mov");
	EXPECT_EQ(utilities->WriteReferenceMovieForList(path.c_str(), good, 0), zerr_bad_argument);
	EXPECT_EQ(utilities->WriteReferenceMovieForList(path.c_str(), none, 1), zerr_bad_argument);
	EXPECT_EQ(utilities->WriteReferenceMovieForList(path.c_str(), empty, 1), zerr_bad_argument);
	EXPECT_FALSE(std::filesystem::exists(path));
	const std::string nowhere = Path("missing-folder/live.mov");
	EXPECT_LT(utilities->WriteReferenceMovieForList(nowhere.c_str(), good, 1), 0);
	EXPECT_FALSE(std::filesystem::exists(nowhere));
	// Looking at the whole folder also finds a file left under another name, which the checks of
	// the two paths would miss.
	EXPECT_TRUE(std::filesystem::is_empty(fFolder)) << "no temporary file stays behind";
}

// One stream with its annotations as text user data.
TEST_F(bReferenceMovieTest, OneStreamCarriesItsAnnotations)
{
	moXIQuickTimeUtils* found = nullptr;
	ASSERT_EQ(moFiles::QueryInterface(kmoXIQuickTimeUtils, reinterpret_cast<void**>(&found)), 0);
	xRef<moXIQuickTimeUtils> utilities(found);
	zRecord annotations;
	annotations.SetCString('mMTi', "Evening news");
	annotations.SetCString('mMAu', "Studio two");
	const std::string path = Path("one.mov");
	ASSERT_EQ(utilities->WriteReferenceMovie(path.c_str(), "rtsp://studio.example/live.sdp", &annotations, nullptr), 0);
	const std::vector<uint8_t> bytes = read_bytes(path);
	std::vector<Atom> atoms;
	ASSERT_TRUE(read_atoms(bytes, 0, bytes.size(), "", atoms));
	std::vector<std::string> paths;
	for (const Atom& atom : atoms)
		paths.push_back(atom.path);
	EXPECT_EQ(paths, (std::vector<std::string>{ "moov", "moov/rmra", "moov/rmra/rmda", "moov/rmra/rmda/rdrf",
		"moov/rmra/rmda/rmdr", "moov/udta", "moov/udta/@nam", "moov/udta/@aut" }));
	// Position 6 is the title, after the movie, the four atoms of the reference list and the udta
	// container.
	const std::vector<uint8_t>& title = atoms[6].body;
	ASSERT_GE(title.size(), 4u);
	// The text follows a two-byte length and two bytes not checked here. "Evening news" has 12
	// characters, so the length is 12 and the body 16 bytes, with no closing zero.
	EXPECT_EQ(std::string(title.begin() + 4, title.end()), "Evening news");
	EXPECT_EQ(size_t(title[0]) << 8 | title[1], title.size() - 4);
}

}  // namespace
