/*
 * Sets, replaces and clears the media of shot channels through the model, using fake clips that
 * File registers, and reads the outcome back from channels, media items, geometry and the renderer
 * cache. The usual path is a new shot, channel A of one of its layers, then SetChannelSource with
 * placement flags, after which the media items name the clip's sources rather than the clip
 * itself. The later tests start from channels filled this way and check the calls that walk whole
 * shots: priming, collecting and reassigning. Records read straight from the theater are read
 * under its read lock, and values are copied out before the lock goes.
 */
#include "bShotModelFixture.h"

#include "roObjectAccessor.h"
#include "roRenderer.h"
#include "roRendererCache.h"
#include "zXML.h"

namespace {

using bShotModelSourcesTest = bShotModelFixture;

// The last two values are the picture's width and height. The two video formats differ only in
// width, so a difference in fit between them comes from the size alone.
constexpr bFakeStream kVideo640{ 'vido', '2vuy', false, false, 0, 640, 480 };
constexpr bFakeStream kVideo720{ 'vido', '2vuy', false, false, 0, 720, 480 };
constexpr bFakeStream kShotModelSourcesAudio{ 'audo', 0 };

// Channel A of a new shot's normal layer.
int32_t channel_of_new_shot(bShotModel* model, bChannelAccessor* channel)
{
	bShotAccessor shot;
	bLayerAccessor layer;
	// A failure in either step becomes -1, while the result of FindChannelA is passed through as
	// it is. Callers therefore have to compare with 0 before they use the channel.
	if (model->NewShot(&shot, false) != 0 || shot.FindNormalLayer(&layer, true) != 0)
		return -1;
	return layer.FindChannelA(channel, true);
}

TEST_F(bShotModelSourcesTest, ChannelWithoutNumberOrSourcesKeepsItsSource)
{
	const int32_t clip = File("clip.mov", { kVideo640 });
	bChannelAccessor channel;
	ASSERT_EQ(channel_of_new_shot(fModel.get(), &channel), 0);
	ASSERT_EQ(fModel->SetChannelSource(clip, &channel, 6), 0);
	ASSERT_EQ(channel.SourceAsset(), clip);
	channel.SetUniqueID("clip-unique");

	// The cut transition is a real asset with no sources. It is refused before the channel is
	// touched, so the clip set above has to survive.
	const int32_t cut = fModel->CutTransitionId();
	ASSERT_EQ(fManager->SourceCount(cut), 0);
	EXPECT_EQ(fModel->SetChannelSource(cut, &channel, 6), -1);
	EXPECT_EQ(channel.SourceAsset(), clip);

	// Asset 0 also returns -1, but unlike the refusal above it does clear the channel: source
	// asset and unique ID go, while the first media item stays in place with source 0. The return
	// value alone does not tell whether the channel changed.
	EXPECT_EQ(fModel->SetChannelSource(0, &channel, 6), -1);
	EXPECT_EQ(channel.SourceAsset(), 0);
	EXPECT_STREQ(channel.GetUniqueID(), "");
	bMediaAccessor item;
	ASSERT_EQ(channel.MediaItemAt(&item, 0), 0);
	EXPECT_EQ(item.GetSourceID(), 0);

	bChannelAccessor loose;
	ASSERT_EQ(channel_of_new_shot(fModel.get(), &loose), 0);
	// Without its channel ID field a channel is refused even for a good clip, and nothing is
	// assigned.
	loose.RemoveField(kRoFieldChannelID);
	EXPECT_EQ(fModel->SetChannelSource(clip, &loose, 6), -1);
	EXPECT_EQ(loose.SourceAsset(), 0);
}

TEST_F(bShotModelSourcesTest, PlacementFlagsChooseTheStreamsThatGetItems)
{
	const int32_t clip = File("both.mov", { kVideo640, kShotModelSourcesAudio });
	// SourceAt follows the order of the streams given to File, so index 0 is the picture and index
	// 1 the sound.
	const int32_t videoSource = fManager->SourceAt(clip, 0);
	const int32_t audioSource = fManager->SourceAt(clip, 1);
	// Flag 2 places the sound and flag 4 the picture. 6 is both bits together, and then the items
	// follow the clip's stream order.
	const struct {
		int32_t flags;
		std::vector<int32_t> sources;  // of the items, in order
		std::vector<uint32_t> types;
	} kCases[] = {
		{ 2, { audioSource }, { 'audo' } },
		{ 4, { videoSource }, { 'vido' } },
		{ 6, { videoSource, audioSource }, { 'vido', 'audo' } },
	};
	for (const auto& c : kCases) {
		bChannelAccessor channel;
		ASSERT_EQ(channel_of_new_shot(fModel.get(), &channel), 0);
		ASSERT_EQ(fModel->SetChannelSource(clip, &channel, c.flags), 0) << c.flags;
		EXPECT_EQ(channel.SourceAsset(), clip);
		std::vector<int32_t> sources;
		std::vector<uint32_t> types;
		bMediaAccessor item;
		// MediaItemAt fails past the last item, which ends the loop. The vectors thus hold exactly
		// the items made, and a surplus one shows up as a mismatch below.
		for (int32_t i = 0; channel.MediaItemAt(&item, i) == 0; i++) {
			sources.push_back(item.GetSourceID());
			types.push_back(static_cast<uint32_t>(item.GetMediaType()));
			EXPECT_EQ(item.GetChannelID(), 1);
		}
		EXPECT_EQ(sources, c.sources) << c.flags;
		EXPECT_EQ(types, c.types) << c.flags;
		// The aspect ratio field goes with the picture bit: it is unset for flags 2 and set for 4
		// and 6.
		EXPECT_EQ(channel.GetInt32(kRoFieldRoRespectAspectRatio, 0) != 0, (c.flags & 4) != 0) << c.flags;
	}
}

TEST_F(bShotModelSourcesTest, SquarePixelSizeReplacesTheFormatInTheFit)
{
	const int32_t square = File("square.mov", { kVideo640 });
	const int32_t wide = File("wide.mov", { kVideo720 });
	const int32_t corrected = File("corrected.mov", { kVideo720 });
	zRecord size;
	// The stored format of this clip stays 720 by 480, but these two fields give it a square pixel
	// size of 640 by 480, which the fit has to use instead.
	size.SetInt32('sqPw', 640);
	size.SetInt32('sqPh', 480);
	ASSERT_EQ(fManager->UpdateAsset(corrected, size), 0);

	// Assigns the asset to a fresh channel and returns the resulting scale together with the media
	// size, so that one comparison covers both.
	auto scale_of = [this](int32_t asset) {
		bChannelAccessor channel;
		EXPECT_EQ(channel_of_new_shot(fModel.get(), &channel), 0);
		EXPECT_EQ(fModel->SetChannelSource(asset, &channel, 6), 0);
		int32_t width = 0;
		int32_t height = 0;
		EXPECT_TRUE(fModel->ChannelMediaSize(&channel, &width, &height));
		fTheater->LockRead();
		// The scale is taken by value inside the lock, because the record pointer must not be used
		// after UnlockRead.
		const zFloatPoint scale = fTheater->GetRecord(channel.GetRecordID())->AsFloatPoint('soSc', zFloatPoint{ 0, 0 });
		fTheater->UnlockRead();
		return std::make_tuple(scale.x, scale.y, width, height);
	};
	const auto squareFit = scale_of(square);
	EXPECT_EQ(std::get<2>(squareFit), 640);
	// Equality of the whole tuple means that the corrected clip also reports 640 by 480, not just
	// the same scale.
	EXPECT_EQ(squareFit, scale_of(corrected));
	EXPECT_NE(squareFit, scale_of(wide));
}

TEST_F(bShotModelSourcesTest, PrimingReachesChannelsAfterAnEmptyLayer)
{
	const int32_t first = File("first.mov", { kVideo640 });
	const int32_t last = File("last.mov", { kVideo640, kShotModelSourcesAudio });
	bShotAccessor shot;
	// A negative kind asks the fixture for that layer without channels. The empty layer sits
	// between two filled ones, so a walk that stopped there would miss the last clip.
	Shot({ kLayerOverlay, -kLayerNormal, kLayerUnderlay }, &shot);
	bLayerAccessor layer;
	bChannelAccessor channel;
	ASSERT_EQ(shot.FindOverlayLayer(&layer, false), 0);
	ASSERT_EQ(layer.FindChannelA(&channel, false), 0);
	ASSERT_EQ(fModel->SetChannelSource(first, &channel, 6), 0);
	ASSERT_EQ(shot.FindUnderlayLayer(&layer, false), 0);
	ASSERT_EQ(layer.FindChannelA(&channel, false), 0);
	ASSERT_EQ(fModel->SetChannelSource(last, &channel, 6), 0);

	// Emptying the cache first makes sure that the renderers found below were put there by
	// PrimeShot.
	fModel->RendererCache()->Clear();
	ASSERT_EQ(fModel->RendererCache()->Count(), 0);
	fModel->PrimeShot(&shot);
	for (int32_t source : { fManager->SourceAt(first, 0), fManager->SourceAt(last, 0), fManager->SourceAt(last, 1) }) {
		roRenderer* renderer = nullptr;
		EXPECT_TRUE(fModel->RendererCache()->Find(source, &renderer)) << source;
	}
	// One source from the first clip and two from the last make 3, so nothing else was primed.
	EXPECT_EQ(fModel->RendererCache()->Count(), 3);
}

TEST_F(bShotModelSourcesTest, ReassignAndCollectWalkEveryShot)
{
	const int32_t oldClip = File("old.mov", { kVideo640 });
	const int32_t newClip = File("new.mov", { kVideo720 });
	bShotAccessor shot;
	Shot({ -kLayerOverlay, kLayerNormal }, &shot);
	// 77 is an arbitrary value that differs from both clips. It shows up again in the lists that
	// ReassignAssets fills, which identify a shot by its source asset and not by its record ID.
	shot.SetSourceAsset(77);
	bLayerAccessor layer;
	bChannelAccessor channel;
	ASSERT_EQ(shot.FindNormalLayer(&layer, false), 0);
	ASSERT_EQ(layer.FindChannelA(&channel, false), 0);
	ASSERT_EQ(fModel->SetChannelSource(oldClip, &channel, 6), 0);
	// This shot uses neither clip and must stay out of both result lists.
	bShotAccessor other;
	Shot({ kLayerNormal }, &other);

	// The walk refits each channel's picture to its media, as the shot
	// editor's reset does: a geometry made for another size is undone.
	auto geometry = [&channel] {
		// Returns a copy of the channel's record, so two states can be compared after the lock is
		// released and the channel has changed.
		zRecord copy;
		if (const zRecord* record = channel.LockRead())
			copy.Copy(*record, false, false);
		channel.UnlockRead();
		return copy;
	};
	const zRecord fitted = geometry();
	roObjectAccessor object;
	ASSERT_EQ(channel.GetObjectAccessor(&object), 0);
	// The crop has to alter the geometry, as the assertion after it confirms. Otherwise the later
	// check for a refit would pass without one.
	object.ApplyCrop(100, 300, fModel->AspectRatio(), nullptr);
	ASSERT_FALSE(zXML::AreRecordsEqualUsingXMLBuffers(geometry(), fitted));

	std::vector<int32_t> using_;
	// Collecting is not a pure query: besides listing record IDs it refits the channels it walks,
	// which undoes the crop.
	fModel->CollectShotsUsingAsset(oldClip, &using_);
	EXPECT_EQ(using_, std::vector<int32_t>{ shot.GetRecordID() });
	EXPECT_TRUE(zXML::AreRecordsEqualUsingXMLBuffers(geometry(), fitted)) << "the channel was not refitted";

	std::vector<int32_t> changed;
	EXPECT_EQ(fModel->ReassignAssets({ { oldClip, newClip } }, &changed), 0);
	EXPECT_EQ(changed, std::vector<int32_t>{ 77 });
	EXPECT_EQ(channel.SourceAsset(), newClip);
	bMediaAccessor item;
	ASSERT_EQ(channel.VideoItemAt(&item, 0), 0);
	EXPECT_EQ(item.GetSourceID(), fManager->SourceAt(newClip, 0));

	// No media (-1) empties the channel, media items included.
	changed.clear();
	EXPECT_EQ(fModel->ReassignAssets({ { newClip, -1 } }, &changed), 0);
	EXPECT_EQ(changed, std::vector<int32_t>{ 77 });
	// The -1 is stored as source asset 0, and the video item remains with source 0 instead of
	// being removed.
	EXPECT_EQ(channel.SourceAsset(), 0);
	ASSERT_EQ(channel.VideoItemAt(&item, 0), 0);
	EXPECT_EQ(item.GetSourceID(), 0);
}

TEST_F(bShotModelSourcesTest, EffectsAttachOnceAndDetach)
{
	const int32_t clip = File("effect.mov", { kVideo640 });
	// AttachAsset, HasAttachedAsset and DetachAsset find the clip by this unique ID, so it has to
	// be set on the asset first.
	zRecord unique;
	unique.SetCString(kKeyUniqueID, "fx-1");
	ASSERT_EQ(fManager->UpdateAsset(clip, unique), 0);
	bChannelAccessor channel;
	ASSERT_EQ(channel_of_new_shot(fModel.get(), &channel), 0);

	// An unknown ID adds no child, and attaching a known one twice still leaves a single child.
	fModel->AttachAsset("no-such-effect", &channel);
	EXPECT_EQ(channel.ChildCount(), 0);
	fModel->AttachAsset("fx-1", &channel);
	fModel->AttachAsset("fx-1", &channel);
	ASSERT_EQ(channel.ChildCount(), 1);
	EXPECT_TRUE(fModel->HasAttachedAsset("fx-1", &channel));
	const int32_t effect = Child(channel.GetRecordID(), 0);
	EXPECT_EQ(Field(effect, kRoFieldEventType), 7);
	EXPECT_EQ(Field(effect, kRoFieldZorder), -10000000);
	// The effect event refers to the clip's first source, not to the asset ID.
	EXPECT_EQ(Field(effect, kRoFieldSourceID), fManager->SourceAt(clip, 0));
	fModel->DetachAsset("fx-1", &channel);
	EXPECT_FALSE(fModel->HasAttachedAsset("fx-1", &channel));
	EXPECT_EQ(channel.ChildCount(), 0);
}

}  // namespace
