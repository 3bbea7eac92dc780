/*
 * Checks that xRef takes, shares, moves and gives up references without leaking or releasing
 * twice. A counted object that flags its deletion shows when the last reference goes, and its
 * count is read after each step.
 */
#include "xRef.h"

#include <gtest/gtest.h>

#include <utility>

#include "zRefCount.h"

namespace {

// Tells through *deleted when its last reference goes.
class Counted : public zRefCount {
public:
	explicit Counted(bool* deleted) : fDeleted(deleted) {}
	~Counted() override { *fDeleted = true; }

private:
	bool* fDeleted;
};

int32_t ref_count_of(Counted* object)
{
	object->AddRef();
	return object->Release();
}

void hand_out(Counted* source, Counted** out)
{
	source->AddRef();
	*out = source;
}

}  // namespace

TEST(xRef, ReleasesTheAdoptedReferenceOnEveryPath)
{
	bool deleted = false;
	{
		xRef<Counted> hold(new Counted(&deleted));
		EXPECT_EQ(ref_count_of(hold.Get()), 1);
		xRef<Counted> copy = hold;
		EXPECT_EQ(ref_count_of(hold.Get()), 2);
		// The move takes over the reference of copy, so the count stays at 2 and copy is left
		// empty.
		xRef<Counted> moved = std::move(copy);
		EXPECT_FALSE(copy);
		EXPECT_EQ(ref_count_of(hold.Get()), 2);
		hold = moved;
		EXPECT_EQ(ref_count_of(hold.Get()), 2);
		// hold drops its own reference and takes that of moved: 2 becomes 1.
		hold = std::move(moved);
		EXPECT_EQ(ref_count_of(hold.Get()), 1);
	}
	EXPECT_TRUE(deleted);
}

TEST(xRef, RetainDetachResetAndOut)
{
	bool deleted = false;
	Counted* object = new Counted(&deleted);
	{
		xRef<Counted> retained = xRef<Counted>::Retain(object);
		EXPECT_EQ(ref_count_of(object), 2);
		Counted* detached = retained.Detach();
		EXPECT_FALSE(retained);
		EXPECT_EQ(ref_count_of(object), 2);
		detached->Release();

		xRef<Counted> slot = xRef<Counted>::Retain(object);
		// Out drops the slot's reference, 2 to 1, and hand_out adds a new one, back to 2.
		hand_out(object, slot.Out());  // the old reference goes first
		EXPECT_EQ(ref_count_of(object), 2);
		slot.Reset();
		EXPECT_EQ(ref_count_of(object), 1);
		EXPECT_EQ(xRef<Counted>::Retain(nullptr).Get(), nullptr);
	}
	EXPECT_FALSE(deleted);
	object->Release();
	EXPECT_TRUE(deleted);
}
