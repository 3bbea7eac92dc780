/*
 * Exercises a record as a tree node and as a set of typed variables: adding, removing, sorting,
 * searching and walking children, and setting, renaming, copying and converting variables. Small
 * helpers build named records and turn children or variable IDs into one string, so a single
 * comparison checks both content and order. Records here come from new and pass to a parent
 * through AddChild; once removed they belong to the test, which deletes them or adds them
 * elsewhere. The record subclasses at work keep variables as members or listen to changes. The
 * closing test reads a rectangle from a record.
 */
#include <gtest/gtest.h>

#include <pthread.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "zErrors.h"
#include "zQuonStrings.h"
#include "zRecord.h"
#include "zString.h"
#include "zStringID.h"

namespace {

constexpr zVarID kName = 'name';
constexpr zVarID kValue = 'valu';

// A record named by its 'name' variable.
zRecord* named(const char* name)
{
	// The caller owns the result until a parent takes it with AddChild.
	auto* record = new zRecord;
	record->SetCString(kName, name);
	return record;
}

std::string name_of(const zRecord* record)
{
	// Null and a missing name become text, so a wrong search result shows up as a failed
	// comparison instead of a crash.
	return record != nullptr ? record->AsCString(kName, "?") : "null";
}

std::string child_names(const zRecord& parent)
{
	std::string names;
	for (int32_t i = 0; i < parent.ChildCount(); i++) {
		names += i > 0 ? " " : "";
		names += name_of(parent.Child(uint32_t(i)));
	}
	return names;
}

std::string variable_ids(const zRecord& record)
{
	std::string ids;
	// Goes by slot, so the expected strings in the tests fix the order of the variables and not
	// just their presence. Empty registered variables are not counted and do not appear.
	for (int32_t i = 0; i < record.VariableCount(); i++) {
		// Four characters of the ID and the terminating zero.
		char text[5];
		zString::Set4CCCC(text, record.VariableID(i));
		ids += i > 0 ? " " : "";
		ids += text;
	}
	return ids;
}

TEST(zRecord, AddChildPlacesByIndex)
{
	// With A, B and C in place, index 1 pushes B and C back. Index 3 equals the count and appends;
	// a larger or a negative index does the same instead of failing.
	const struct {
		int32_t index;
		const char* order;
	} cases[] = {
		{0, "X A B C"}, {1, "A X B C"}, {3, "A B C X"}, {1000, "A B C X"},
		{zRecord::kAppend, "A B C X"}, {-1, "A B C X"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.index);
		zRecord parent;
		for (const char* name : {"A", "B", "C"})
			parent.AddChild(named(name));
		zRecord* x = named("X");
		EXPECT_EQ(parent.AddChild(x, c.index), 0);  // in no table: no record ID
		EXPECT_EQ(child_names(parent), c.order);
		EXPECT_EQ(parent.ChildCount(), 4);
		EXPECT_EQ(x->Parent(), &parent);
		EXPECT_EQ(parent.Child(uint32_t(parent.FindIndexOfChild(x))), x);
	}
	zRecord parent;
	EXPECT_EQ(parent.AddChild(nullptr), 0);
	EXPECT_FALSE(parent.HasChildren());
}

TEST(zRecord, RemovedChildrenComeBackDetached)
{
	zRecord parent;
	parent.AddChild(named("A"));
	zRecord* b = named("B");
	b->AddChild(named("B1"));
	parent.AddChild(b);

	EXPECT_EQ(parent.RemoveChild(5), nullptr);
	// Two children have the indexes 0 and 1, so 2 is the first one past the end.
	EXPECT_EQ(parent.RemoveChild(2), nullptr);
	EXPECT_EQ(parent.ChildCount(), 2);

	zRecord* removed = parent.RemoveChild(1);
	ASSERT_EQ(removed, b);
	EXPECT_EQ(removed->Parent(), nullptr);
	EXPECT_EQ(removed->Table(), nullptr);
	EXPECT_EQ(child_names(*removed), "B1");  // the subtree comes along
	EXPECT_EQ(parent.FindIndexOfChild(b), -1);
	// The child is already detached: a second removal yields null and touches nothing.
	EXPECT_EQ(parent.RemoveChildPtr(b), nullptr);
	delete removed;

	zRecord* a = parent.Child(0);
	EXPECT_EQ(parent.RemoveChildPtr(a), a);
	EXPECT_EQ(parent.ChildCount(), 0);
	// With neither children nor variables the record counts as empty; A's name belonged to A.
	EXPECT_TRUE(parent.IsEmpty());
	delete a;
}

// A child deleted where it stands leaves its parent's list, and the walks
// after it see only the living.
TEST(zRecord, ADeletedChildLeavesItsParent)
{
	zRecord parent;
	for (const char* name : {"A", "B", "C"})
		parent.AddChild(named(name));
	zRecord* b = parent.Child(1);
	b->AddChild(named("B1"));
	delete b->Child(0);
	EXPECT_FALSE(b->HasChildren());
	delete b;
	EXPECT_EQ(child_names(parent), "A C");
	EXPECT_EQ(parent.ChildCount(), 2);
	int32_t visits = 0;
	// The callback counts through its context pointer and returns true each time, since the count
	// is at least 1, so the walk is not cut short. It visits A, C and the parent itself, hence 3.
	parent.DoForEach([](zRecord&, void* count) { return ++*static_cast<int32_t*>(count) > 0; }, &visits, 0);
	EXPECT_EQ(visits, 3);
	delete parent.Child(0);
	// Index 0 again: with A gone, C has moved up from index 1.
	delete parent.Child(0);
	EXPECT_TRUE(parent.IsEmpty());
}

// A record is in one tree at a time: adding one that has a parent, or that
// would close a loop, is refused and changes neither tree.
TEST(zRecord, AddChildRefusesARecordOfATree)
{
	zRecord first;
	zRecord second;
	first.AddChild(named("A"));
	zRecord* b = named("B");
	first.AddChild(b);
	zRecord* b1 = named("B1");
	b->AddChild(b1);
	second.AddChild(named("X"));

	const struct {
		const char* what;
		zRecord* parent;
		zRecord* child;
	} cases[] = {
		{"a child of another parent", &second, b},
		{"a child of the same parent", &first, b},
		{"a grandchild under its grandparent", &first, b1},
		{"the record itself", &second, &second},
		{"a root under its own grandchild", b1, &first},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		// In the last two cases the child has no parent, so a look at its parent alone would let
		// it through; the loop only shows when the new parent and its ancestors are compared with
		// the child. From b1 that path is b1, b, first.
		EXPECT_EQ(c.parent->AddChild(c.child), zerr_bad_state);
		EXPECT_EQ(child_names(first), "A B");
		EXPECT_EQ(child_names(*b), "B1");
		EXPECT_EQ(child_names(second), "X");
		EXPECT_EQ(b->Parent(), &first);
		EXPECT_EQ(b1->Parent(), b);
		EXPECT_EQ(first.Parent(), nullptr);
		EXPECT_EQ(second.Parent(), nullptr);
	}
	// Taken out first, it may go anywhere.
	ASSERT_EQ(first.RemoveChildPtr(b), b);
	// The result is 0, not an ID, because no table is involved; what matters is that the removal
	// made the record free to be added.
	EXPECT_EQ(second.AddChild(b), 0);
	EXPECT_EQ(child_names(second), "X B");
}

TEST(zRecord, VariablesKeepOneSlotPerIDAndTheLastFillsAHole)
{
	zRecord record;
	record.SetInt32('aaaa', 1);
	record.SetInt32('bbbb', 2);
	record.SetInt32('cccc', 3);
	record.SetInt32('bbbb', 4);  // found, not appended
	EXPECT_EQ(variable_ids(record), "aaaa bbbb cccc");
	// The last variable, cccc, moves into the freed first slot, which turns aaaa bbbb cccc into
	// cccc bbbb. Slot numbers are therefore not stable across a removal.
	record.RemoveID('aaaa');
	EXPECT_EQ(variable_ids(record), "cccc bbbb");
	record.RemoveID('zzzz');
	EXPECT_EQ(record.VariableCount(), 2);
	// A slot past the end or below zero reads as ID 0 or type none rather than failing.
	EXPECT_EQ(record.VariableID(2), 0u);
	EXPECT_EQ(record.VariableType(-1), zVariable::kTypeNone);
	EXPECT_EQ(record.VariableTypeByID('bbbb'), zVariable::kTypeInt32);

	// Renames the variable and keeps its value: the 3 set as cccc is now found as dddd, and a
	// second move from cccc finds nothing.
	zVariable* moved = record.MoveVariable('cccc', 'dddd');
	EXPECT_EQ(moved, record.Find('dddd'));
	EXPECT_NE(moved, nullptr);
	EXPECT_EQ(record.MoveVariable('cccc', 'eeee'), nullptr);
	record.VariableConvert('dddd', zVariable::kTypeText);
	EXPECT_STREQ(record.AsCString('dddd', nullptr), "3");
}


// Variables live in blocks the record owns: one found stays where it is
// while others are added, reserved or removed, and the slots of removed
// ones hold the next variables with their texts intact.
TEST(zRecord, VariablesStayPutAsTheirBlocksGrowAndRefill)
{
	zRecord record;
	// Far fewer than the 40 variables that follow, so the record has to add blocks while the
	// pointer to the first variable is held.
	record.ReserveVariables(2);
	record.SetCString('t000', "a text longer than the inline room");
	zVariable* first = record.Find('t000');
	std::vector<zVarID> ids;
	for (int i = 1; i < 40; i++) {
		const zVarID id = 't000' + zVarID(i);
		ids.push_back(id);
		record.SetInt32(id, i);
		// Reserving in the middle of filling must not move the variables already there.
		if (i == 20) {
			EXPECT_TRUE(record.ReserveVariables(8));
		}
	}
	EXPECT_EQ(record.Find('t000'), first);
	EXPECT_STREQ(first->AsCString(nullptr, nullptr), "a text longer than the inline room");
	// ids[i - 1] belongs to the number i. The 20 odd ones are removed and come back as texts of i
	// characters, while the even ones must keep their numbers.
	for (int i = 1; i < 40; i += 2)
		record.RemoveID(ids[size_t(i - 1)]);
	for (int i = 1; i < 40; i += 2)
		record.SetCString(ids[size_t(i - 1)], std::string(size_t(i), 'x').c_str());
	EXPECT_EQ(record.VariableCount(), 40);
	for (int i = 1; i < 40; i++) {
		SCOPED_TRACE(i);
		if (i % 2 == 1) {
			// The lengths run from 1 to 39, so the refilled slots hold short texts as well as long
			// ones.
			EXPECT_EQ(std::strlen(record.AsCString(ids[size_t(i - 1)], "")), size_t(i));
		} else {
			EXPECT_EQ(record.AsInt32(ids[size_t(i - 1)], 0), i);
		}
	}
	record.MakeEmpty();
	EXPECT_EQ(record.VariableCount(), 0);
	record.SetInt32('t000', 7);
	EXPECT_EQ(record.AsInt32('t000', 0), 7);
	// Reserving nothing counts as success.
	EXPECT_TRUE(record.ReserveVariables(0));
}
TEST(zRecord, ReadingByANewNameRegistersIt)
{
	const char* name = "never_registered_before";
	// With true the lookup does not register the name, and 0 means it is unknown. The test depends
	// on nothing in the same process having used this name earlier.
	ASSERT_EQ(zStringID::Default()->IDForString(name, true), 0u);
	zRecord record;
	EXPECT_EQ(record.AsInt32(name, 77), 77);
	const zVarID id = zStringID::Default()->IDForString(name, true);
	// The top byte marks an ID that was handed out automatically, as opposed to a fixed one.
	EXPECT_EQ(id & 0xFF000000, kAutomaticIDBase);

	record.SetCString("another_new_name", "value");
	EXPECT_STREQ(record.AsCString(zStringID::ID("another_new_name"), nullptr), "value");
	EXPECT_STREQ(record.VariableName(0), "another_new_name");
	EXPECT_TRUE(record.ExistsName("another_new_name"));
	record.SetInt32("type", 5);
	EXPECT_EQ(record.AsInt32(kVarType, 0), 5);  // the fixed ID of "type"
}

TEST(zRecord, VariableCompareSortsTheMissingLast)
{
	zRecord with, without, alsoWithout, larger;
	with.SetInt32(kValue, 1);
	larger.SetInt32(kValue, 2);
	EXPECT_EQ(without.VariableCompare(alsoWithout, kValue), 0);
	EXPECT_EQ(with.VariableCompare(without, kValue), -1);
	EXPECT_EQ(without.VariableCompare(with, kValue), 1);
	EXPECT_LT(with.VariableCompare(larger, kValue), 0);
}

zRecord* valued(const char* name, int32_t value)
{
	zRecord* record = named(name);
	record->SetInt32(kValue, value);
	return record;
}

TEST(zRecord, SortByVariableIDOrdersTheChildren)
{
	zRecord parent;
	parent.AddChild(valued("three", 3));
	// Starts in second place, so the sort has to carry the record without a value past the others
	// to the end.
	parent.AddChild(named("none"));
	parent.AddChild(valued("one", 1));
	parent.AddChild(valued("two", 2));
	EXPECT_EQ(parent.SortByVariableID(kValue), 0);
	EXPECT_EQ(child_names(parent), "one two three none");
	// Reordering must leave the parent pointers as they were.
	for (int32_t i = 0; i < parent.ChildCount(); i++)
		EXPECT_EQ(parent.Child(uint32_t(i))->Parent(), &parent);
}

// A child carries its place in its parent's list: after a sort each one
// still comes out by pointer alone, and moved to another parent it joins
// that list only.
TEST(zRecord, SortedChildrenMoveBetweenParents)
{
	zRecord parent;
	for (int32_t value : {4, 1, 3, 2, 5})
		parent.AddChild(valued(std::to_string(value).c_str(), value));
	ASSERT_EQ(parent.SortByVariableID(kValue), 0);
	ASSERT_EQ(child_names(parent), "1 2 3 4 5");

	zRecord other;
	other.AddChild(named("x"));
	zRecord* three = parent.Child(2);
	// Asking the wrong parent yields null and leaves the child where it is, so the removal from
	// its real parent in the next step still works.
	EXPECT_EQ(other.RemoveChildPtr(three), nullptr);
	ASSERT_EQ(parent.RemoveChildPtr(three), three);
	other.AddChild(three, 0);
	// With 3 gone, the first child is 1. The parent keeps 2 4 5, and the other list grows from 3 x
	// to 3 x 1.
	zRecord* one = parent.RemoveChildPtr(parent.Child(0));
	other.AddChild(one);
	EXPECT_EQ(child_names(parent), "2 4 5");
	EXPECT_EQ(child_names(other), "3 x 1");
	EXPECT_EQ(three->Parent(), &other);
	EXPECT_EQ(parent.FindIndexOfChild(three), -1);
	// Index 1 of 2 4 5 is 4. The removal returns the child to the test, which deletes it here.
	delete parent.RemoveChildPtr(parent.Child(1));
	EXPECT_EQ(child_names(parent), "2 5");
}

// State carried from one visit of check_order to the next. The previous record stays null until
// the first child has been seen, so that child is compared with nothing.
struct SortCheck {
	const zRecord* parent;
	const zRecord* previous = nullptr;
	int outOfOrder = 0;
};

bool check_order(zRecord& record, void* context)
{
	auto* check = static_cast<SortCheck*>(context);
	// The walk also visits the parent, which is not part of the sorted list and must not become a
	// neighbour.
	if (&record == check->parent)
		return true;
	const zRecord* previous = check->previous;
	if (previous != nullptr) {
		const int32_t byValue = previous->VariableCompare(record, kValue);
		// A pair is wrong if the earlier value is larger, or if the values are equal and the
		// addresses do not ascend. std::less gives a total order even for pointers to unrelated
		// objects, which the plain < operator does not promise.
		if (byValue > 0 || (byValue == 0 && !std::less<const zRecord*>()(previous, &record)))
			check->outOfOrder++;
	}
	check->previous = &record;
	return true;
}

// Every neighbour pair in order: by value, and equal values by address.
void expect_sorted(zRecord& parent)
{
	SortCheck check{&parent};
	// The parent comes first and is skipped, after which its children follow in list order.
	parent.DoForEach(check_order, &check, zRecord::kVisitParentFirst);
	EXPECT_EQ(check.outOfOrder, 0);
}

TEST(zRecord, SortHandlesTiesMixedTypesAndAnyStartingOrder)
{
	// A fixed seed gives the same values on every run, so a failure can be repeated. The mixed
	// records below draw from the same sequence, so changing the sizes changes their values too.
	std::mt19937 random(7);
	for (int size : {2, 3, 17, 1000}) {
		SCOPED_TRACE(size);
		zRecord parent;
		for (int i = 0; i < size; i++)
			parent.AddChild(valued("", int32_t(random() % 10)));  // many ties
		parent.SortByVariableID(kValue);
		expect_sorted(parent);
		EXPECT_EQ(parent.ChildCount(), size);
	}
	// Values that do not order consistently across types must not upset
	// the sort.
	zRecord mixed;
	for (int i = 0; i < 500; i++) {
		zRecord* child = new zRecord;
		// Text, float and int32 values under one ID, mixed at random.
		switch (random() % 3) {
		case 0:
			child->SetCString(kValue, std::to_string(random() % 50).c_str());
			break;
		case 1:
			child->SetFloat(kValue, float(random() % 50) / 3);
			break;
		default:
			child->SetInt32(kValue, int32_t(random() % 50));
			break;
		}
		mixed.AddChild(child);
	}
	// Only success and the number of children are checked, because no particular order is promised
	// for mixed types.
	EXPECT_EQ(mixed.SortByVariableID(kValue), 0);
	EXPECT_EQ(mixed.ChildCount(), 500);
}

// Sorts 100,000 children, already in order, on a thread with a small
// stack: a sort that recursed once per child would overflow it.
void* sort_sorted_children(void* argument)
{
	auto* parent = static_cast<zRecord*>(argument);
	parent->SortByVariableID(kValue);
	return nullptr;
}

TEST(zRecord, SortsALongSortedListOnASmallStack)
{
	constexpr int kChildren = 100000;
	for (bool reversed : {false, true}) {
		SCOPED_TRACE(reversed ? "reversed" : "sorted");
		zRecord parent;
		for (int i = 0; i < kChildren; i++)
			parent.AddChild(valued("", reversed ? kChildren - i : i));
		pthread_attr_t attributes;
		pthread_attr_init(&attributes);
		// 131072 bytes for 100,000 children is little more than one byte per child, so recursion
		// as deep as the list cannot fit.
		pthread_attr_setstacksize(&attributes, 128 * 1024);
		pthread_t thread;
		ASSERT_EQ(pthread_create(&thread, &attributes, sort_sorted_children, &parent), 0);
		// The parent is shared with the sorting thread and may be read or destroyed only after the
		// join.
		pthread_join(thread, nullptr);
		pthread_attr_destroy(&attributes);
		expect_sorted(parent);
		EXPECT_EQ(parent.ChildCount(), kChildren);
	}
}

TEST(zRecord, CopyReplacesVariablesAndChildren)
{
	zRecord source;
	// Distinct IDs, 11 and 12 here against 21 in the target, show whose ID a record holds after
	// each copy.
	source.set_id(11);
	source.SetInt32('aaaa', 1);
	source.SetCString('bbbb', "a text longer than ten characters");
	zRecord* child = valued("child", 5);
	child->set_id(12);
	child->AddChild(named("grandchild"));
	source.AddChild(child);

	zRecord target;
	target.set_id(21);
	// Three variables against two in the source, so a copy that only overwrote slots would leave
	// one behind.
	target.SetInt32('zzzz', 9);
	target.SetInt32('yyyy', 9);
	target.SetInt32('xxxx', 9);
	target.AddChild(named("old"));

	target.Copy(source, false, false);
	EXPECT_EQ(variable_ids(target), "aaaa bbbb");
	EXPECT_STREQ(target.AsCString('bbbb', nullptr), "a text longer than ten characters");
	EXPECT_EQ(target.ChildCount(), 0);  // its own children go even without withChildren
	EXPECT_EQ(target.RecordID(), 21);

	// The second argument brings the children along and the third the record IDs. The earlier call
	// with both false kept ID 21; this one gives the target 11 and its new child 12.
	target.Copy(source, true, true);
	EXPECT_EQ(target.RecordID(), 11);
	ASSERT_EQ(target.ChildCount(), 1);
	// The child is a new record, not the source's own pointer, so each tree owns its children.
	EXPECT_NE(target.Child(0), child);
	EXPECT_EQ(target.Child(0)->RecordID(), 12);
	EXPECT_EQ(target.Child(0)->AsInt32(kValue, 0), 5);
	EXPECT_EQ(child_names(*target.Child(0)), "grandchild");
	EXPECT_EQ(target.Child(0)->Child(0)->Parent(), target.Child(0));

	const zRecord copy(source);
	EXPECT_EQ(copy.RecordID(), 11);
	EXPECT_EQ(variable_ids(copy), "aaaa bbbb");
	EXPECT_EQ(copy.Child(0)->RecordID(), 12);
	EXPECT_EQ(copy.Parent(), nullptr);
}

TEST(zRecord, CopyFromItsOwnDescendant)
{
	zRecord parent;
	parent.SetInt32('aaaa', 1);
	zRecord* child = valued("child", 2);
	child->AddChild(named("grandchild"));
	parent.AddChild(child);

	// The target drops its old children, and the source is one of them, so its values and the
	// grandchild have to be taken before it is destroyed. The pointer child must not be used after
	// this call.
	parent.Copy(*child, true, false);  // the child goes while it is copied
	EXPECT_EQ(parent.AsInt32(kValue, 0), 2);
	EXPECT_FALSE(parent.ExistsID('aaaa'));
	EXPECT_EQ(child_names(parent), "grandchild");
}

// A record subclass keeping two of its values as members.
class Registered : public zRecord {
public:
	explicit Registered(uint32_t layout = 'regA')
	{
		// The gap is deliberate: a null entry still counts toward the 3 passed below and holds a
		// position in the layout.
		zVariable* members[] = {&fWidth, nullptr, &fHeight};
		fWidth.SetInt32('widt', 0);
		fHeight.SetInt32('heig', 0);
		// Setting the type to none while keeping the ID leaves an empty variable that can still be
		// found as widt.
		fWidth.SetTypeAndVarID(zVariable::kTypeNone, 'widt');
		fHeight.SetTypeAndVarID(zVariable::kTypeNone, 'heig');
		// The layout value tells which records have matching members: between equal ones a copy
		// goes by position, otherwise by ID.
		RegisterVariables(layout, members, 3);
	}
	// Emptied here because the two member variables are destroyed before the zRecord destructor
	// runs; at this point they still exist.
	~Registered() override { MakeEmpty(); }

