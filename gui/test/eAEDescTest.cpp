/*
 * Exercises the scripting descriptor, a typed value holding raw bytes, a list or a keyed record,
 * and the manager that resolves object specifiers and dispatches events. The descriptor tests
 * build values, read them back through coercions and check error codes and what a failed call
 * leaves in its outputs. The manager tests install fake accessors and handlers through holder
 * objects that remove them on destruction, and compare the registered counts before and after. A
 * specifier is resolved from its outermost container inwards: the token made for a container is
 * what the next accessor receives.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "eAEDesc.h"
#include "eAEManager.h"
#include "eTestFolder.h"

namespace {

eAEDesc AEDescText(const char* text)
{
	eAEDesc desc;
	desc.CreateString(text, -1);
	return desc;
}

// Stores the two bytes as they lie in memory, to give the coercions a number narrower than four
// bytes.
eAEDesc Short(int16_t value)
{
	eAEDesc desc;
	desc.CreateDesc(eAEDesc::kShort, &value, sizeof value);
	return desc;
}

eAEDesc AEDescCode(uint32_t type, uint32_t code)
{
	eAEDesc desc;
	desc.SetTypeCode(type, code);
	return desc;
}

eAEDesc AEDescLong(int32_t value)
{
	eAEDesc desc;
	desc.SetInt32(value);
	return desc;
}

// Copies by length, so embedded zeros stay and a stray terminator would show up in a comparison.
std::string Bytes(const eAEDesc& desc)
{
	return std::string(desc.Data().begin(), desc.Data().end());
}

}  // namespace

TEST(eAEDescTest, ReadingValues)
{
	// Text must be a number as a whole, apart from blanks around it: " -7 " reads as -7 but "4x"
	// is refused. 2147483648 is one more than an int32_t holds and is refused, not wrapped.
	struct Case {
		const char* what;
		eAEDesc desc;
		int32_t err;
		int32_t value;
	} cases[] = {
		{"text 42", AEDescText("42"), 0, 42},
		{"text with blanks", AEDescText(" -7 "), 0, -7},
		{"2-byte 42", Short(42), 0, 42},
		{"4-byte", AEDescLong(-5), 0, -5},
		{"not a number", AEDescText("4x"), eAEDesc::kErrCoercion, 0},
		{"too big", AEDescText("2147483648"), eAEDesc::kErrCoercion, 0},
		{"a code", AEDescCode(eAEDesc::kTypeCode, 'pnam'), eAEDesc::kErrCoercion, 0},
		{"null", eAEDesc(), eAEDesc::kErrCoercion, 0},
	};
	for (const Case& c : cases) {
		// The rows that fail expect 0, the starting value, so they also check that a failed read
		// writes nothing.
		int32_t value = 0;
		EXPECT_EQ(c.desc.GetInt32(&value), c.err) << c.what;
		EXPECT_EQ(value, c.value) << c.what;
	}

	bool flag = true;
	EXPECT_EQ(AEDescText("false").GetBoolean(&flag), 0);
	EXPECT_FALSE(flag);
	EXPECT_EQ(AEDescText("maybe").GetBoolean(&flag), eAEDesc::kErrCoercion);
	EXPECT_FALSE(flag) << "left untouched on failure";
	uint32_t property = 0;
	// A property code may come typed as an enumeration and still be read.
	EXPECT_EQ(AEDescCode(eAEDesc::kEnumerated, 'pnam').GetProperty(&property), 0);
	EXPECT_EQ(property, uint32_t('pnam'));
	zString text;
	// Numbers turn into decimal text, and a type code into its four characters.
	EXPECT_EQ(Short(-3).GetString(&text), 0);
	EXPECT_STREQ(text.String(), "-3");
	EXPECT_EQ(AEDescCode(eAEDesc::kTypeCode, 'cwin').GetString(&text), 0);
	EXPECT_STREQ(text.String(), "cwin");
	int16_t narrow = 0;
	int32_t size = 0;
	// 70000 is above 32767, the most a two-byte integer holds. Cutting it to two bytes would give
	// 4464, so the coercion has to fail instead.
	EXPECT_EQ(eAEDesc::CoerceRawData(AEDescText("70000"), eAEDesc::kShort, &narrow, 2, &size), eAEDesc::kErrCoercion);
}

TEST(eAEDescTest, RawDataStringsAndOwnership)
{
	eAEDesc fresh;
	EXPECT_TRUE(fresh.IsNull());
	EXPECT_TRUE(fresh.Data().empty());
	EXPECT_EQ(fresh.Depth(), 0);

	eAEDesc abc = AEDescText("abcdef");
	char buffer[8] = {};
	int32_t size = 0;
	// A short buffer gets the first 3 bytes and an error, while size reports the full 6. The
	// zeroed buffer supplies the terminator for the comparison.
	EXPECT_EQ(abc.GetRawData(buffer, 3, &size), eAEDesc::kErrWrongSize);
	EXPECT_EQ(size, 6);
	EXPECT_STREQ(buffer, "abc") << "only as many bytes as asked";
	EXPECT_EQ(abc.GetRawData(buffer, 6, &size), 0);
	// No buffer and length 0 is the way to ask for the size alone. It still returns the wrong-size
	// error, so the caller must read size and not the status.
	EXPECT_EQ(abc.GetRawData(nullptr, 0, &size), eAEDesc::kErrWrongSize);
	EXPECT_EQ(size, 6);
	// The fill makes any copied byte visible in the next check.
	std::memset(buffer, 'x', sizeof buffer);
	EXPECT_EQ(abc.GetRawData(buffer, 8, &size), -1703) << "shorter than asked";
	EXPECT_EQ(buffer[0], 'x') << "nothing copied";
	uint32_t code = 0;
	// A null descriptor has no bytes, so the size comes back as 0 along with the error.
	EXPECT_EQ(fresh.GetRawData(&code, sizeof code, &size), -1703);
	EXPECT_EQ(size, 0);

	EXPECT_EQ(Bytes(AEDescText("hello")), "hello") << "no terminating zero";
	eAEDesc partial;
	partial.CreateString("hello", 2);
	EXPECT_EQ(Bytes(partial), "he");
	EXPECT_EQ(partial.DescriptorType(), eAEDesc::kUTF8);

	eAEDesc copy;
	// The source is disposed before the copy is read, so shared storage would show.
	copy.Copy(abc);
	abc.Dispose();
	EXPECT_EQ(Bytes(copy), "abcdef") << "a copy is deep";
	EXPECT_TRUE(abc.IsNull());
	// Null data is refused when a length is given, and so is a negative length.
	EXPECT_EQ(fresh.CreateDesc('long', nullptr, 4), eAEDesc::kErrParameter);
	EXPECT_EQ(fresh.CreateDesc('long', "x", -1), eAEDesc::kErrParameter);
}

TEST(eAEDescTest, FileReferences)
{
	eTestFolder folder;
	// The blank in the name forces the URL form to carry %20, which has to be decoded to match the
	// path.
	folder.Write("a b.txt", "x");
	const std::string file = folder / "a b.txt";
	struct Case {
		const char* what;
		eAEDesc desc;
		int32_t err;
		std::string path;
	} cases[] = {
		{"a folder", AEDescText("/tmp"), 0, "/tmp"},
		{"a file", AEDescText(file.c_str()), 0, file},
		{"missing", AEDescText("/tmp/surely/not/here"), eAEDesc::kErrNoFile, ""},
		{"relative", AEDescText("tmp"), eAEDesc::kErrNoFile, ""},
		{"volume path", AEDescText("Macintosh HD:tmp"), eAEDesc::kErrNoFile, ""},
		{"a URL", eAEDesc(), 0, file},
		{"a number", AEDescLong(3), eAEDesc::kErrNoFile, ""},
	};
	std::string url = "file://" + folder.Path() + "/a%20b.txt";
	// Row 5 is the URL row, filled in late because its text depends on the folder made at run
	// time. Adding a row above it means changing this index.
	cases[5].desc.CreateDesc(eAEDesc::kFileURL, url.data(), int32_t(url.size()));
	for (const Case& c : cases) {
		zString path;
		EXPECT_EQ(c.desc.GetFSRef(&path), c.err) << c.what;
		EXPECT_EQ(std::string(path.String()), c.path) << c.what;
	}
	eAEDesc bad;
	// The text is 11 characters long and ends inside a percent escape. That is an error of form,
	// reported as a coercion failure and not as a missing file.
	bad.CreateDesc(eAEDesc::kFileURL, "file:///a%2", 11);
	zString path;
	EXPECT_EQ(bad.GetFSRef(&path), eAEDesc::kErrCoercion);
}

TEST(eAEDescTest, ContainersNestAndCopy)
{
	eAEDesc list;
	list.CreateList();
	// Index 0 appends and a higher index replaces. The three calls leave two items, 7 and "two",
	// because the last one overwrites the 1.
	list.PutDesc(0, AEDescLong(1));
	list.PutDesc(0, AEDescText("two"));
	list.PutDesc(1, AEDescLong(7));
	eAEDesc record;
	record.CreateRecord();
	record.PutKeyDesc('kkey', list);
	record.PutKeyDesc('kkey', list);
	EXPECT_EQ(record.Count(), 1) << "a key put twice keeps one item";
	// The record adds one level to that of the list inside it; a null descriptor has depth 0.
	EXPECT_EQ(record.Depth(), 2);
	eAEDesc item;
	// Starts at 1 to show that reading from a list writes 0 as the key, since list items have
	// none.
	uint32_t key = 1;
	ASSERT_EQ(list.GetNthDesc(1, &key, item), 0);
	EXPECT_EQ(key, 0u);
	int32_t value = 0;
	EXPECT_EQ(item.GetInt32(&value), 0);
	EXPECT_EQ(value, 7);
	// The list has two items, so position 3 is past its end.
	EXPECT_EQ(list.GetNthDesc(3, nullptr, item), eAEDesc::kErrNotFound);
	EXPECT_EQ(record.GetKeyDesc('none', item), eAEDesc::kErrNotFound);
	// A plain value is not a list and cannot take items.
	EXPECT_EQ(AEDescLong(1).PutDesc(0, list), -1703);
	eAEDesc coerced;
	EXPECT_EQ(list.Coerce(eAEDesc::kUTF8, coerced), eAEDesc::kErrCoercion);
	EXPECT_TRUE(coerced.IsNull());
}

namespace {

// Each handler gets its own through the refcon pointer, which tells which of two entries with the
// same function ran.
struct Recorded {
	std::vector<std::string> calls;
};

// Windows 1..3 of the application, as 'fWin' tokens holding their index.
int32_t fake_windows(uint32_t, const eAEDesc&, uint32_t containerClass, uint32_t form, const eAEDesc& keyData,
	eAEDesc& token, void*)
{
	// The form is checked before the key data, so a window asked for by name gives -1726 and not a
	// coercion error.
	if (containerClass != eAEDesc::kNull || form != 'indx')
		return -1726;
	int32_t index = 0;
	if (int32_t err = keyData.GetInt32(&index); err != 0)
		return err;
	if (index < 1 || index > 3)
		return -1728;
	token.CreateDesc('fWin', &index, sizeof index);
	return 0;
}

// Item n of a window: a 'fItm' token "window.n".
int32_t fake_items(uint32_t, const eAEDesc& container, uint32_t containerClass, uint32_t, const eAEDesc& keyData,
	eAEDesc& token, void*)
{
	// This check must come before the memcpy below: an 'fWin' token is known to hold the four
	// bytes of a window index, other containers are not.
	if (containerClass != 'fWin')
		return -1728;
	int32_t window = 0, item = 0;
	std::memcpy(&window, container.Data().data(), 4);
	keyData.GetInt32(&item);
	// Item 2 of window 3 becomes "3.2", so a token shows which container it was resolved in.
	const std::string text = std::to_string(window) + "." + std::to_string(item);
	token.CreateDesc('fItm', text.data(), int32_t(text.size()));
	return 0;
}

// Logs how many entries the event holds, then answers under one key. Putting that key again
// replaces the value, so a reused reply stays at one item.
int32_t echo_handler(const eAEDesc& event, eAEDesc& reply, void* refcon)
{
	static_cast<Recorded*>(refcon)->calls.push_back("event with " + std::to_string(event.Count()));
	reply.PutKeyDesc('----', AEDescLong(1));
	return 0;
}

eAEDesc Every(uint32_t desiredClass, const eAEDesc& from)
{
	return eAEDesc::ObjectSpecifier(desiredClass, 'indx', AEDescCode(eAEDesc::kAbsoluteOrdinal, 'all '), from);
}

}  // namespace

TEST(eAEManagerTest, ResolvingThroughTheContainerChain)
{
	// The counts are compared with this starting value and not with 0, as other accessors may be
	// registered already.
	const int32_t before = eAEManager::ObjectAccessorCount();
	{
		eAEAccessor windows, items;
		ASSERT_EQ(windows.Install('cwin', eAEDesc::kNull, &fake_windows, nullptr), 0);
		// The wild card lets items be asked for in a container of any class, so it is fake_items
		// itself that turns down the wrong ones.
		ASSERT_EQ(items.Install('cobj', eAEDesc::kWildCard, &fake_items, nullptr), 0);
		EXPECT_EQ(eAEManager::ObjectAccessorCount(), before + 2);

		// item 2 of every window
		const eAEDesc spec = eAEDesc::ObjectSpecifier('cobj', 'indx', AEDescLong(2), Every('cwin', eAEDesc()));
		eAEDesc token;
		// fake_windows makes one token per call, so three results show that the manager expands
		// 'all ' itself. The item is then resolved in each window, giving one flat list: "1.2",
		// "2.2", "3.2".
		ASSERT_EQ(eAEManager::AEResolve(spec, token), 0);
		ASSERT_TRUE(token.IsList());
		ASSERT_EQ(token.Count(), 3);
		EXPECT_EQ(Bytes(*token.ItemAt(0)), "1.2");
		EXPECT_EQ(Bytes(*token.ItemAt(2)), "3.2");

		const eAEDesc second = eAEDesc::ObjectSpecifier('cwin', 'indx', AEDescLong(2), eAEDesc());
		ASSERT_EQ(eAEManager::AEResolve(second, token), 0);
		EXPECT_EQ(token.DescriptorType(), uint32_t('fWin'));
		// The token still holds window 2 from the call before, so finding it null shows that a
		// failed resolve clears its output.
		EXPECT_EQ(eAEManager::AEResolve(eAEDesc::ObjectSpecifier('cwin', 'indx', AEDescLong(4), eAEDesc()), token), -1728);
		EXPECT_TRUE(token.IsNull());
		// The accessor's own error code is passed on unchanged.
		EXPECT_EQ(eAEManager::AEResolve(eAEDesc::ObjectSpecifier('cwin', 'name', AEDescText("x"), eAEDesc()), token),
			-1726);
		EXPECT_EQ(eAEManager::AEResolve(eAEDesc::ObjectSpecifier('docu', 'indx', AEDescLong(1), eAEDesc()), token),
			-1728)
			<< "no accessor";
		EXPECT_EQ(eAEManager::AEResolve(AEDescLong(1), token), eAEManager::kErrNotAnObjectSpecifier);
		// Starts from a specifier that resolves and spoils only its form with a number.
		eAEDesc broken = second;
		broken.PutKeyDesc(eAEDesc::kKeyForm, AEDescLong(1));
		EXPECT_EQ(eAEManager::AEResolve(broken, token), eAEDesc::kErrCoercion);
		// A class, a form or an ordinal shorter than its four bytes.
		for (const uint32_t key : { eAEDesc::kKeyDesiredClass, eAEDesc::kKeyForm }) {
			// The code is 0 or 2 bytes long, and reading four from it would run past its end, so
			// -1703 has to come back.
			for (const int32_t length : { 0, 2 }) {
				SCOPED_TRACE(std::to_string(length) + " bytes under " + std::to_string(key));
				eAEDesc shortCode = second;
				eAEDesc code;
				ASSERT_EQ(code.CreateDesc(key == eAEDesc::kKeyForm ? eAEDesc::kEnumerated : eAEDesc::kTypeCode,
							  "cw", length), 0);
				shortCode.PutKeyDesc(key, code);
				EXPECT_EQ(eAEManager::AEResolve(shortCode, token), -1703);
			}
		}

		// Specifiers nest at most 32 deep.
		eAEDesc deep = eAEDesc();
		// Builds from the inside out, each pass wrapping the last result as its container, which
		// ends one level above the limit.
		for (int i = 0; i < eAEManager::kMaxDepth + 1; i++)
			deep = eAEDesc::ObjectSpecifier('cobj', 'indx', AEDescLong(1), deep);
		EXPECT_EQ(eAEManager::AEResolve(deep, token), -1728);
	}
	EXPECT_EQ(eAEManager::ObjectAccessorCount(), before) << "destroyed holders remove their accessors";
}

TEST(eAEManagerTest, HandlersAreFoundExactlyThenByWildCardAndRemovedByTheirHolders)
{
	const int32_t before = eAEManager::EventHandlerCount();
	// Declared outside the block below, because the handlers write to them through plain pointers
	// and must be gone first.
	Recorded exact, wild;
	eAEDesc event;
	event.CreateRecord();
	event.PutKeyDesc('----', AEDescLong(5));
	eAEDesc reply;
	{
		eAEEventHandler one, any;
		ASSERT_EQ(one.Install('test', 'one ', &echo_handler, &exact), 0);
		ASSERT_EQ(any.Install('test', eAEDesc::kWildCard, &echo_handler, &wild), 0);
		EXPECT_EQ(eAEManager::Dispatch('test', 'one ', event, reply), 0);
		// No entry is installed for 'two ', so the wild card takes it. 'one ' goes to the exact
		// entry alone, which is why each log ends with a single call.
		EXPECT_EQ(eAEManager::Dispatch('test', 'two ', event, reply), 0);
		EXPECT_EQ(reply.Count(), 1);
		// The wild card covers event ids within the class 'test' and does not reach another class.
		EXPECT_EQ(eAEManager::Dispatch('none', 'one ', event, reply), eAEManager::kErrEventNotHandled);
		// Removal has to match the refcon as well as the function: here the function is right but
		// the refcon belongs to the other entry.
		EXPECT_EQ(eAEManager::RemoveEventHandler('test', 'one ', &echo_handler, &wild),
			eAEManager::kErrHandlerNotFound)
			<< "another owner's entry stays";
	}
	EXPECT_EQ(exact.calls, std::vector<std::string>{"event with 1"});
	EXPECT_EQ(wild.calls, std::vector<std::string>{"event with 1"});
	EXPECT_EQ(eAEManager::EventHandlerCount(), before);
	EXPECT_EQ(eAEManager::Dispatch('test', 'one ', event, reply), eAEManager::kErrEventNotHandled);
}
