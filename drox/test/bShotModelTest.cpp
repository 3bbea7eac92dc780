/*
 * Pins down the structure that the shot model keeps in a theater: six layer roots under the main
 * scene, shots made of layers, and layers made of channels. Roots are looked up by kind, from 1 to
 * 6, while a layer's own kind is worked out from its z-order. The tests build shots through the
 * model, edit theater records directly under the write lock where a state is needed that no take
 * has produced, and then read it back through accessors. Lookups that find nothing return -1 or 0
 * according to the call, and those results are checked beside the successful ones.
 */
#include "bShotModelFixture.h"

#include "roObjectAccessor.h"
#include "roRendererCache.h"

namespace {

using bShotModelTest = bShotModelFixture;

TEST_F(bShotModelTest, NewTheaterGetsSixLayerRootsASecondModelOnlyItsStaging)
{
	const int32_t scene = fTheater->GetMainSceneID();
	ASSERT_EQ(Children(scene), 6);
	// The two arrays run in parallel by child position under the scene. That order is not the
	// order of the kinds: normal is kind 2 yet comes first.
	const int32_t kinds[6] = { kLayerNormal, kLayerText, kLayerOverlay, kLayerUnderlay, kLayerAudio, kLayerTop };
	const int32_t codes[6] = { 1, 110, 100, -100, -101, 111 };
	for (int32_t i = 0; i < 6; i++) {
		const int32_t root = Child(scene, i);
		EXPECT_EQ(fModel->LayerRootId(kinds[i]), root) << i;
		EXPECT_EQ(Field(root, kRoFieldZorder), codes[i]) << i;
		EXPECT_EQ(Field(root, kRoFieldEventType), 2) << i;
		// A fresh root is idle, which means one child. That child is empty but already exists, so
		// code that reads child 0 has something to find.
		ASSERT_EQ(Children(root), 1) << i;
		EXPECT_EQ(Children(Child(root, 0)), 0) << i;
		EXPECT_EQ(Field(Child(root, 0), kRoFieldEventType), 2) << i;
	}
	// 0 and 7 lie just outside the valid kinds, and both give 0 instead of a root.
	EXPECT_EQ(fModel->LayerRootId(0), 0);
	EXPECT_EQ(fModel->LayerRootId(7), 0);
	EXPECT_EQ(fModel->TopLayerRoot(), Child(scene, 5));

	const int32_t tableChildren = Children(0);
	// A second model on the same theater reuses the roots, the transitions and the chroma key
	// record. It adds one top-level event, its own staging event, so the two models do not stage
	// into each other.
	bShotModel second(fManager.get(), nullptr, fTheater.get());
	EXPECT_EQ(Children(scene), 6);
	EXPECT_EQ(Children(0), tableChildren + 1);
	EXPECT_NE(second.StagingEventId(), fModel->StagingEventId());
	for (int32_t kind = 1; kind <= 6; kind++)
		EXPECT_EQ(second.LayerRootId(kind), fModel->LayerRootId(kind));
	EXPECT_EQ(second.CutTransitionId(), fModel->CutTransitionId());
	// Two missing transitions would also compare equal above, hence the separate checks against 0.
	EXPECT_NE(fModel->CutTransitionId(), 0);
	EXPECT_NE(fModel->SmoothTransitionId(), 0);
	// ChromaKeyDataRecord hands out a pointer into the theater, so it is compared under the read
	// lock. Equal addresses mean one shared record.
	fTheater->LockRead();
	EXPECT_NE(fModel->ChromaKeyDataRecord(), nullptr);
	EXPECT_EQ(fModel->ChromaKeyDataRecord(), second.ChromaKeyDataRecord());
	fTheater->UnlockRead();
}

TEST_F(bShotModelTest, LayersAreFoundByKindAndAddedWithTheirCodes)
{
	bShotAccessor shot;
	Shot({ kLayerOverlay, kLayerNormal }, &shot);
	ASSERT_EQ(shot.LayerCount(), 2);
	bLayerAccessor layer;
	// With false the call just looks and leaves the shot alone. With true it appends the missing
	// layer, which therefore turns up at index 2 below.
	EXPECT_EQ(shot.FindUnderlayLayer(&layer, false), -1);
	EXPECT_EQ(shot.LayerCount(), 2);
	ASSERT_EQ(shot.FindUnderlayLayer(&layer, true), 0);
	EXPECT_EQ(layer.GetChannelID(), 3);
	EXPECT_EQ(layer.GetZOrder(), 5);
	EXPECT_EQ(layer.GetEventType(), 4);
	EXPECT_EQ(layer.Kind(), kLayerUnderlay);

	bLayerAccessor found;
	ASSERT_EQ(shot.FindNormalLayer(&found, false), 0);
	EXPECT_EQ(found.GetZOrder(), -5);
	ASSERT_EQ(shot.LayerAt(&found, 2), 0);
	EXPECT_EQ(found.GetRecordID(), layer.GetRecordID());
	EXPECT_EQ(shot.LayerAt(&found, 3), -1);

	// The codes of layers inside a shot are not those of the roots: 100 marks the overlay root but
	// is no layer kind here and gives 0, just like the unused 7.
	const struct {
		int32_t code;
		int32_t kind;
	} kCases[] = { { 2, 1 }, { -5, 2 }, { 5, 3 }, { -10, 4 }, { 10, 5 }, { 7, 0 }, { 100, 0 } };
	for (const auto& c : kCases) {
		// The kind follows each new z-order at once, so changing the z-order of a layer also
		// changes which Find call returns it.
		layer.SetZOrder(c.code, false);
		EXPECT_EQ(layer.Kind(), c.kind) << c.code;
	}
}

TEST_F(bShotModelTest, CurrentShotIsChildOneOfThreeElseChildZero)
{
	const int32_t root = fModel->LayerRootId(kLayerNormal);
	const int32_t first = Child(root, 0);
	fTheater->LockWrite();
	// This field holds the record ID of the shot that a root's copy was made from. 41 and 42 are
	// made-up IDs and need no real shots behind them.
	fTheater->SetEventInt32(first, 'besi', 41);
	fTheater->UnlockWrite();
	roEventAccessor current;
	fModel->CurrentShotOfLayer(&current, kLayerNormal);
	EXPECT_EQ(current.GetRecordID(), first);
	EXPECT_EQ(fModel->ShotOnLayer(kLayerNormal), 41);
	EXPECT_EQ(fModel->LayerShowingShot(41), kLayerNormal);
	EXPECT_EQ(fModel->LayerShowingShot(42), 0);

	fTheater->LockWrite();
	int32_t incoming = 0;
	// With these two events the root has three children, the shape of a running transition. The
	// current shot is then child 1, the incoming one, and no longer child 0.
	fTheater->AddEvent(2, root, &incoming, 0, 0, 0);
	fTheater->AddEvent(3, root, nullptr, 0, 0, 0);
	fTheater->SetEventInt32(incoming, 'besi', 42);
	fTheater->UnlockWrite();
	fModel->CurrentShotOfLayer(&current, kLayerNormal);
	EXPECT_EQ(current.GetRecordID(), incoming);
	EXPECT_EQ(fModel->LayerShowingShot(42), kLayerNormal);

	// Kind 7 has no root, and the accessor is left pointing where it was. A caller that reuses one
	// must not take its content for an answer.
	fModel->CurrentShotOfLayer(&current, 7);
	EXPECT_EQ(current.GetRecordID(), incoming);
}

TEST_F(bShotModelTest, ChangeCountsAndSettings)
{
	bShotAccessor shot;
	Shot({}, &shot);
	int32_t value = -1;
	fModel->LockWrite();
	// Both the ID 0 and an ID without a record are refused. The count of a new shot then goes to 1
	// and 2, and the new value comes back through the pointer.
	EXPECT_EQ(fModel->BumpChangeCount(0, &value), -1);
	EXPECT_EQ(fModel->BumpChangeCount(987654, &value), -1);
	EXPECT_EQ(fModel->BumpChangeCount(shot.GetRecordID(), &value), 0);
	EXPECT_EQ(value, 1);
	EXPECT_EQ(fModel->BumpChangeCount(shot.GetRecordID(), &value), 0);
	EXPECT_EQ(value, 2);
	fModel->UnlockWrite();

	EXPECT_FLOAT_EQ(fModel->AspectRatio(), 1.5f);
	// A ratio of 0 is ignored and the previous 1.5 stays in force.
	fModel->SetAspectRatio(0.0f);
	EXPECT_FLOAT_EQ(fModel->AspectRatio(), 1.5f);
	fModel->SetAspectRatio(1.25f);
	EXPECT_FLOAT_EQ(fModel->AspectRatio(), 1.25f);
	EXPECT_STREQ(fModel->CameraUniqueId(), "");
	fModel->SetAnyCamera();
	EXPECT_STREQ(fModel->CameraUniqueId(), "*");
	fModel->SetMicUniqueId("mic-7");
	EXPECT_STREQ(fModel->MicUniqueId(), "mic-7");
}

TEST_F(bShotModelTest, ShotsAreMadeCopiedAndRemoved)
{
	bShotAccessor shot;
	Shot({ kLayerOverlay, kLayerText }, &shot);
	bShotAccessor hidden;
	// A shot made with true exists but is left out of ShotCount, so the count stays at 1.
	ASSERT_EQ(fModel->NewShot(&hidden, true), 0);
	EXPECT_EQ(fModel->ShotCount(), 1);

	bShotAccessor copy;
	ASSERT_EQ(fModel->DuplicateShot(&shot, &copy), 0);
	EXPECT_EQ(fModel->ShotCount(), 2);
	EXPECT_EQ(copy.LayerCount(), 2);
	bLayerAccessor text;
	EXPECT_EQ(copy.FindTextLayer(&text, false), 0);
	bShotAccessor second;
	ASSERT_EQ(fModel->ShotAt(1, &second), 0);
	// The duplicate takes the next place in the shot order, index 1, and index 2 is past the end.
	EXPECT_EQ(second.GetRecordID(), copy.GetRecordID());
	EXPECT_EQ(fModel->ShotAt(2, &second), -1);

	roTheater other(0, 1000000);
	// The destination belongs to another theater, which CopyShot refuses. The other theater is
	// declared first so that it outlives the accessor that points to it.
	roEventAccessor foreign(other.AddShot(), &other, roEventAccessor::kLockPerCall, nullptr);
	EXPECT_EQ(fModel->CopyShot(&shot, &foreign), -1);

	EXPECT_EQ(fModel->RemoveShot(copy.GetRecordID()), 0);
	EXPECT_EQ(fModel->RemoveShot(copy.GetRecordID()), -1);
	EXPECT_EQ(fModel->ShotById(copy.GetRecordID(), &second), -1);
	EXPECT_EQ(fModel->ShotCount(), 1);
}

TEST_F(bShotModelTest, ChannelWalkStepsOverEmptyLayers)
{
	bShotAccessor shot;
	// The negative kinds make one empty layer in the middle and one at the end, so the walk must
	// both step over a gap and stop cleanly after the last channel.
	Shot({ kLayerOverlay, -kLayerNormal, kLayerUnderlay, -kLayerAudio }, &shot);
	bLayerAccessor overlay;
	ASSERT_EQ(shot.FindOverlayLayer(&overlay, false), 0);
	bChannelAccessor channel;
	ASSERT_EQ(overlay.FindChannelB(&channel, true), 0);

	std::vector<std::pair<int32_t, int32_t>> seen;
	bShotChannelIterator walk(&shot);
	for (walk.Start(); walk.fValid; walk.Next())
		seen.emplace_back(walk.fLayer.Kind(), walk.fChannel.GetChannelID());
	// Pairs of layer kind and channel ID: channels A and B of the overlay, then channel A of the
	// underlay.
	const std::vector<std::pair<int32_t, int32_t>> expected = { { 1, 1 }, { 1, 2 }, { 3, 1 } };
	EXPECT_EQ(seen, expected);

	// Now the first layer is empty too, so Start itself has to move on to the underlay. The same
	// iterator can be started again after the shot has changed.
	ASSERT_EQ(overlay.RemoveAllChannels(), 0);
	seen.clear();
	for (walk.Start(); walk.fValid; walk.Next())
		seen.emplace_back(walk.fLayer.Kind(), walk.fChannel.GetChannelID());
	// The extra parentheses keep the preprocessor from splitting the macro argument at the commas
	// of the template.
	EXPECT_EQ(seen, (std::vector<std::pair<int32_t, int32_t>>{ { 3, 1 } }));

	bShotAccessor empty;
	Shot({ -kLayerNormal }, &empty);
	bShotChannelIterator none(&empty);
	none.Start();
	EXPECT_FALSE(none.fValid);
}

}  // namespace
