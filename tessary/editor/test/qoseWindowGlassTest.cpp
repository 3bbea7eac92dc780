// The shot editor window over "edit_gui" in an offscreen window of the
// bench: layer tabs and panel items, layer boxes, undo and refresh, the
// inspector, the lock order, the preview and its drags.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "OGLImplementation_egl.h"
#include "OpenGLView_qt.h"
#include <string>

#include "bAssetManager.h"
#include "bKeys.h"
#include "bShotAccessors.h"
#include "bShotModel.h"
#include "clTovar.h"
#include "qoPreviewModel.h"
#include "zQuonStrings.h"
#include "eMenuRecord.h"
#include "eQtTestKit.h"
#include "eRukVocabulary.h"
#include "eSash.h"
#include "eView.h"
#include "ewGridInterfaces.h"
#include "qoActions.h"
#include "qoClockController.h"
#include "qoDocument.h"
#include "qoDocumentSession.h"
#include "qoEditorModel.h"
#include "qosePanelGlass.h"
#include "qoseWindowGlass.h"
#include "qoseWindowKit.h"
#include "roFieldIDs.h"
#include "roPlatform.h"
#include "xRef.h"
#include "zRecord.h"
#include "zUndo.h"

namespace {

constexpr uint32_t kMemory = roPlatform::kVideoGroupMemory;

class qoseWindowGlassTest : public qoseWindowFixture {
protected:
	// A title of one line on the shot's text layer.
	void PutTitle(bShotAccessor& shot, const char* text)
	{
		bLayerAccessor layer;
		bChannelAccessor channel;
		ASSERT_EQ(shot.find_layer(&layer, kLayerText, true), 0);
		ASSERT_EQ(layer.FindChannelA(&channel, true), 0);
		int32_t title = 0;
		ASSERT_EQ(fSession->Document()->AssetManager()->AddTitleGraphic("", nullptr, &title), 0);
		ASSERT_EQ(channel.SetSourceAsset(title), 0);
		zRecord graphic("veil_graphic");
		auto* line = new zRecord("text");
		line->SetInt32(kTovarTextID, 1);
		line->SetCString(kTovarText, text);
		graphic.AddChild(line);
		ASSERT_EQ(channel.SetVeilGraphic(graphic), 0);
	}
	ewTabView_XI* Tabs()
	{
		if (!fTabs) {
			void* found = nullptr;
			eView* view = fWindow->View("edit_tab");
			if (view != nullptr && view->QueryInterface("ewTabView_XI", &found) == 0)
				fTabs.Reset(static_cast<ewTabView_XI*>(found));
		}
		return fTabs.Get();
	}
	void ClickTab(const char* view)
	{
		eView* tab = fWindow->View(view);
		ASSERT_NE(tab, nullptr);
		fWindow->UserSetsInt32(view, kRukPartClick, tab->AsInt32(kRukPartClick, 0) + 1);
	}
	// The user's click on a layer's box: the value, then the tab's command.
	void ClickBox(const char* view, const char* command, bool on)
	{
		fWindow->UserSetsInt32(view, kRukValue, on ? 1 : 0);
		EXPECT_TRUE(fGlass->HandleCommand(command));
		fWindow->Pump();
	}
	int32_t Marks()
	{
		int32_t marks = 0;
		zList<zRecord*>& stack = fGlass->Undo()->UndoStack();
		for (uint32_t i = 0; i < stack.Count(); i++)
			marks += zUndo::IsMarkEntry(stack.ItemAt(i)) ? 1 : 0;
		return marks;
	}
	void TearDown() override
	{
		fTabs.Reset();
		qoseWindowFixture::TearDown();
	}