	zVariable fWidth;
	zVariable fHeight;
};

TEST(zRecord, RegisteredVariablesStayWithTheirRecord)
{
	Registered record;
	EXPECT_TRUE(record.fWidth.IsRegistered());
	// Registered variables without a value are not counted, yet their presence alone keeps the
	// record from being empty.
	EXPECT_EQ(record.VariableCount(), 0);
	EXPECT_FALSE(record.IsEmpty());

	record.SetInt32('widt', 640);
	record.SetInt32('othr', 1);
	EXPECT_EQ(record.fWidth.AsInt32(0), 640);  // set in place
	EXPECT_EQ(record.VariableCount(), 2);
	EXPECT_EQ(variable_ids(record), "widt othr");

	// Removing a registered variable only clears it. The member stays in the record and can be
	// found by its ID, now with type none.
	record.RemoveID('widt');
	EXPECT_EQ(record.Find('widt'), &record.fWidth);
	EXPECT_EQ(record.fWidth.Type(), zVariable::kTypeNone);
	record.SetInt32('heig', 480);

	// Clears the registered members in place and drops the variables, like othr, that are not
	// members.
	record.MakeEmpty();
	EXPECT_EQ(record.VariableCount(), 0);
	EXPECT_EQ(record.Find('heig'), &record.fHeight);
	EXPECT_TRUE(record.fHeight.IsRegistered());
	EXPECT_FALSE(record.ExistsID('othr'));
}

TEST(zRecord, CopiesBetweenLayouts)
{
	Registered source;
	source.SetInt32('heig', 480);
	source.SetCString('titl', "title");

	zRecord plain;
	plain.SetInt32('old ', 1);
	plain.Copy(source, true, false);
	EXPECT_EQ(variable_ids(plain), "heig titl");  // the empty registered one is not copied
	EXPECT_FALSE(plain.Find('heig')->IsRegistered());

	Registered other('regB');
	other.SetInt32('widt', 5);
	other.SetInt32('old ', 1);
	// The source has no registered members, so its variables are matched by ID: heig lands in the
	// member fHeight, while widt and old, which the source lacks, are cleared and dropped.
	other.Copy(plain, false, false);
	EXPECT_EQ(other.fHeight.AsInt32(0), 480);
	EXPECT_EQ(other.fWidth.Type(), zVariable::kTypeNone);
	EXPECT_EQ(variable_ids(other), "heig titl");

	Registered same;
	// Beyond the shared layout the records also differ in ordinary variables: xtra has to go and
	// titl has to come.
	same.SetCString('xtra', "goes");
	same.Copy(source, false, false);  // same layout: by position
	EXPECT_EQ(same.fHeight.AsInt32(0), 480);
	EXPECT_TRUE(same.fHeight.IsRegistered());
	EXPECT_EQ(variable_ids(same), "heig titl");

	const zRecord copy(source);
	EXPECT_EQ(copy.AsInt32('heig', 0), 480);
}

// A copy by position onto a record that already holds something close to
// the source (the same bits under another ID or type, another value, a
// text) leaves exactly the source's variable, its text form included.
TEST(zRecord, CopyByPositionTakesEveryDifference)
{
	struct Case {
		const char* name;
		// Puts the target into a state close to the source, whose only value is widt = 7. The
		// other ID case holds the same 7 under othr, so comparing values alone would take it for
		// equal.
		void (*setTarget)(zRecord&);
	};
	const Case kCases[] = {
		{"same", [](zRecord& r) { r.SetInt32('widt', 7); }},
		{"other value", [](zRecord& r) { r.SetInt32('widt', 8); }},
		{"other type", [](zRecord& r) { r.SetUInt32('widt', 7); }},
		{"other ID", [](zRecord& r) { r.SetInt32('widt', 7); r.MoveVariable('widt', 'othr'); }},
		{"text", [](zRecord& r) { r.SetCString('widt', "7"); }},
		{"none", [](zRecord& r) { r.RemoveID('widt'); }},
		{"neighbour", [](zRecord& r) { r.SetInt32('heig', 7); }},
	};
	Registered source;
	source.SetInt32('widt', 7);
	for (const Case& c : kCases) {
		SCOPED_TRACE(c.name);
		Registered target;
		target.SetInt32('widt', 1);
		c.setTarget(target);
		target.AsCString('othr', nullptr);  // cached text forms of the old values
		target.AsCString('widt', nullptr);
		target.AsCString('heig', nullptr);
		target.Copy(source, false, false);
		EXPECT_EQ(target.fWidth.VarID(), zVarID('widt'));
		EXPECT_EQ(target.fWidth.Type(), zVariable::kTypeInt32);
		EXPECT_TRUE(target.fWidth.IsRegistered());
		// A text form left over from before the copy would show here: in the other value case it
		// would read 8 instead of 7.
		EXPECT_STREQ(target.AsCString('widt', nullptr), "7");
		EXPECT_EQ(target.fHeight.VarID(), zVarID('heig'));
		EXPECT_EQ(target.fHeight.Type(), zVariable::kTypeNone);
		EXPECT_EQ(variable_ids(target), "widt");
	}
}

TEST(zRecord, FindChildByStrVariableWalksByDepth)
{
	zRecord root;
	root.SetCString(kName, "root");
	zRecord* a = named("abcd");
	a->AddChild(named("xbcx"));
	root.AddChild(a);
	root.AddChild(named("other"));

	// The third argument decides whether the root itself may match, the fourth how many levels
	// below it are searched; 0 looks at no children.
	EXPECT_EQ(root.FindChildByStrVariable(kName, "root", false, 0, zRecord::kMatchEqual), nullptr);
	EXPECT_EQ(root.FindChildByStrVariable(kName, "root", true, 0, zRecord::kMatchEqual), &root);
	// Both abcd and its child xbcx contain bc; the parent is met first and wins.
	EXPECT_EQ(root.FindChildByStrVariable(kName, "bc", false, 5, zRecord::kMatchContains), a);
	EXPECT_EQ(root.FindChildByStrVariable(kName, "xbcx", false, 1, zRecord::kMatchSame), nullptr);
	EXPECT_EQ(name_of(root.FindChildByStrVariable(kName, "xbcx", false, 2, zRecord::kMatchSame)), "xbcx");
	// An unknown match method matches nothing, even where the text is equal.
	EXPECT_EQ(root.FindChildByStrVariable(kName, "abcd", false, 5, zRecord::z_match_method(9)), nullptr);
	// A missing variable is no match for the empty text either.
	EXPECT_EQ(root.FindChildByStrVariable('none', "", true, 5, zRecord::kMatchContains), nullptr);

	zList<zRecord*> found;
	EXPECT_EQ(root.FindChildByStrVariable(found, kName, "o", true, 9, zRecord::kMatchContains), 1);
	EXPECT_EQ(name_of(found.ItemAt(0)), "other");  // the root itself must equal exactly
	found.RemoveAll();
	EXPECT_EQ(root.FindChildByStrVariable(found, kName, "bc", true, 9, zRecord::kMatchContains), 2);
	// The list form collects matches in walking order, the parent before its child.
	EXPECT_EQ(name_of(found.ItemAt(0)) + " " + name_of(found.ItemAt(1)), "abcd xbcx");

	a->SetInt32(kValue, 7);
	EXPECT_EQ(root.FindChildByInt32Variable(kValue, 7, false, 1), a);
	EXPECT_EQ(root.FindChildByInt32Variable(kValue, 0, false, 1), root.Child(1));  // missing reads 0
	EXPECT_EQ(root.FindChildByInt32Variable(kValue, 7, false, 0), nullptr);
}

bool note_visit(zRecord& record, void* context)
{
	auto* visits = static_cast<std::string*>(context);
	*visits += name_of(&record);
	return record.AsInt32(kValue, 0) == 0;  // a record with a value stops the walk
}

TEST(zRecord, DoForEachVisitsParentsFirstOrLast)
{
	zRecord root;
	root.SetCString(kName, "R");
	zRecord* a = named("A");
	a->AddChild(named("C"));
	root.AddChild(a);
	zRecord* b = named("B");
	root.AddChild(b);

	std::string visits;
	// The tree is R with A and B, and C under A. Parents first gives R A C B; with flag 0 a parent
	// follows its children, giving C A B R.
	EXPECT_TRUE(root.DoForEach(note_visit, &visits, zRecord::kVisitParentFirst));
	EXPECT_EQ(visits, "RACB");
	visits.clear();
	EXPECT_TRUE(root.DoForEach(note_visit, &visits, 0));
	EXPECT_EQ(visits, "CABR");

	a->SetInt32(kValue, 1);
	visits.clear();
	// A now holds a value, so its visit ends the walk and DoForEach returns false. Parents first,
	// that is after R and A; parents last, C has already been seen when A stops it, and B and R
	// are never reached.
	EXPECT_FALSE(root.DoForEach(note_visit, &visits, zRecord::kVisitParentFirst));
	EXPECT_EQ(visits, "RA");
	visits.clear();
	EXPECT_FALSE(root.DoForEach(note_visit, &visits, 0));
	EXPECT_EQ(visits, "CA");
}

TEST(zRecord, VariablePutReplacesAndAppends)
{
	zRecord source;
	source.SetInt32('aaaa', 1);
	source.SetInt32('bbbb', 2);
	zRecord target;
	target.SetInt32('bbbb', 20);
	target.SetInt32('cccc', 30);
	EXPECT_EQ(target.VariablePut(source), 0);
	// An ID that exists is taken out and appended again. Putting aaaa gives bbbb cccc aaaa;
	// putting bbbb lets aaaa fill its slot and adds it at the end, giving aaaa cccc bbbb.
	EXPECT_EQ(variable_ids(target), "aaaa cccc bbbb");
	EXPECT_EQ(target.AsInt32('bbbb', 0), 2);

	EXPECT_EQ(target.VariablePutOne(source, 'zzzz'), -1);
	// The argument lies in the very slot that is vacated, so its value has to survive the removal.
	// From aaaa cccc bbbb, bbbb fills the first slot and aaaa goes to the end.
	EXPECT_EQ(target.VariablePutOne(*target.Find('aaaa')), 0);  // its own variable
	EXPECT_EQ(variable_ids(target), "bbbb cccc aaaa");

	zVariable out;
	EXPECT_EQ(target.VariableGet(out, 'cccc'), 0);
	EXPECT_EQ(out.AsInt32(0), 30);
	EXPECT_EQ(target.VariableGet(out, 'zzzz'), -1);
	const zVarID ids[] = {'aaaa', 'zzzz'};
	const zVariable* found[2];
	const zVariable missing;
	EXPECT_EQ(target.VariableGetList(ids, found, 2, &missing), 0);
	EXPECT_EQ(found[0], target.Find('aaaa'));
	EXPECT_EQ(found[1], &missing);
}

// Counts the halves of every change it hears.
class Listening : public zRecord {
public:
	int fBefore = 0;
	int fAfterChanged = 0;
	int fAfterUnchanged = 0;

protected:
	void variable_changing(zVarID, bool before, bool changed) override
	{
		// The changed flag is looked at only in the second half, when the outcome is known.
		if (before)
			fBefore++;
		else if (changed)
			fAfterChanged++;
		else
			fAfterUnchanged++;
	}
};

TEST(zRecord, SettersTellTheRecordBeforeAndAfter)
{
	Listening record;
	EXPECT_TRUE(record.SetInt32('aaaa', 5));
	EXPECT_FALSE(record.SetInt32('aaaa', 5, kNotifyAlways));
	// The notify mode does not silence the hook: this change is heard although no observer would
	// be told.
	EXPECT_TRUE(record.SetInt32('aaaa', 6, kNotifyNever));
	EXPECT_EQ(record.fBefore, 3);
	EXPECT_EQ(record.fAfterChanged, 2);
	EXPECT_EQ(record.fAfterUnchanged, 1);

	EXPECT_FALSE(record.TouchVariable('bbbb', false));
	EXPECT_FALSE(record.ExistsID('bbbb'));
	EXPECT_TRUE(record.TouchVariable('bbbb', true));
	EXPECT_EQ(record.VariableTypeByID('bbbb'), zVariable::kTypeInt32);
	record.TouchVariable('aaaa', false);
	// Touching bbbb without creating it never reaches the hook. Creating it and touching aaaa add
	// two calls to the earlier three.
	EXPECT_EQ(record.fBefore, 5);
	EXPECT_EQ(record.AsInt32('aaaa', 0), 6);
}

TEST(zRecord, TagAndNamedSetters)
{
	zRecord tagged("layer");
	EXPECT_STREQ(tagged.AsCString(kVarXMLTag, nullptr), "layer");
	// The tag is held as an ordinary variable, so removing it leaves nothing in the record.
	tagged.RemoveXMLTag();
	EXPECT_TRUE(tagged.IsEmpty());

	zRecord record;
	EXPECT_TRUE(record.SetAuto("where", "1,2"));
	EXPECT_EQ(record.AsPoint("where", zPoint()), zPoint(1, 2));
	EXPECT_TRUE(record.Set4CCCC("code", 'abcd'));
	EXPECT_EQ(record.As4CCCC("code", 0), uint32_t('abcd'));
	record.RemoveVariable("code");
	EXPECT_FALSE(record.ExistsName("code"));
}

TEST(zRect, ReadsItsEdgesFromARecord)
{
	const struct {
		const char* label;
		std::vector<std::pair<const char*, int32_t>> values;
		zRect expected;
	} cases[] = {
		{"nothing", {}, zRect(1, 2, 3, 4)},
		{"edges", {{"left", 10}, {"top", 20}, {"right", 30}, {"bottom", 40}}, zRect(10, 20, 30, 40)},
		{"size", {{"left", 10}, {"top", 20}, {"right", 99}, {"width", 5}, {"height", 6}}, zRect(10, 20, 14, 25)},
		{"size from defaults", {{"width", 100}}, zRect(1, 2, 100, 4)},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.label);
		zRecord record;
		for (const auto& [name, value] : c.values)
			record.SetInt32(name, value);
		// Edges are inclusive, and a width or height overrides right or bottom. Left 10 and width
		// 5 give right 10 + 5 - 1 = 14, whatever right says; top 20 and height 6 give 25. With
		// only a width of 100, the default left of 1 gives 100.
		EXPECT_EQ(zRect(&record, 1, 2, 3, 4), c.expected);
	}
	// A null record yields the four defaults. The cast gives the null pointer its type, so the
	// constructor taking a record is chosen.
	EXPECT_EQ(zRect(static_cast<const zRecord*>(nullptr), 1, 2, 3, 4), zRect(1, 2, 3, 4));
}

}  // namespace
