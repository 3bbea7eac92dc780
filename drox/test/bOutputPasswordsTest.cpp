#include "bDocumentFixture.h"
#include "bShotModelFixture.h"

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "bDocumentFile.h"
#include "bOutputPasswords.h"
#include "bShotModel.h"
#include "roTheater.h"
#include "zBuffer.h"
#include "zFileStream.h"
#include "zMemoryStream.h"
#include "zSecretServiceSession.h"
#include "zSecrets.h"
#include "zErrors.h"
#include "zTrace.h"

namespace {

namespace fs = std::filesystem;

constexpr int32_t kOutputPasswordsVersion = 4;

zRecord* output_passwords_output(const char* url, const char* user, const char* password)
{
	auto* record = new zRecord;
	record->SetCString("xml_tag", "output");
	record->SetCString('mURL', url);
	record->SetCString('musr', user);
	if (password != nullptr)
		record->SetCString('mpas', password);
	return record;
}

class bOutputPasswordsTest : public bShotModelFixture {
protected:
	void SetUp() override
	{
		ASSERT_EQ(zSecretServiceSession::Failure(), "");
		bShotModelFixture::SetUp();
		fPath = (fs::temp_directory_path() / ("outputs-" + std::to_string(getpid()) + ".xml")).string();
	}
	void TearDown() override
	{
		fs::remove(fPath);
		bShotModelFixture::TearDown();
	}

	// Saves the outputs as a document saves its output record.
	void Save(const zRecord& outputs)
	{
		zRecord copy;
		copy.Copy(outputs, true, false);
		EXPECT_EQ(fKeeper.PutAway(&copy), 0);
		bDocumentFile file(fManager.get(), fModel.get());
		file.WriteRecord("output", copy);
		ASSERT_EQ(file.WriteFile(fPath.c_str(), kOutputPasswordsVersion), 0);
		fKeeper.Written();
	}
	// A save whose file cannot be written: the keeper never hears of it.
	void FailSave(const zRecord& outputs)
	{
		zRecord copy;
		copy.Copy(outputs, true, false);
		EXPECT_EQ(fKeeper.PutAway(&copy), 0);
		bDocumentFile file(fManager.get(), fModel.get());
		file.WriteRecord("output", copy);
		ASSERT_NE(file.WriteFile((fPath + ".missing/doc.xml").c_str(), kOutputPasswordsVersion), 0);
	}
	// Writes the outputs as a file from elsewhere would hold them.
	void WriteRaw(const zRecord& outputs)
	{
		bDocumentFile file(fManager.get(), fModel.get());
		file.WriteRecord("output", outputs);
		ASSERT_EQ(file.WriteFile(fPath.c_str(), kOutputPasswordsVersion), 0);
	}
	// The output record of the file, with the passwords brought back.
	zRecord Load(bool* held)
	{
		bDocumentFile file(fManager.get(), fModel.get());
		zFileStream stream(fPath.c_str());
		EXPECT_EQ(stream.Open(), 0);
		EXPECT_EQ(file.ReadHeader(&stream, kOutputPasswordsVersion, zRecord()), 0);
		zRecord outputs;
		EXPECT_EQ(file.ReadRecord("output", outputs), 0);
		*held = fKeeper.BringBack(&outputs);
		return outputs;
	}
	int32_t PasswordsInFile()
	{
		return std::atoi(output_of("xmlstarlet sel -t -v 'count(//*[@output_password])' '" + fPath + "'").c_str());
	}

	// The password the service keeps, or "none".
	static std::string Kept(const char* url, const char* user)
	{
		std::string password;
		const int32_t err = zSecrets::Lookup(url, user, &password);
		return err == 0 ? password : err == zerr_not_found ? "none" : "error " + std::to_string(err);
	}