	xRef<ewTabView_XI> fTabs;
};

// Tab switching: the default panel follows the tab unless the operator
// chose another one, which the tab offers, on a tab whose layer is there
// and shown.
TEST_F(qoseWindowGlassTest, TheShownPanelFollowsTheTabUnlessTheOperatorChoseAnother)
{
	Open(kMemory);
	ASSERT_NE(Tabs(), nullptr);
	const struct {
		const char* name;
		int32_t chosenItem;  // on the main tab before the switch; -1 none
		bool foregroundShown;
		uint32_t expected;
	} kCases[] = {
		{"the scene default goes to the media default", -1, false, qosePanel::kMedia},
		{"filters stay on a shown foreground layer", 7, true, qosePanel::kFilters},
		{"filters give way on a hidden foreground layer", 7, false, qosePanel::kMedia},
	};
	EXPECT_EQ(fGlass->SelectedTab(), 0);
	EXPECT_EQ(fGlass->CurrentPanelBit(), qosePanel::kScene);
	for (const auto& c : kCases) {
		SCOPED_TRACE(c.name);
		ClickTab("qose_layer_scene");
		EXPECT_EQ(fGlass->SelectedTab(), 0);
		ASSERT_EQ(Tabs()->SelectItem(c.chosenItem >= 0 ? c.chosenItem : 1), 0);
		ClickBox("qose_layer_foreground", "cmd_layer_foreground", c.foregroundShown);
		ClickTab("qose_layer_foreground");
		EXPECT_EQ(fGlass->SelectedTab(), 2);
		EXPECT_EQ(fGlass->CurrentPanelBit(), c.expected);
	}
	// A panel the tab does not offer gives way to the tab's default, also
	// on a shown layer: its fields would edit this layer as another's.
	ClickTab("qose_layer_text");
	ASSERT_EQ(Tabs()->SelectItem(3), 0);
	ClickTab("qose_layer_scene");
	EXPECT_EQ(fGlass->CurrentPanelBit(), qosePanel::kScene);

	fGlass->ApplyPanelMask(136);
	for (int32_t item = 0; item < qosePanel::kItemCount; item++)
		EXPECT_EQ(Tabs()->IsItemEnabled(item), item == 1 || item == 7) << "item " << item;
}

// A shot of nothing but a title opens on its text tab, the title's lines
// in the fields, though the grid it was opened from is the normal one.
TEST_F(qoseWindowGlassTest, AShotOfATitleAloneOpensOnItsText)
{
	Open(kMemory, false, 'norm', [this](bShotAccessor& shot) {
		bLayerAccessor layer;
		bChannelAccessor channel;
		ASSERT_EQ(shot.find_layer(&layer, kLayerOverlay, true), 0);
		ASSERT_EQ(layer.FindChannelA(&channel, true), 0);
		PutTitle(shot, "On air");
	});
	EXPECT_EQ(fGlass->SelectedTab(), 1);
	EXPECT_EQ(fGlass->CurrentPanelBit(), qosePanel::kText);
	EXPECT_STREQ(fWindow->View("qose_veil_text_1")->AsCString(kRukText, ""), "On air");
}

// "Take Again" of a live shot puts the title typed since on air, in the
// one title of the new copy; the copy on air before it kept the old one.
TEST_F(qoseWindowGlassTest, TakeAgainPutsTheEditedTitleOnAir)
{
	Open(kMemory, false, 'text', [this](bShotAccessor& shot) {
		PutTitle(shot, "Before");
	});
	bShotAccessor shot;
	AttachShot(&shot, fShotEvent);
	bTakeEntry table[kTakeEntryCount];
	table[0] = bTakeEntry{ kLayerText, &shot, 0, false };
	ASSERT_EQ(fSession->Document()->LiveModel()->Take(0, 0, table, 0, nullptr), 0);
	// The first lines of the titles of the shot on the text layer.
	auto on_air = [&]() {
		std::string lines;
		roEventAccessor copy;
		EXPECT_EQ(fSession->Actions()->GetLayerEvent(&copy, 'text', qoActions::kPlaceLive), 0);
		EXPECT_NE(copy.GetRecordID(), fShotEvent);
		bShotAccessor live;
		AttachShot(&live, copy.GetRecordID());
		bShotChannelIterator walk(&live);
		for (walk.Start(); walk.fValid; walk.Next()) {
			zRecord graphic;
			if (walk.fChannel.GetVeilGraphic(&graphic) == 0 && graphic.HasChildren())
				lines += std::string(graphic.Child(0)->AsCString(kTovarText, "")) + "|";
		}
		return lines;
	};
	ASSERT_EQ(on_air(), "Before|");

	fWindow->Sash()->LockWrite();
	fWindow->View("qose_veil_text_1")->SetCString(kRukText, "After", kNotifyIfChanged);
	fWindow->Sash()->UnlockWrite();
	fWindow->Pump();
	EXPECT_EQ(on_air(), "Before|") << "typing reaches the shot only";
	EXPECT_TRUE(fGlass->HandleCommand("cmd_switch_flush"));
	EXPECT_EQ(on_air(), "After|");
}

TEST_F(qoseWindowGlassTest, ALayerBoxTurnedOffHidesTheLayerAndKeepsItsContent)
{
	Open(kMemory);
	bShotAccessor shot;
	AttachShot(&shot, fShotEvent);
	bLayerAccessor layer;
	bChannelAccessor channel;
	ASSERT_EQ(shot.find_layer(&layer, kLayerUnderlay, true), 0);
	ASSERT_EQ(layer.FindChannelA(&channel, true), 0);
	ASSERT_EQ(channel.SetSourceAsset(fShotAsset), 0);
	fGlass->RefreshLayerTabs();
	EXPECT_TRUE(fWindow->View("qose_layer_foreground")->AsBool(kRukValue, false));

	ClickBox("qose_layer_foreground", "cmd_layer_foreground", false);
	ASSERT_EQ(shot.find_layer(&layer, kLayerUnderlay, false), 0) << "hidden, never deleted";
	EXPECT_TRUE(layer.IsInvisible());
	ASSERT_EQ(layer.FindChannelA(&channel, false), 0);
	EXPECT_EQ(channel.SourceAsset(), fShotAsset);
	EXPECT_FALSE(fWindow->View("qose_layer_foreground")->AsBool(kRukValue, true));

	ClickBox("qose_layer_foreground", "cmd_layer_foreground", true);
	ASSERT_EQ(shot.find_layer(&layer, kLayerUnderlay, false), 0);
	EXPECT_FALSE(layer.IsInvisible());
	ASSERT_EQ(layer.FindChannelA(&channel, false), 0);
	EXPECT_EQ(channel.SourceAsset(), fShotAsset);
	EXPECT_TRUE(fSession->Document()->IsDirty());
}

TEST_F(qoseWindowGlassTest, ATwoInputSceneGhostsChannelCOnly)
{
	Open(kMemory);
	bShotAccessor shot;
	AttachShot(&shot, fShotEvent);
	bLayerAccessor main;
	ASSERT_EQ(shot.find_layer(&main, kLayerOverlay, true), 0);
	ASSERT_EQ(main.SetSceneID(NewScene(2)), 0);
	fGlass->DataToScreen();
	EXPECT_FALSE(fWindow->View("qose_layer_channel_a")->IsGhosted(false));
	EXPECT_FALSE(fWindow->View("qose_layer_channel_b")->IsGhosted(false));
	EXPECT_TRUE(fWindow->View("qose_layer_channel_c")->IsGhosted(false));
	EXPECT_FALSE(fWindow->View("qose_layer_foreground")->IsGhosted(false));
}

// A change made elsewhere raises the counter past what the window saw:
// the window redraws and drops its history. Its own commits do not.
TEST_F(qoseWindowGlassTest, AnOutsideChangeRefreshesAndClearsUndoAndOwnCommitsDoNot)
{
	Open(kMemory);
	bShotAccessor edited(fShotEvent, fSession->Document()->Theater(), roEventAccessor::kLockPerCall,
		fGlass->Undo());
	bLayerAccessor layer;
	ASSERT_EQ(edited.find_layer(&layer, kLayerText, true), 0);
	fGlass->Undo()->Mark(int32_t(kUndoMark));
	ASSERT_EQ(layer.SetInvisible(false), 0);
	ASSERT_EQ(layer.SetInt32('tstv', 7), 0);
	fGlass->Commit();
	fWindow->Pump();
	EXPECT_FALSE(fGlass->Undo()->IsUndoEmpty(true)) << "our own commit kept the history";

	// Elsewhere: the text layer hidden, and the counter raised.
	bShotAccessor other;
	AttachShot(&other, fShotEvent);
	ASSERT_EQ(other.find_layer(&layer, kLayerText, false), 0);
	ASSERT_EQ(layer.SetInvisible(true), 0);
	qoEditorModel* model = fSession->EditorModel();
	model->LockWrite();
	int32_t count = 0;
	ASSERT_EQ(model->BumpChangeCount(fShotEvent, &count), 0);
	model->UnlockWrite();
	fWindow->Pump();
	EXPECT_TRUE(fGlass->Undo()->IsUndoEmpty(false));
	EXPECT_FALSE(fWindow->View("qose_layer_text")->AsBool(kRukValue, true)) << "the tabs were redrawn";
}

TEST_F(qoseWindowGlassTest, UndoWithOnlyMarksChangesNothingAndCannotUndo)
{
	Open(kMemory);
	bShotAccessor shot;
	AttachShot(&shot, fShotEvent);
	const int32_t layers = shot.LayerCount();
	fGlass->Undo()->Mark(int32_t(kUndoMark));
	fGlass->Undo()->Mark(int32_t(kUndoMark));
	EXPECT_TRUE(fGlass->HandleCommand("cmd_undo"));
	EXPECT_EQ(shot.LayerCount(), layers);

	zRecord item;
	item.SetCString(kRukCommand, "cmd_undo");
	fGlass->Menu_RebuildItem(item, "menu_Undo", "cmd_undo");
	EXPECT_STREQ(eMenuRecord(item).Title(""), "menu_CantUndo");
	EXPECT_TRUE(item.AsBool(kRukDimmed, false));
}

// The text panel inside the window: one undo takes back one step, so
// typing after an undo is a step of its own and leaves the one before.
TEST_F(qoseWindowGlassTest, TypingAfterAnUndoIsAStepOfItsOwn)
{
	Open(kMemory, false, 'text');
	qosePanelGlass* text = fGlass->Panel(qosePanel::kText);
	ASSERT_NE(text, nullptr);
	int32_t titleID = 0;
	ASSERT_EQ(fSession->Document()->AssetManager()->AddTitleGraphic("", nullptr, &titleID), 0);
	bShotAccessor shot;
	AttachShot(&shot, fShotEvent);
	bLayerAccessor layer;
	ASSERT_EQ(shot.find_layer(&layer, kLayerText, true), 0);
	bChannelAccessor channel;
	ASSERT_EQ(layer.FindChannelA(&channel, true), 0);
	zRecord title("veil_graphic");
	auto* line = new zRecord("text");
	line->SetInt32(kTovarTextID, 1);
	line->SetCString(kTovarText, "One");
	line->SetCString(kTovarJustification, "lv");
	title.AddChild(line);
	ASSERT_EQ(channel.SetVeilGraphic(title), 0);
	ASSERT_EQ(channel.SetSourceAsset(titleID), 0);
	fGlass->DataToScreen();
	fWindow->Pump();

	// Line 1's text and justification as stored.
	auto stored = [&]() {
		zRecord now;
		EXPECT_EQ(channel.GetVeilGraphic(&now), 0);
		const zRecord* first = now.HasChildren() ? now.Child(0) : nullptr;
		if (first == nullptr)
			return std::string("<none>");
		return std::string(first->AsCString(kTovarText, "")) + "/" + first->AsCString(kTovarJustification, "");
	};
	// Typing into line 1's field; the focus stays there throughout.
	auto type = [&](const char* typed) {
		fWindow->Sash()->LockWrite();
		fWindow->View("qose_veil_text_1")->SetCString(kRukText, typed, kNotifyIfChanged);
		fWindow->Sash()->UnlockWrite();
		fWindow->Pump();
	};
	fWindow->Sash()->LockWrite();
	fWindow->View("qose_veil_text_1")->SetBool(kRukFocus, true, kNotifyAlways);
	fWindow->Sash()->UnlockWrite();
	fWindow->Pump();
	text->HandleCommand("cmd_text_1_just_right");
	ASSERT_EQ(stored(), "One/rv");
	type("typed");
	ASSERT_EQ(stored(), "typed/rv");
	EXPECT_TRUE(fGlass->HandleCommand("cmd_undo"));
	EXPECT_EQ(stored(), "One/rv");
	type("again");
	ASSERT_EQ(stored(), "again/rv");
	EXPECT_TRUE(fGlass->HandleCommand("cmd_undo"));
	EXPECT_EQ(stored(), "One/rv") << "the justification was a step before the typing";
}

// The inspector takes the selected shot with a history of its own: an undo
// after the switch reaches neither shot.
TEST_F(qoseWindowGlassTest, AfterTheInspectorFollowsAnotherShotUndoChangesNothing)
{
	Open(kMemory, true);
	bShotAccessor edited(fShotEvent, fSession->Document()->Theater(), roEventAccessor::kLockPerCall,
		fGlass->Undo());
	bLayerAccessor layer;
	ASSERT_EQ(edited.find_layer(&layer, kLayerText, true), 0);
	fGlass->Undo()->Mark(int32_t(kUndoMark));
	ASSERT_EQ(layer.SetInt32('tstv', 7), 0);

	int32_t secondEvent = 0;
	const int32_t second = NewShot(&secondEvent);
	fSession->Document()->SetSelectedShot(second);
	fWindow->Pump();
	ASSERT_EQ(fGlass->ShotEventId(), secondEvent);
	EXPECT_TRUE(fGlass->Undo()->IsUndoEmpty(false));

	bShotAccessor first;
	AttachShot(&first, fShotEvent);
	const int32_t before = first.GetTimestamp();
	EXPECT_TRUE(fGlass->HandleCommand("cmd_undo"));
	ASSERT_EQ(first.find_layer(&layer, kLayerText, false), 0);
	EXPECT_EQ(layer.GetInt32('tstv', 0), 7);
	EXPECT_EQ(first.GetTimestamp(), before);
	// An 'Rmod' of the old shot's counter is not this window's any more.
	fGlass->Undo()->Mark(int32_t(kUndoMark));
	qoEditorModel* model = fSession->EditorModel();
	model->LockWrite();
	model->BumpChangeCount(fShotEvent, nullptr);
	model->UnlockWrite();
	fWindow->Pump();
	EXPECT_FALSE(fGlass->Undo()->IsUndoEmpty(false));
}

TEST_F(qoseWindowGlassTest, WindowInformationNamesTheSessionTheShotAndTheTab)
{
	Open(kMemory, true);
	ClickTab("qose_layer_audio");
	zRecord info;
	fGlass->GetWindowInformation(info);
	zRecord asset;
	ASSERT_EQ(fSession->Document()->AssetManager()->GetAsset(fShotAsset, &asset), 0);
	const std::string unique = asset.AsCString(kKeyUniqueID, "");
	const int32_t session = int32_t(fSession->SessionId());
	EXPECT_EQ(info.AsInt32(kRukWindowClass, 0), int32_t('sEdt'));
	EXPECT_STREQ(info.AsCString(kVarXMLTag, ""), "qoseWindowGlass");
	EXPECT_EQ(info.AsCString(kRukWindowInfoUniqueId, ""), std::to_string(session) + ":" + unique);
	EXPECT_EQ(info.AsInt32('bkID', 0), session);
	EXPECT_EQ(info.AsCString('asID', ""), unique);
	EXPECT_TRUE(info.AsBool("inspector", false));
	EXPECT_EQ(info.AsInt32("selected_shot_layer", -1), 4);

	const struct {
		int32_t saved;
		int32_t selected;
	} kRestores[] = {{3, 3}, {8, 3}, {-1, 3}, {7, 7}};
	for (const auto& r : kRestores) {
		zRecord saved;
		saved.SetInt32("selected_shot_layer", r.saved);
		fGlass->SetWindowInformation(saved);
		EXPECT_EQ(fGlass->SelectedTab(), r.selected) << r.saved;
	}
}

TEST_F(qoseWindowGlassTest, ThePreviewToggleHidesTheAreaWithThePinAndGivesBackItsHeight)
{
	Open(kMemory);
	eView* area = fWindow->View("qose_preview_area");
	eView* pin = fWindow->View("qose_live_pin");
	ASSERT_NE(area, nullptr);
	ASSERT_NE(pin, nullptr);
	const int32_t height = area->Height();
	zRecord item;
	for (bool shown : {false, true}) {
		SCOPED_TRACE(shown ? "shown again" : "hidden");
		EXPECT_TRUE(fGlass->HandleCommand("cmd_toggle_qose_preview"));
		EXPECT_EQ(area->IsVisible(false), shown);
		EXPECT_EQ(pin->IsVisible(false), shown);
		EXPECT_EQ(area->AsInt32(kRukResizeBy, 0), height);
		fGlass->Menu_RebuildItem(item, "menu_TogglePreview", "cmd_toggle_qose_preview");
		EXPECT_EQ(item.AsBool(kRukChecked, !shown), shown);
	}
}

// The pin shows where the shot is: nowhere, waiting in a preview slot, or
// live; each take bumps the switch counter the window watches.
TEST_F(qoseWindowGlassTest, TheLivePinFollowsThePreviewAndTheProgram)
{
	Open(kMemory);
	EXPECT_STREQ(fGlass->LivePinIcon(), "pin_clear.png");
	bShotAccessor shot;
	AttachShot(&shot, fShotEvent);
	qoDocument* document = fSession->Document();
	ASSERT_EQ(document->PreviewModel()->SetSlotShot(&shot, kLayerNormal), 0);
	document->BumpSwitchCount();
	fWindow->Pump();
	EXPECT_STREQ(fGlass->LivePinIcon(), "pin_yellow.png");

	bTakeEntry table[kTakeEntryCount];
	table[0].kind = kLayerNormal;
	table[0].shot = &shot;
	ASSERT_EQ(document->LiveModel()->Take(0, 0, table, 0, nullptr), 0);
	document->BumpSwitchCount();
	fWindow->Pump();
	EXPECT_STREQ(fGlass->LivePinIcon(), "pin_red.png");
}

TEST(qoseWindowTables, TheOpeningOptionPicksTheTab)
{
	const struct {
		uint32_t option;
		int32_t tab;
	} kCases[] = {{'text', 1}, {'over', 2}, {'undr', 3}, {'audi', 4}, {'norm', 0}, {0, 0}, {'xxxx', 0}};
	for (const auto& c : kCases)
		EXPECT_EQ(qoseWindowGlass::InitialTabOfOption(c.option), c.tab) << std::hex << c.option;
}

TEST(qoseWindowTables, ALayerCodeGivesItsKind)
{
	const struct {
		uint32_t code;
		int32_t kind;
	} kCases[] = {{'over', 1}, {'norm', 2}, {'undr', 3}, {'audi', 4}, {'text', 5}, {'xxxx', 2}, {0, 2}};
	for (const auto& c : kCases)
		EXPECT_EQ(qoDocument::LayerKindFromCode(c.code), c.kind) << std::hex << c.code;
}

// One thread takes the window's GUI lock, then the theater's (through a
// commit, which also takes the document's) while a renderer holds the
// theater's read lock for 30 ms: every round ends, none waits for good.
TEST_F(qoseWindowGlassTest, GuiThenTheaterLocksNeverDeadlockAgainstARenderer)
{
	Open(kMemory);
	qoEditorModel* model = fSession->EditorModel();
	std::atomic<bool> reading{false};
	std::thread renderer([&] {
		model->LockRead();
		reading = true;
		std::this_thread::sleep_for(std::chrono::milliseconds(30));
		model->UnlockRead();
	});
	while (!reading)
		std::this_thread::yield();
	auto rounds = std::async(std::launch::async, [&] {
		for (int32_t i = 0; i < 10000; i++) {
			fGlass->LockWrite();
			model->LockWrite();
			model->UnlockWrite();
			fGlass->UnlockWrite();
		}
		fGlass->LockWrite();
		fGlass->Commit();
		fGlass->UnlockWrite();
	});
	const bool done = rounds.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
	renderer.join();
	ASSERT_TRUE(done) << "the rounds did not end";
	rounds.get();
	fWindow->Pump();
}

// The preview draws the shot over the preview clock (memory displays on
// llvmpipe hand their pictures to the view); a drag in it reaches
// the geometry once per message with one undo mark for the press.
TEST_F(qoseWindowGlassTest, ThePreviewDrawsAndADragMakesOneUndoMark)
{
	Open(kMemory);
	auto* view = dynamic_cast<OpenGLView_qt*>(fWindow->View("preview_video_view"));
	ASSERT_NE(view, nullptr);
	ASSERT_NE(view->Implementation(), nullptr);
	const int32_t before = view->Implementation()->ImageCounter();
	fClocks->StartPreviewClock();
	EXPECT_TRUE(eProcessEventsUntil([&] { return view->Implementation()->ImageCounter() > before; },
		std::chrono::seconds(20)))
		<< "the preview drew nothing";

	int32_t calls = 0;
	fGlass->SetGeometryFunction(
		[&](const zRect&, qoEditorModel*, bLayerAccessor*, bChannelAccessor*, uint32_t, zRecord*, qoseDragState*) {
			calls++;
		});
	fGlass->Undo()->MakeUndoEmpty();
	eSash* sash = fWindow->Sash();
	auto drag = [&](std::initializer_list<zVarID> ids, int32_t x) {
		sash->LockWrite();
		view->SuspendNotifications();
		for (zVarID id : ids) {
			if (id == kRukModifiers)
				view->SetInt32(id, 0, kNotifyAlways);
			else
				view->SetPoint(id, zPoint(x, 20), kNotifyAlways);
		}
		view->ResumeNotifications();
		sash->UnlockWrite();
		fWindow->Pump();
	};
	drag({kRukTrackBegin, kRukTrackPoint, kRukModifiers}, 10);
	drag({kRukTrackPoint}, 20);
	drag({kRukTrackPoint, kRukModifiers}, 30);
	drag({kRukTrackEnd}, 10);
	EXPECT_EQ(calls, 3);
	EXPECT_EQ(Marks(), 1);
}

}  // namespace
