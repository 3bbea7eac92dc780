#pragma once
#include <memory>

#include "bAssetManagerFixture.h"
#include "bShotModel.h"
#include "roFieldIDs.h"
#include "roTheater.h"

// A document's theater (a million units a second) and the live model
// over it, beside the fake-mold asset manager.
class bShotModelFixture : public bAssetManagerFixture {
protected:
	void SetUp() override
	{
		bAssetManagerFixture::SetUp();
		fTheater = std::make_unique<roTheater>(0, 1000000);
		fModel = std::make_unique<bShotModel>(fManager.get(), nullptr, fTheater.get());
	}
	void TearDown() override
	{
		fModel.reset();
		fTheater.reset();
		bAssetManagerFixture::TearDown();
	}

	// A field of an event read under the theater's read lock.
	int32_t Field(int32_t id, zVarID field, int32_t def = -999)
	{
		fTheater->LockRead();
		const zRecord* record = fTheater->GetRecord(id);
		const int32_t value = record != nullptr ? record->AsInt32(field, def) : def;
		fTheater->UnlockRead();
		return value;
	}
	int32_t Children(int32_t id)
	{
		fTheater->LockRead();
		const zRecord* record = id == 0 ? fTheater->Table()->Root() : fTheater->GetRecord(id);
		const int32_t count = record != nullptr ? record->ChildCount() : -1;
		fTheater->UnlockRead();
		return count;
	}
	int32_t Child(int32_t id, int32_t n)
	{
		fTheater->LockRead();
		int32_t child = 0;
		fTheater->GetChildID(id, n, &child);
		fTheater->UnlockRead();
		return child;
	}

	// A file asset whose mold makes the given streams.
	int32_t File(const char* url, std::vector<bFakeStream> streams)
	{
		fFiles->SetStreams(url, std::move(streams));
		return Add(Description("file", url));
	}

	// A new shot with channel A on each layer kind listed, in that order;
	// a kind given as negative gets an empty layer.
	int32_t Shot(std::initializer_list<int32_t> kinds, bShotAccessor* shot)
	{
		EXPECT_EQ(fModel->NewShot(shot, false), 0);
		for (int32_t kind : kinds) {
			bLayerAccessor layer;
			EXPECT_EQ(shot->find_layer(&layer, kind < 0 ? -kind : kind, true), 0);
			bChannelAccessor channel;
			if (kind > 0) {
				EXPECT_EQ(layer.FindChannelA(&channel, true), 0);
			}
		}
		return shot->GetRecordID();
	}

	std::unique_ptr<roTheater> fTheater;
	std::unique_ptr<bShotModel> fModel;
};