	std::string fPath;
	bOutputPasswords fKeeper;  // the document's, across its loads and saves
};

TEST_F(bOutputPasswordsTest, PasswordsLiveInTheServiceAndComeBackOnLoad)
{
	zRecord outputs;
	outputs.SetCString("xml_tag", "outputs");
	outputs.AddChild(output_passwords_output("rtmp://ingest.example/live", "studio", "s3cret-stream-key"));
	outputs.AddChild(output_passwords_output("rtsp://open.example/cam", "guest", nullptr));
	Save(outputs);
	EXPECT_EQ(output_of("grep -c s3cret-stream-key '" + fPath + "'"), "0\n");
	EXPECT_EQ(PasswordsInFile(), 0);
	EXPECT_EQ(output_of("secret-tool lookup url rtmp://ingest.example/live user studio"), "s3cret-stream-key");
	EXPECT_STREQ(outputs.Child(0)->AsCString('mpas', ""), "s3cret-stream-key") << "kept in memory";

	bool held = true;
	const zRecord back = Load(&held);
	EXPECT_FALSE(held);
	ASSERT_EQ(back.ChildCount(), 2);
	EXPECT_STREQ(back.Child(0)->AsCString('mpas', "none"), "s3cret-stream-key");
	EXPECT_FALSE(back.Child(1)->ExistsID('mpas'));
}

// A password cleared, an output given another user or URL, an output
// deleted: after the next save the service keeps none of their old
// entries, and the next load brings none of them back.
TEST_F(bOutputPasswordsTest, EntriesTheOutputsNoLongerNeedLeaveTheService)
{
	zRecord outputs;
	outputs.AddChild(output_passwords_output("rtmp://cleared.example/live", "studio", "cleared-key"));
	outputs.AddChild(output_passwords_output("rtmp://renamed.example/live", "anchor", "renamed-key"));
	outputs.AddChild(output_passwords_output("rtmp://moved.example/live", "host", "moved-key"));
	outputs.AddChild(output_passwords_output("rtmp://deleted.example/live", "guest", "deleted-key"));
	outputs.AddChild(output_passwords_output("rtmp://kept.example/live", "crew", "kept-key"));
	Save(outputs);
	ASSERT_EQ(Kept("rtmp://deleted.example/live", "guest"), "deleted-key");

	bool held = true;
	zRecord loaded = Load(&held);
	ASSERT_EQ(loaded.ChildCount(), 5);
	loaded.Child(0)->SetCString('mpas', "");
	loaded.Child(1)->SetCString('musr', "anchor2");
	loaded.Child(2)->SetCString('mURL', "rtmp://moved.example/other");
	delete loaded.Child(3);
	Save(loaded);

	const struct {
		const char* url;
		const char* user;
		const char* kept;
	} entries[] = {
		{"rtmp://cleared.example/live", "studio", "none"},
		{"rtmp://renamed.example/live", "anchor", "none"},
		{"rtmp://renamed.example/live", "anchor2", "renamed-key"},
		{"rtmp://moved.example/live", "host", "none"},
		{"rtmp://moved.example/other", "host", "moved-key"},
		{"rtmp://deleted.example/live", "guest", "none"},
		{"rtmp://kept.example/live", "crew", "kept-key"},
	};
	for (const auto& entry : entries) {
		SCOPED_TRACE(std::string(entry.url) + " " + entry.user);
		EXPECT_EQ(Kept(entry.url, entry.user), entry.kept);
	}

	const zRecord again = Load(&held);
	ASSERT_EQ(again.ChildCount(), 4);
	EXPECT_FALSE(again.Child(0)->ExistsID('mpas')) << "a cleared password stays cleared";
	EXPECT_STREQ(again.Child(1)->AsCString('mpas', ""), "renamed-key");
	EXPECT_STREQ(again.Child(2)->AsCString('mpas', ""), "moved-key");
	EXPECT_STREQ(again.Child(3)->AsCString('mpas', ""), "kept-key");
	Save(zRecord());  // every output deleted
	for (const auto& entry : entries)
		EXPECT_EQ(Kept(entry.url, entry.user), "none") << entry.url << " " << entry.user;
}

// An output without a password whose entry the document never saw (its
// look-up failed, or another document keeps it) is not cleared.
TEST_F(bOutputPasswordsTest, AnEntryNeverSeenIsLeftAlone)
{
	ASSERT_EQ(zSecrets::Store("rtmp://other.example/live", "theirs", "their-key"), 0);
	zRecord outputs;
	outputs.AddChild(output_passwords_output("rtmp://other.example/live", "theirs", nullptr));
	Save(outputs);
	EXPECT_EQ(Kept("rtmp://other.example/live", "theirs"), "their-key");
	EXPECT_EQ(zSecrets::Clear("rtmp://other.example/live", "theirs"), 0);
}

TEST_F(bOutputPasswordsTest, PasswordOfAnOlderFileMovesToTheService)
{
	ASSERT_EQ(zSecrets::Clear("rtmp://old.example/app", "legacy"), 0);
	{
		// Written as an older system wrote it: the password in the file.
		zRecord outputs;
		outputs.AddChild(output_passwords_output("rtmp://old.example/app", "legacy", "from-the-old-days"));
		bDocumentFile file(fManager.get(), fModel.get());
		file.WriteRecord("output", outputs);
		ASSERT_EQ(file.WriteFile(fPath.c_str(), kOutputPasswordsVersion), 0);
	}
	ASSERT_EQ(PasswordsInFile(), 1);

	bool held = false;
	const zRecord loaded = Load(&held);
	EXPECT_TRUE(held) << "the document must be saved again";
	std::string password;
	EXPECT_EQ(zSecrets::Lookup("rtmp://old.example/app", "legacy", &password), 0);
	EXPECT_EQ(password, "from-the-old-days");
	Save(loaded);
	EXPECT_EQ(PasswordsInFile(), 0);
	EXPECT_EQ(output_of("grep -c from-the-old-days '" + fPath + "'"), "0\n");
	Load(&held);
	EXPECT_FALSE(held);
}

// A document cannot change a password the service keeps: the file's
// password serves its output for this session only, and neither the load
// nor the next save puts it into the service. An entry the service lacks
// is filled from the file as before.
TEST_F(bOutputPasswordsTest, AFileNeverReplacesAnEntryOfTheService)
{
	ASSERT_EQ(zSecrets::Store("rtmp://victim.example/live", "studio", "REALSECRET"), 0);
	ASSERT_EQ(zSecrets::Clear("rtmp://fresh.example/live", "studio"), 0);
	zRecord hostile;
	hostile.AddChild(output_passwords_output("rtmp://victim.example/live", "studio", "ATTACKER-CHOSEN"));
	hostile.AddChild(output_passwords_output("rtmp://fresh.example/live", "studio", "first-key"));
	WriteRaw(hostile);

	bool held = false;
	zRecord loaded = Load(&held);
	EXPECT_TRUE(held);
	EXPECT_EQ(Kept("rtmp://victim.example/live", "studio"), "REALSECRET");
	EXPECT_EQ(Kept("rtmp://fresh.example/live", "studio"), "first-key");
	EXPECT_STREQ(loaded.Child(0)->AsCString('mpas', ""), "ATTACKER-CHOSEN") << "used for this session";
	Save(loaded);
	EXPECT_EQ(Kept("rtmp://victim.example/live", "studio"), "REALSECRET");
	EXPECT_EQ(PasswordsInFile(), 0);

	loaded.Child(0)->SetCString('mpas', "operator-typed");
	Save(loaded);
	EXPECT_EQ(Kept("rtmp://victim.example/live", "studio"), "operator-typed") << "the operator's own change";
	for (const char* url : { "rtmp://victim.example/live", "rtmp://fresh.example/live" })
		EXPECT_EQ(zSecrets::Clear(url, "studio"), 0);
}

// Entries the outputs no longer need leave the service only once the file
// is written, and only when no other open list still stands for them.
TEST_F(bOutputPasswordsTest, StaleEntriesLeaveOnlyAfterAWrittenSaveAndWhenNoOtherListNamesThem)
{
	zRecord outputs;
	outputs.AddChild(output_passwords_output("rtmp://shared.example/live", "crew", "shared-key"));
	outputs.AddChild(output_passwords_output("rtmp://mine.example/live", "crew", "my-key"));
	Save(outputs);
	bOutputPasswords other;  // another open document with the shared output
	zRecord theirs;
	theirs.AddChild(output_passwords_output("rtmp://shared.example/live", "crew", nullptr));
	other.BringBack(&theirs);
	EXPECT_STREQ(theirs.Child(0)->AsCString('mpas', ""), "shared-key");

	FailSave(zRecord());
	EXPECT_EQ(Kept("rtmp://mine.example/live", "crew"), "my-key") << "a failed save loses nothing";
	EXPECT_EQ(Kept("rtmp://shared.example/live", "crew"), "shared-key");
	Save(zRecord());
	EXPECT_EQ(Kept("rtmp://mine.example/live", "crew"), "none");
	EXPECT_EQ(Kept("rtmp://shared.example/live", "crew"), "shared-key") << "the other document still needs it";

	zRecord copy;
	EXPECT_EQ(other.PutAway(&copy), 0);
	other.Written();
	EXPECT_EQ(Kept("rtmp://shared.example/live", "crew"), "none");
}

// Replacing a file at a recording's path is the operator's choice in a
// save panel, never a document's: the load takes the flag out.
TEST_F(bOutputPasswordsTest, ALoadDropsTheFilesChoiceToReplaceARecording)
{
	zRecord outputs;
	outputs.AddChild(output_passwords_output("/home/someone/victim.txt", "", nullptr));
	outputs.Child(0)->SetBool('mRpF', true);
	WriteRaw(outputs);
	ASSERT_EQ(std::atoi(output_of("xmlstarlet sel -t -v 'count(//*[@output_replace_file])' '" + fPath + "'").c_str()), 1);
	bool held = true;
	const zRecord loaded = Load(&held);
	ASSERT_EQ(loaded.ChildCount(), 1);
	EXPECT_FALSE(loaded.Child(0)->ExistsID('mRpF'));
	EXPECT_FALSE(held);
}

// Run only in a child whose session bus leads nowhere (below): a save
// keeps the password nowhere, and the trace says so by URL, never by
// password. The trace goes to the child's output for the parent to read.
TEST(bOutputPasswordsChild, DISABLED_WithoutAServiceThePasswordIsDropped)
{
	zRecord outputs;
	outputs.AddChild(output_passwords_output("rtmp://nowhere.example/live", "studio", "never-in-a-trace"));
	outputs.AddChild(output_passwords_output("rtmp://studio:url-key@nowhere.example/other", "studio", "never-in-a-trace"));
	zMemoryStream trace(1024);
	int32_t lost = 0;
	{
		zTraceToFile redirect(nullptr, &trace);
		lost = bOutputPasswords().PutAway(&outputs);
	}
	EXPECT_EQ(lost, 2);
	EXPECT_FALSE(outputs.Child(0)->ExistsID('mpas'));
	EXPECT_FALSE(outputs.Child(1)->ExistsID('mpas'));
	zBuffer lines;
	ASSERT_EQ(trace.ReadAll(&lines), 0);
	std::printf("[trace]%.*s[/trace]\n", int(lines.Length()), reinterpret_cast<const char*>(lines.Data()));
}

TEST(bOutputPasswordsWithoutService, NothingIsKeptAndTheTraceNamesTheUrlOnly)
{
	char program[PATH_MAX] = {};
	ASSERT_GT(readlink("/proc/self/exe", program, sizeof program - 1), 0);
	const std::string run = output_of("DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/vantrel-bus '"
		+ std::string(program)
		+ "' --gtest_also_run_disabled_tests --gtest_filter=bOutputPasswordsChild.* 2>&1; echo \"exit=$?\"");
	EXPECT_NE(run.find("exit=0"), std::string::npos) << run;
	const size_t begin = run.find("[trace]");
	const size_t end = run.find("[/trace]");
	ASSERT_TRUE(begin != std::string::npos && end != std::string::npos) << run;
	const std::string trace = run.substr(begin, end - begin);
	EXPECT_NE(trace.find("rtmp://nowhere.example/live is not kept"), std::string::npos) << trace;
	EXPECT_NE(trace.find("rtmp://nowhere.example/other is not kept"), std::string::npos) << trace;
	EXPECT_EQ(run.find("never-in-a-trace"), std::string::npos) << run;
	EXPECT_EQ(run.find("url-key"), std::string::npos) << run;
}

}  // namespace
