/*
 * Checks how criteria records select assets and how their text comparison treats case and accents.
 * A table of criteria is run against three fixed assets through bMatchesCriteria, and a second
 * table checks which operator bCriteriaOperator takes from a text, a number or an empty record.
 * The last test puts pairs of words to a python3 script and expects zBabel::Compare, called
 * directly, to give the same answers.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bCriteriaMatch.h"
#include "bKeys.h"
#include "zBabel.h"
#include "zRecord.h"
#include "zTestPaths.h"

namespace {

// A null name leaves the name key out of the record altogether, which is a different case from an
// empty name.
zRecord asset(int32_t mediaType, const char* name)
{
	zRecord record;
	record.SetInt32(kKeyMediaType, mediaType);
	if (name != nullptr)
		record.SetCString(kKeyName, name);
	return record;
}

// The record is made with new because AddChild takes a pointer; the callers here hand it over and
// never delete it.
zRecord* criterion_medt(int32_t mediaType)
{
	auto* record = new zRecord;
	record->SetInt32(kKeyMediaType, mediaType);
	return record;
}

struct MatchCase {
	const char* label;
	zRecord criteria;
	bool file;     // matches {'medt' 1, 'name' "Holiday Clip"}
	bool live;     // matches {'medt' 2, 'name' "CAFE camera"}
	bool unnamed;  // matches {'medt' 3} without a name
};

std::vector<MatchCase> match_cases()
{
	std::vector<MatchCase> cases;
	// The returned reference points into the vector, and the next push_back may move its elements.
	// Each case must therefore be filled in before add is called again.
	auto add = [&cases](const char* label, bool file, bool live, bool unnamed) -> zRecord& {
		cases.push_back(MatchCase{ label, zRecord(), file, live, unnamed });
		return cases.back().criteria;
	};
	add("empty criteria match all", true, true, true);
	add("or without children matches all", true, true, true).SetCString(kKeyFilterOperator, "or");
	{
		// The operator is given as a number here and as text in other rows, so both forms go
		// through the matcher as well.
		zRecord& c = add("or of two types", false, true, true);
		c.SetInt32(kKeyFilterOperator, kFilterOr);
		c.AddChild(criterion_medt(2));
		c.AddChild(criterion_medt(3));
	}
	{
		// The operator inverts the comparison of the record's own field: type 1 equals the file's
		// type, so the file fails and types 2 and 3 pass.
		zRecord& c = add("not a file", false, true, true);
		c.SetCString(kKeyFilterOperator, "Not");
		c.SetInt32(kKeyMediaType, 1);
	}
	add("text in another letter case", true, false, false).SetCString(kKeyName, "holiday");
	add("e with accent found in CAFE", false, true, false).SetCString(kKeyName, "café");
	add("empty text matches an asset with or without it", true, true, true).SetCString(kKeyName, "");
	{
		// No operator is set, so "and" applies, and it joins the child with the record's own name
		// field. Only the file has both type 1 and "clip" in its name.
		zRecord& c = add("and of type and text", true, false, false);
		c.AddChild(criterion_medt(1));
		c.SetCString(kKeyName, "CLIP");
	}
	{
		zRecord& c = add("a failing child fails and", false, false, false);
		c.SetCString(kKeyFilterOperator, "and");
		c.AddChild(criterion_medt(9));
	}
	{
		// The assets carry no record index, so comparing the 42 would make the file fail too.
		zRecord& c = add("record index is never compared", true, false, false);
		c.SetInt32(kKeyRecordIndex, 42);
		c.SetInt32(kKeyMediaType, 1);
	}
	{
		// The asset stores its type with SetInt32 and the criteria with SetUInt32; the differing
		// storage type must not prevent a match.
		zRecord& c = add("unsigned integers compare as numbers", true, false, false);
		c.SetUInt32(kKeyMediaType, 1);
	}
	return cases;
}

}  // namespace

TEST(bMatchesCriteria, Table)
{
	const zRecord file = asset(kMediaFile, "Holiday Clip");
	const zRecord live = asset(kMediaLiveVideo, "CAFE camera");
	const zRecord unnamed = asset(kMediaLiveAudio, nullptr);
	for (const MatchCase& c : match_cases()) {
		SCOPED_TRACE(c.label);
		EXPECT_EQ(bMatchesCriteria(file, c.criteria), c.file);
		EXPECT_EQ(bMatchesCriteria(live, c.criteria), c.live);
		EXPECT_EQ(bMatchesCriteria(unnamed, c.criteria), c.unnamed);
	}
}

// Short and odd texts count as well: "N" gives not and "Oror" gives or, while an empty or unknown
// text falls back to and, as does a record without an operator.
TEST(bMatchesCriteria, OperatorFromNumberOrText)
{
	const struct {
		const char* text;
		int32_t op;
	} kTexts[] = { { "not", kFilterNot }, { "N", kFilterNot }, { "or", kFilterOr }, { "Oror", kFilterOr },
		{ "and", kFilterAnd }, { "", kFilterAnd }, { "xyz", kFilterAnd } };
	for (const auto& c : kTexts) {
		zRecord criteria;
		criteria.SetCString(kKeyFilterOperator, c.text);
		EXPECT_EQ(bCriteriaOperator(criteria), c.op) << c.text;
	}
	zRecord numeric;
	numeric.SetInt32(kKeyFilterOperator, kFilterNot);
	EXPECT_EQ(bCriteriaOperator(numeric), kFilterNot);
	EXPECT_EQ(bCriteriaOperator(zRecord()), kFilterAnd);
}

namespace {

// Words in several scripts and what is looked for in them; python3
// decides each pair with case folding after decomposition, marks removed.
const std::vector<std::pair<std::string, std::string>> kContainment = {
	{ "CAFE", "é" }, { "CAFE", "café" }, { "Café", "CAFE" }, { "naïve", "NAIVE" }, { "Zürich", "zur" },
	{ "Ångström", "angstrom" }, { "résumé", "Resume" }, { "Crème brûlée", "BRULEE" }, { "façade", "FACADE" },
	{ "São Paulo", "sao" }, { "Ελληνικά", "ΕΛΛΗΝ" }, { "Ελληνικά", "ελληνικα" }, { "Αθήνα", "ΑΘΗΝΑ" },
	{ "Москва", "МОСК" }, { "Йошкар-Ола", "йошкар" }, { "Ёлка", "елка" }, { "Kraków", "KRAKOW" },
	{ "Łódź", "lodz" }, { "Dvořák", "DVORAK" }, { "İstanbul", "istanbul" }, { "Čeština", "cest" },
	{ "東京タワー", "タワー" }, { "東京", "大阪" }, { "clip", "clips" }, { "camera", "" }, { "Holiday", "day" },
	{ "holiday", "DAYS" }, { "Tiếng Việt", "tieng viet" }, { "Ærø", "aero" }, { "Øresund", "oresund" },
	{ "straße", "STRASSE" }, { "ﬁle", "file" }, { "video", "vidéo" }, { "ABC", "abd" },
};

// Gives one answer per pair, in the order of kContainment. Letters that do not decompose stay
// distinct: "Łódź" does not contain "lodz", but "straße" folds to "strasse" and does contain
// "STRASSE".
std::vector<bool> python_answers()
{
	std::string script =
		"import sys,unicodedata\n"
		"def fold(s):\n"
		"    d=unicodedata.normalize('NFD',s)\n"
		"    return ''.join(c for c in d if not unicodedata.combining(c)).casefold()\n"
		"for line in sys.stdin.read().split('\\n'):\n"
		"    if not line: continue\n"
		"    a,b=line.split('\\t')\n"
		"    print(1 if fold(b) in fold(a) else 0)\n";
	std::string input;
	for (const auto& [text, wanted] : kContainment)
		input += text + "\t" + wanted + "\n";
	// The pipe opened below only reads, so the script and its input go through files. Both are
	// closed before python3 starts, which flushes their buffered text.
	const std::string scriptPath = zTestPath("Z_TEST_BINARY_DIR", "fold_containment.py");
	const std::string inputPath = zTestPath("Z_TEST_BINARY_DIR", "fold_containment.txt");
	FILE* file = std::fopen(scriptPath.c_str(), "w");
	std::fputs(script.c_str(), file);
	std::fclose(file);
	file = std::fopen(inputPath.c_str(), "w");
	std::fputs(input.c_str(), file);
	std::fclose(file);
	std::vector<bool> answers;
	const std::string command = "python3 " + scriptPath + " < " + inputPath;
	FILE* pipe = popen(command.c_str(), "r");
	if (pipe == nullptr)
		return answers;
	int c;
	// The line ends between answers are skipped. If the script fails, the list comes out short or
	// empty, and the caller's size check reports it.
	while ((c = std::fgetc(pipe)) != EOF)
		if (c == '0' || c == '1')
			answers.push_back(c == '1');
	pclose(pipe);
	return answers;
}

}  // namespace

// The text comparison of criteria agrees with python3's folding.
TEST(bMatchesCriteria, ContainmentAgreesWithPython)
{
	const std::vector<bool> expected = python_answers();
	ASSERT_EQ(expected.size(), kContainment.size()) << "python3 did not answer every pair";
	for (size_t i = 0; i < kContainment.size(); i++) {
		const auto& [text, wanted] = kContainment[i];
		// Compare returns 0 for a match, which with the contains flag means that the wanted text
		// was found.
		const bool contained =
			zBabel::Compare(text.c_str(), wanted.c_str(), kBabelContains | kBabelIgnoreCase | kBabelIgnoreDiacritics) == 0;
		EXPECT_EQ(contained, bool(expected[i])) << "\"" << wanted << "\" in \"" << text << "\"";
	}
}
