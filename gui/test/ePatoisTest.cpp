#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "eKeyBoard.h"
#include "ePatois.h"
#include "zRecord.h"
#include "zTestPaths.h"
#include "zTestSync.h"

namespace {

const std::string kPatoisFolder = zTestPath("Z_TEST_DATA_DIR", "patois");
const std::string kBasePath = kPatoisFolder + "/patois";

// The singleton over the fixture folder, in English; the language and the
// application name are put back for the next test.
class ePatoisFixture : public ::testing::Test {
protected:
	void SetUp() override
	{
		fPatois = ePatois::Default();
		fPatois->Initialize("Vantrel", kBasePath.c_str());
		fPatois->LoadLanguage("en");
	}
	void TearDown() override { fPatois->LoadLanguage("en"); }

	ePatois* fPatois = nullptr;
};

}  // namespace

TEST(ePatoisFixtures, AreWellFormedExceptTheBrokenOne)
{
	for (const char* name : {"patois.xml", "patois_common_en.xml", "patois_area_en.xml", "other.xml"}) {
		const std::string command = "xmllint --noout " + kPatoisFolder + "/" + name;
		EXPECT_EQ(std::system(command.c_str()), 0) << name;
	}
	const std::string broken = "xmllint --noout " + kPatoisFolder + "/patois_broken.xml 2>/dev/null";
	EXPECT_NE(std::system(broken.c_str()), 0);
}

TEST_F(ePatoisFixture, FirstFileAndFirstEntryWin)
{
	struct Case {
		const char* key;
		const char* text;
	};
	const Case kCases[] = {
		{"shared", "from the base file"},          // patois.xml beats patois_common_en.xml
		{"later_only", "only in a later file"},    // found only in a later file
		{"common_first", "from the common file"},  // the common file before the others, whatever their names
		{"area_only", "only in an area file"},     // every patois_*_en.xml joins
		{"both", "family text"},                   // the family attribute beats s
		{"family_only", "family only"},
		{"neither", "neither"},                    // no text: the key stands for itself
		{"repeated", "first entry"},
		{"title", "About Vantrel: Vantrel at work"},
		{"other_file", "other_file"},              // other.xml is no patois file
		{"broken", "broken"},                      // a malformed file adds nothing
		{"nowhere", "nowhere"},
	};
	for (const Case& c : kCases) {
		SCOPED_TRACE(c.key);
		EXPECT_STREQ(fPatois->Lookup(c.key), c.text);
	}
	EXPECT_EQ(fPatois->Lookup(nullptr), nullptr);
}

TEST_F(ePatoisFixture, LanguagesSwitchWhole)
{
	fPatois->LoadLanguage("it");
	EXPECT_STREQ(fPatois->CurrentLanguage(), "it");
	EXPECT_STREQ(fPatois->Lookup("shared"), "dal file di base");
	EXPECT_STREQ(fPatois->Lookup("later_only"), "solo in un file successivo");
	EXPECT_STREQ(fPatois->Lookup("both"), "both");

	fPatois->LoadLanguage("");
	EXPECT_STREQ(fPatois->CurrentLanguage(), "en");
	EXPECT_STREQ(fPatois->Lookup("shared"), "from the base file");

	fPatois->LoadLanguage("fr");  // no file has it
	EXPECT_STREQ(fPatois->Lookup("shared"), "shared");
}

// A keymap's hot key is a key of the tables: its text is what is parsed.
TEST_F(ePatoisFixture, HotKeyTextsAreLookedUp)
{
	int32_t key = 0;
	int32_t modifiers = 0;
	ASSERT_EQ(eKeyBoard::ParseHotkeyString(fPatois->Lookup("hotkey_quit"), &key, &modifiers), 0);
	EXPECT_EQ(key, 'q');
	EXPECT_EQ(modifiers, eKeyBoard::kCommand);
}

TEST_F(ePatoisFixture, LoadAddsToTheCurrentTable)
{
	ePatois* patois = fPatois;
	const char* before = patois->Lookup("shared");
	zRecord language;
	auto* entry = new zRecord("added_key");
	entry->SetCString("s", "added text");
	language.AddChild(entry);
	auto* again = new zRecord("shared");
	again->SetCString("s", "replaced");
	language.AddChild(again);
	patois->Load(language);
	EXPECT_STREQ(patois->Lookup("added_key"), "added text");
	EXPECT_STREQ(patois->Lookup("shared"), "from the base file");
	EXPECT_STREQ(before, "from the base file");  // a text handed out stays
}

