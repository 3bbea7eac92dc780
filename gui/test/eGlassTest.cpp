/*
 * Checks what a glass answers with no sash around it, and how glasses inside one share view
 * handlers, the ticker and the one-shot timer. A handler that raises a flag in its destructor
 * shows when the glass lets go of it. Glasses in the fixture write to a log that the tests take
 * and compare.
 */
#include <gtest/gtest.h>

#include "eSashTestKit.h"

namespace {

// A handler that tells the test when it is freed.
class CountedHandler : public zObserverRouterBase {
public:
	// Keeps a reference, so the flag must outlive the handler.
	explicit CountedHandler(bool& freed) : fFreed(freed) {}
	~CountedHandler() override { fFreed = true; }
	bool Execute(uint32_t, zRecord*, zRecord*, zRecord*) override { return true; }

private:
	bool& fFreed;
};

class PlainGlass : public eGlass {
public:
	using eGlass::eGlass;
	void InstallHandlers() override {}
};

}  // namespace

TEST(eGlass, AnswersWithoutASash)
{
	ePurse purse;
	PlainGlass glass(purse);
	eDialogOptions options;
	EXPECT_EQ(glass.LockWrite(), -1);
	EXPECT_EQ(glass.UnlockRead(), -1);
	EXPECT_EQ(glass.Ticker_Start(10), -1);
	EXPECT_EQ(glass.Ticker_Stop(), -1);
	EXPECT_EQ(glass.OneShot_Start(10), -1);
	EXPECT_EQ(glass.WindowModalAlert(options), -1);
	EXPECT_FALSE(glass.IsWindowActive());
	EXPECT_FALSE(glass.AnyWindowDialogsActive());
	EXPECT_EQ(glass.MenuBar_Get(), nullptr);
	EXPECT_EQ(glass.RemoveGlass(&glass), &glass);
	EXPECT_EQ(glass.State_CloseResponse(true), 1);
	EXPECT_EQ(glass.State_CloseResponse(false), 0);
	EXPECT_EQ(glass.State_CloseRequest(), 0);

	bool freed = false;
	// Id 0 means that no view was found. The handler is freed even so: the caller gives it up
	// whether or not the call succeeds.
	EXPECT_EQ(glass.AddViewHandler(new CountedHandler(freed), "ok", zObserverRouter::kAnyVariable), 0);
	EXPECT_TRUE(freed);
}

using eGlassInSash = eSashFixture;

TEST_F(eGlassInSash, ViewHandlerForAMissingNameIsReleased)
{
	eLogGlass* glass = Embed("A");
	bool freed = false;
	EXPECT_EQ(glass->AddViewHandler(new CountedHandler(freed), "nobody", zObserverRouter::kAnyVariable), 0);
	EXPECT_TRUE(freed);

	bool kept = false;
	const int32_t id = glass->AddViewHandler(new CountedHandler(kept), "ok", kRukValue);
	EXPECT_EQ(id, glass->ViewIDByName("ok"));
	EXPECT_NE(id, 0);
	EXPECT_FALSE(kept);
	glass->RemoveViewHandler("ok");
	EXPECT_TRUE(kept);
}

TEST_F(eGlassInSash, ViewHandlerComesBeforeTheGlasses)
{
	eLogGlass* glass = Embed("A");
	bool freed = false;
	const int32_t id = glass->AddViewHandler(new CountedHandler(freed), "ok", kRukValue);
	glass->ObserveView(glass->ViewIDByName("name"), kRukText);
	TakeLog();
	glass->LockWrite();
	glass->ViewByID(id)->SetBool(kRukValue, true);
	glass->ViewFindByName("name")->SetCString(kRukText, "x");
	// Changes the text without notifying, so the log gets one entry for "x" and none for "y".
	glass->ViewFindByName("name")->SetCString(kRukText, "y", kNotifyNever);
	glass->UnlockWrite();
	Pump();
	// The handler takes the value change; only the text reaches the glass.
	EXPECT_EQ(TakeLog(), std::vector<std::string>({"A default"}));
	// Freed here, while `freed` still lives.
	glass->RemoveViewHandler("ok");
	EXPECT_TRUE(freed);
}

TEST_F(eGlassInSash, TickerAndOneShotOwnership)
{
	eLogGlass* a = Embed("A");
	eLogGlass* b = Embed("B");
	int32_t interval = 0;

	EXPECT_EQ(a->Ticker_Start(16), 0);
	// Refused while A holds the ticker, and A's interval of 16 stays.
	EXPECT_EQ(b->Ticker_Start(33), -1);
	fSashData.GetTicker(fSashID, &interval);
	EXPECT_EQ(interval, 16);
	// B may stop the ticker that A started, which frees it for B's own start.
	EXPECT_EQ(b->Ticker_Stop(), 0);
	EXPECT_EQ(b->Ticker_Start(33), 0);

	EXPECT_EQ(a->OneShot_Start(50), 0);
	EXPECT_EQ(b->OneShot_Start(10), -1);
	// The holder may start again: 50 is replaced by 70.
	EXPECT_EQ(a->OneShot_Start(70), 0);
	fSashData.GetOneShotTimer(fSashID, &interval);
	EXPECT_EQ(interval, 70);
	TakeLog();
	fSash->OneShot_Fire();
	// The first call uses up the timer, so this one logs nothing and B can start its own.
	fSash->OneShot_Fire();
	EXPECT_EQ(TakeLog(), std::vector<std::string>({"A fire"}));
	EXPECT_EQ(b->OneShot_Start(10), 0);
}
