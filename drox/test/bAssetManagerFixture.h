#pragma once
#include <gtest/gtest.h>

#include <memory>

#include "bAssetManager.h"
#include "bKeys.h"
#include "bTestFakes.h"
#include "roMoldRegistry.h"
#include "zObserverHandler.h"
#include "zRecord.h"

// An asset manager over fake molds for "file", "capture", "veil",
// "transition", "filter" and "border" records, with a main-thread handler
// the test pumps itself.
class bAssetManagerFixture : public ::testing::Test {
protected:
	void SetUp() override
	{
		for (const char* kind : { "file", "capture", "veil", "transition", "filter", "border" }) {
			auto* mold = new bFakeMold(kind);
			if (std::string(kind) == "file")
				fFiles = mold;
			if (std::string(kind) == "capture")
				fCapture = mold;
			if (std::string(kind) == "veil")
				fVeils = mold;
			fMolds.AddMold(mold);
		}
		fManager = std::make_unique<bAssetManager>(&fMolds, &fHandler);
	}
	void TearDown() override { fManager.reset(); }

	// Delivers every queued report on this thread, the test's main thread.
	void Pump()
	{
		while (fHandler.ObserveOneMessage() == 0) {
		}
	}

	static zRecord Description(const char* type, const char* url)
	{
		zRecord description;
		description.SetCString(kKeyType, type);
		if (url != nullptr)
			description.SetCString(kKeyUrl, url);
		return description;
	}

	int32_t Add(const zRecord& description, bool keep = false)
	{
		int32_t id = 0;
		EXPECT_EQ(fManager->AddAsset(description, &id, nullptr, keep), 0);
		return id;
	}

	zRecord Asset(int32_t id)
	{
		zRecord record;
		EXPECT_EQ(fManager->GetAsset(id, &record), 0);
		return record;
	}

	zObserverHandler fHandler{"main"};
	roMoldRegistry fMolds;
	bFakeMold* fFiles = nullptr;    // held by the registry
	bFakeMold* fVeils = nullptr;    // held by the registry
	bFakeMold* fCapture = nullptr;  // held by the registry
	std::unique_ptr<bAssetManager> fManager;
};