namespace {

struct EnvironmentCase {
	const char* language;     // LANGUAGE
	const char* all;          // LC_ALL
	const char* messages;     // LC_MESSAGES
	const char* lang;         // LANG
	const char* fallback;
	const char* expected;
};

const EnvironmentCase kEnvironmentCases[] = {
	{nullptr, nullptr, nullptr, "it_IT.UTF-8", "en", "it"},
	{nullptr, nullptr, nullptr, "ja_JP", "en", "jp"},
	{nullptr, nullptr, nullptr, "pt_BR", "xx", "xx"},
	{nullptr, nullptr, nullptr, "C", "xx", "xx"},
	{nullptr, nullptr, nullptr, nullptr, "xx", "xx"},
	{"fr:de", nullptr, nullptr, "it_IT.UTF-8", "en", "fr"},
	{"", nullptr, nullptr, "nl_BE", "en", "nl"},                // empty counts as unset
	{nullptr, "de_DE.UTF-8", "nl_NL", "it_IT", "en", "de"},
	{nullptr, nullptr, "nl_NL@euro", "it_IT", "en", "nl"},
	{nullptr, "pt_PT", nullptr, "it_IT", "en", "en"},           // the first set decides
	{nullptr, nullptr, nullptr, "EN_us", "xx", "en"},
	{nullptr, nullptr, nullptr, "pt_BR", "fallback_longer", "fallbac"},  // 7 and the NUL
};

void set_or_unset(const char* name, const char* value)
{
	if (value != nullptr)
		setenv(name, value, 1);
	else
		unsetenv(name);
}

// Keeps the four variables and puts them back.
class LocaleEnvironment {
public:
	LocaleEnvironment()
	{
		for (size_t i = 0; i < std::size(kNames); i++) {
			const char* value = std::getenv(kNames[i]);
			fSaved[i] = value != nullptr ? std::string(value) : std::string();
			fWasSet[i] = value != nullptr;
		}
	}
	~LocaleEnvironment()
	{
		for (size_t i = 0; i < std::size(kNames); i++)
			set_or_unset(kNames[i], fWasSet[i] ? fSaved[i].c_str() : nullptr);
	}

private:
	static constexpr const char* kNames[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
	std::string fSaved[4];
	bool fWasSet[4] = {};
};

}  // namespace

TEST(ePatoisUserLanguage, ComesFromTheFirstVariableSet)
{
	LocaleEnvironment keep;
	ePatois* patois = ePatois::Default();
	for (const EnvironmentCase& c : kEnvironmentCases) {
		SCOPED_TRACE(std::string(c.lang != nullptr ? c.lang : "-") + " / " + (c.fallback));
		set_or_unset("LANGUAGE", c.language);
		set_or_unset("LC_ALL", c.all);
		set_or_unset("LC_MESSAGES", c.messages);
		set_or_unset("LANG", c.lang);
		EXPECT_STREQ(patois->GetUserLanguage(c.fallback), c.expected);
	}
}

// Readers keep every text they were handed and read them all again after
// the last switch: a table replaced must not have taken its texts along.
TEST_F(ePatoisFixture, LookupsStayValidWhileTheLanguageSwitches)
{
	constexpr int kReaders = 4;
	constexpr int kSwitches = 1000;
	std::atomic<bool> stop{false};
	zTestCounter started;
	zTestCounter finished;
	std::vector<std::vector<const char*>> kept(kReaders);
	std::vector<int> wrong(kReaders, 0);
	std::vector<std::thread> readers;
	for (int r = 0; r < kReaders; r++) {
		readers.emplace_back([&, r] {
			started.Add();
			int rounds = 0;
			while (!stop.load(std::memory_order_relaxed) || rounds == 0) {
				const char* text = fPatois->Lookup("shared");
				if (std::strcmp(text, "from the base file") != 0 && std::strcmp(text, "dal file di base") != 0
					&& std::strcmp(text, "kihon") != 0)
					wrong[r]++;
				if (rounds++ % 64 == 0)
					kept[r].push_back(text);
			}
			finished.Add();
		});
	}
	started.WaitFor(kReaders, "the readers");
	const char* languages[] = {"it", "jp", "en"};
	for (int i = 0; i < kSwitches; i++)
		fPatois->LoadLanguage(languages[i % 3]);
	stop = true;
	finished.WaitFor(kReaders, "the readers to stop");
	for (std::thread& reader : readers)
		reader.join();

	for (int r = 0; r < kReaders; r++) {
		EXPECT_EQ(wrong[r], 0);
		EXPECT_FALSE(kept[r].empty());
		for (const char* text : kept[r])
			EXPECT_GT(std::strlen(text), 0u);
	}
	EXPECT_STREQ(fPatois->CurrentLanguage(), languages[(kSwitches - 1) % 3]);
}
