/*
 * Checks which asset ids a list holds and in what order: before any fill, after one, while assets
 * are added, changed and removed, after a sort, and up to its release. The tests add assets
 * through the fixture's manager, keep the returned ids, and compare the list read back by index
 * with a vector of those ids. Refill notices wait in the fixture's handler until the test pumps
 * it, so counts of them are read after a Pump. The tests give their lists back with Release before
 * the fixture's TearDown drops the manager.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bAssetList.h"
#include "bAssetManagerFixture.h"
#include "zObserver.h"

namespace {

// Counts the notifications about one list's 'fchg'.
class RefillCounter : public zObserver {
public:
	// Called from Pump on the test's own thread, so the plain counter needs no lock. Notices
	// without new values, or about other keys, pass uncounted.
	void HandleMessage(uint32_t, zRecord*, zRecord* newValues, zRecord*) override
	{
		if (newValues != nullptr && newValues->ExistsID(kKeyFilterChanged))
			refills++;
	}
	int32_t refills = 0;
};

// The same one-key record serves as criteria for a fill and as new values for UpdateAsset and
// AddPrivateAsset.
zRecord media_type_criteria(int32_t mediaType)
{
	zRecord criteria;
	criteria.SetInt32(kKeyMediaType, mediaType);
	return criteria;
}

}  // namespace

class bAssetListTest : public bAssetManagerFixture {
protected:
	// The fixture has no mold for "shot", so what decides the asset's place in a list is the media
	// type set here.
	int32_t AddKind(int32_t mediaType, const char* name)
	{
		zRecord description = Description("shot", nullptr);
		description.SetInt32(kKeyMediaType, mediaType);
		description.SetCString(kKeyName, name);
		return Add(description);
	}

	std::vector<int32_t> Ids(bAssetList* list)
	{
		std::vector<int32_t> ids;
		for (int32_t i = 0; i < list->Count(); i++)
			ids.push_back(list->AssetAt(i));
		// The index one past the end must give 0, which is no asset's id; this is checked on every
		// read of a list.
		EXPECT_EQ(list->AssetAt(list->Count()), 0);
		return ids;
	}
};

TEST_F(bAssetListTest, NeverFilledStandsForEveryAsset)
{
	const int32_t a = AddKind(kMediaShot, "a");
	const int32_t b = AddKind(kMediaBlankShot, "b");
	auto* list = new bAssetList(fManager.get());
	EXPECT_EQ(Ids(list), (std::vector<int32_t>{ a, b }));
	EXPECT_EQ(list->IndexOf(b), 1);
	zRecord criteria;
	EXPECT_EQ(list->GetCriteria(&criteria), 0);
	EXPECT_TRUE(criteria.IsEmpty());

	ASSERT_EQ(list->Fill(zRecord()), 0);
	EXPECT_EQ(Ids(list), (std::vector<int32_t>{ a, b })) << "empty criteria hold every asset";
	EXPECT_EQ(list->Release(), 0);
	// Id 0 names no list that could be filled, yet AssetCount(0) counts the visible assets, here a
	// and b.
	EXPECT_EQ(fManager->FillList(0, zRecord()), -1);
	EXPECT_EQ(fManager->AssetCount(0), 2);
}

TEST_F(bAssetListTest, KeptCurrentWithoutARefill)
{
	const int32_t shot1 = AddKind(kMediaShot, "one");
	AddKind(kMediaBlankShot, "blank");
	bAssetList* list = fManager->NewFilledList(media_type_criteria(kMediaShot));
	ASSERT_NE(list, nullptr);
	RefillCounter counter;
	// The list is told just the observer's id; the handler is what delivers to the counter during
	// Pump.
	fHandler.AddObserver(&counter);
	ASSERT_EQ(list->Observe(counter.ObserverID()), 0);

	const int32_t shot2 = AddKind(kMediaShot, "two");
	EXPECT_EQ(Ids(list), (std::vector<int32_t>{ shot1, shot2 }));

	// Leaving the criteria drops shot1, and meeting them again appends it: the order becomes
	// shot2, shot1 although shot1 was added first. An update that changes nothing about the match
	// must not append it a second time.
	EXPECT_EQ(fManager->UpdateAsset(shot1, media_type_criteria(kMediaTitle)), 0);
	EXPECT_EQ(Ids(list), (std::vector<int32_t>{ shot2 }));
	EXPECT_EQ(list->IndexOf(shot1), -1);
	EXPECT_EQ(fManager->UpdateAsset(shot1, media_type_criteria(kMediaShot)), 0);
	EXPECT_EQ(Ids(list), (std::vector<int32_t>{ shot2, shot1 }));
	EXPECT_EQ(fManager->UpdateAsset(shot1, media_type_criteria(kMediaShot)), 0);
	EXPECT_EQ(Ids(list), (std::vector<int32_t>{ shot2, shot1 })) << "never twice";

	EXPECT_EQ(fManager->RemoveAsset(shot2), 0);
	EXPECT_EQ(Ids(list), (std::vector<int32_t>{ shot1 }));

	int32_t hidden = 0;
	ASSERT_EQ(fManager->AddPrivateAsset(media_type_criteria(kMediaShot), &hidden), 0);
	EXPECT_EQ(fManager->UpdateAsset(hidden, media_type_criteria(kMediaShot)), 0);
	EXPECT_EQ(Ids(list), (std::vector<int32_t>{ shot1 })) << "private assets are in no list";
	// Without this Pump a refill notice could still be queued, and a count of 0 would prove
	// nothing.
	Pump();
	EXPECT_EQ(counter.refills, 0) << "keeping current announces no refill";

	ASSERT_EQ(list->Fill(media_type_criteria(kMediaBlankShot)), 0);
	Pump();
	EXPECT_EQ(counter.refills, 1);
	zRecord criteria;
	ASSERT_EQ(list->GetCriteria(&criteria), 0);
	EXPECT_EQ(criteria.AsInt32(kKeyMediaType, 0), kMediaBlankShot);

	// The counter lives on the stack, so both the list and the handler must forget it before the
	// test returns.
	EXPECT_EQ(list->StopObserving(counter.ObserverID()), 0);
	fHandler.RemoveObserver(counter.ObserverID());
	list->Release();
}

TEST_F(bAssetListTest, SortBreaksTiesById)
{
	const int32_t b1 = AddKind(kMediaShot, "b");
	const int32_t a1 = AddKind(kMediaShot, "a");
	const int32_t c = AddKind(kMediaShot, "c");
	const int32_t a2 = AddKind(kMediaShot, "a");
	const int32_t b2 = AddKind(kMediaShot, "b");
	bAssetList* list = fManager->NewFilledList(zRecord());
	list->Sort(kKeyName);
	EXPECT_EQ(Ids(list), (std::vector<int32_t>{ a1, a2, b1, b2, c }));
	// Every asset has the same media type. A sort that merely kept equal entries in place would
	// leave a1, a2, b1, b2, c; the expected result is the order of adding, so ties are settled by
	// id.
	list->Sort(kKeyMediaType);
	EXPECT_EQ(Ids(list), (std::vector<int32_t>{ b1, a1, c, a2, b2 })) << "all equal: id order";
	EXPECT_EQ(list->IndexOf(c), 2);
	list->Release();
}

TEST_F(bAssetListTest, ReleaseCounts)
{
	auto* list = new bAssetList(fManager.get());
	const int32_t listID = list->ListId();
	EXPECT_EQ(list->Manager(), fManager.get());
	// The constructor's reference is the first, so Retain gives 2, and Release returns what is
	// left: 1, then 0.
	EXPECT_EQ(list->Retain(), 2);
	EXPECT_EQ(list->Release(), 1);
	fManager->LockRead();
	EXPECT_NE(fManager->GetRecord(listID), nullptr);
	fManager->UnlockRead();
	EXPECT_EQ(list->Release(), 0);
	fManager->LockRead();
	EXPECT_EQ(fManager->GetRecord(listID), nullptr) << "the list record goes with the list";
	fManager->UnlockRead();
	EXPECT_EQ(fManager->AssetCount(listID), 0) << "an unknown list stands for every asset";
}

TEST_F(bAssetListTest, LiveSourcesAndAudioFiles)
{
	struct Kind {
		int32_t mediaType;
		int32_t audioTracks;  // -1: none given
		bool live;
		bool audioFile;
	};
	// The live types belong to the live list whatever their track count. The audio list wants a
	// file with at least one audio track: 2 qualifies, 0 and no count do not, nor does a title
	// with 1.
	const Kind kinds[] = {
		{ kMediaLiveVideo, -1, true, false },
		{ kMediaLiveAudio, -1, true, false },
		{ kMediaLiveAudioVideo, 1, true, false },
		{ kMediaFile, 2, false, true },
		{ kMediaFile, 0, false, false },
		{ kMediaFile, -1, false, false },
		{ kMediaTitle, 1, false, false },
	};
	std::vector<int32_t> live;
	std::vector<int32_t> audio;
	int32_t n = 0;
	for (const Kind& kind : kinds) {
		// The file mold makes one renderer for each; the given type stays.
		const std::string url = "/media/" + std::to_string(n++);
		zRecord description = Description("file", url.c_str());
		description.SetInt32(kKeyMediaType, kind.mediaType);
		if (kind.audioTracks >= 0)
			description.SetInt32(kKeyAudioTracks, kind.audioTracks);
		const int32_t id = Add(description);
		if (kind.live)
			live.push_back(id);
		if (kind.audioFile)
			audio.push_back(id);
	}
	bAssetList* liveList = fManager->NewLiveSourceList();
	bAssetList* audioList = fManager->NewAudioFileList();
	EXPECT_EQ(Ids(liveList), live);
	EXPECT_EQ(Ids(audioList), audio);
	liveList->Release();
	audioList->Release();
}
