/*
 * Checks how the preview and editor models keep shots in slots under their own event roots, beside
 * the live model and over the same theater. Tests make shots through the fixture, link them into
 * slots, then read the raw event records to see what was written. Render programs are built
 * against a memory display group, to see when a source is primed and which scene cache a program
 * carries.
 */
#include "bShotModelFixture.h"

#include "bSceneAssetSource.h"
#include "moMediaKeys.h"
#include "qoEditorModel.h"
#include "qoPreviewModel.h"
#include "roMediaBuffer.h"
#include "roMemoryDisplayGroup.h"
#include "roRendererCache.h"

namespace {

constexpr bFakeStream kPreviewModelVideo{ 'vido', '2vuy', false, false, 0, 320, 240 };

// The preview model beside the live one, over the same theater.
class qoPreviewModelTest : public bShotModelFixture {
protected:
	void SetUp() override
	{
		bShotModelFixture::SetUp();
		fPreview = std::make_unique<qoPreviewModel>(fManager.get(), nullptr, fTheater.get());
	}
	void TearDown() override
	{
		// The preview was given raw pointers to the fixture's manager and theater, so it must be
		// gone before the fixture tears down.
		fPreview.reset();
		bShotModelFixture::TearDown();
	}

	// A shot whose normal layer's channel A shows a title on a fake source.
	int32_t TitleShot(bShotAccessor* shot, int32_t* outSource)
	{
		const int32_t asset = File("title.mov", { kPreviewModelVideo });
		*outSource = fManager->SourceAt(asset, 0);
		Shot({ kLayerNormal }, shot);
		bLayerAccessor layer;
		bChannelAccessor channel;
		// EXPECT and not ASSERT, because this helper returns a value and a fatal gtest assertion
		// can only stand in a function returning void.
		EXPECT_EQ(shot->FindNormalLayer(&layer, false), 0);
		EXPECT_EQ(layer.FindChannelA(&channel, false), 0);
		zRecord* title = nullptr;
		EXPECT_EQ(channel.FindVeilGraphic(&title, true), 0);
		EXPECT_EQ(fModel->SetChannelSource(asset, &channel, 6), 0);
		return shot->GetRecordID();
	}

	std::unique_ptr<qoPreviewModel> fPreview;
};

TEST_F(qoPreviewModelTest, FiveSlotsLinkShotsByKind)
{
	const int32_t own = fPreview->OwnRootId();
	ASSERT_EQ(Children(own), 5);
	// An unused slot still holds one link event, of type 5, whose 'rlid' is -999.
	for (int32_t i = 0; i < 5; i++) {
		const int32_t slot = Child(own, i);
		EXPECT_EQ(slot, fPreview->SlotId(i));
		EXPECT_EQ(Field(slot, kRoFieldZorder), i);
		ASSERT_EQ(Children(slot), 1);
		EXPECT_EQ(Field(Child(slot, 0), kRoFieldEventType), 5);
		EXPECT_EQ(Field(Child(slot, 0), 'rlid'), -999);
	}
	bShotAccessor shot;
	Shot({ kLayerNormal }, &shot);
	roEventAccessor found;
	EXPECT_EQ(fPreview->GetSlotShot(&found, kLayerNormal), -1);
	EXPECT_EQ(found.GetRecordID(), 0);
	EXPECT_EQ(fPreview->SetSlotShot(&shot, kLayerTop), -1);
	EXPECT_EQ(fPreview->GetSlotShot(&found, kLayerTop), -1);

	// Indexed by layer kind; entry 0 is filler, as the loop starts at 1. Kind 1 maps to slot 3 and
	// kind 4 to slot 0, so slot order is not kind order.
	const int32_t slotOfKind[6] = { -1, 3, 2, 1, 0, 4 };
	for (int32_t kind = 1; kind <= 5; kind++) {
		ASSERT_EQ(fPreview->SetSlotShot(&shot, kind), 0);
		EXPECT_EQ(Field(Child(fPreview->SlotId(slotOfKind[kind]), 0), 'rlid'), shot.GetRecordID()) << kind;
		ASSERT_EQ(fPreview->GetSlotShot(&found, kind), 0);
		EXPECT_EQ(found.GetRecordID(), shot.GetRecordID());
		roEventAccessor link;
		ASSERT_EQ(fPreview->GetSlot(&link, kind), 0);
		EXPECT_EQ(link.GetRecordID(), Child(fPreview->SlotId(slotOfKind[kind]), 0));
		// Record 0 stands for no shot. Each slot is given it before the next kind is tried, so
		// that the search further down does not meet the shot in all five.
		roEventAccessor none(0, fTheater.get(), roEventAccessor::kLockPerCall, nullptr);
		ASSERT_EQ(fPreview->SetSlotShot(&none, kind), 0);
	}

	ASSERT_EQ(fPreview->SetSlotShot(&shot, kLayerText), 0);
	ASSERT_EQ(fPreview->SetSlotShot(&shot, kLayerNormal), 0);
	int32_t kind = 0;
	ASSERT_EQ(fPreview->FindSlotOfShot(shot.GetRecordID(), &kind), 0);
	EXPECT_EQ(kind, kLayerNormal);
	EXPECT_EQ(fPreview->FindSlotOfShot(shot.GetRecordID() + 1000, &kind), -1);

	// The overlay root is not among the five children counted at the start. It shows up as the
	// sixth, at index 5, and asking again gives the same record, not another one.
	const int32_t overlay = fPreview->TopLayerRoot();
	EXPECT_EQ(Child(own, 5), overlay);
	EXPECT_EQ(fPreview->TopLayerRoot(), overlay);
	bLayerAccessor top;
	ASSERT_EQ(fPreview->TopOverlayLayer(&top), 0);
	EXPECT_EQ(Child(overlay, 0), top.GetRecordID());
}

TEST_F(qoPreviewModelTest, ProgramPrimesTheSlotsOnOddBuilds)
{
	bShotAccessor shot;
	int32_t source = 0;
	TitleShot(&shot, &source);
	ASSERT_EQ(fPreview->SetSlotShot(&shot, kLayerNormal), 0);

	auto* group = new roMemoryDisplayGroup;
	moMediaRecord format(kMoTypeVideo);
	format.SetInt32(kMoWidth, 64);
	format.SetInt32(kMoHeight, 48);
	format.SetUInt32(kMoColourSpace, '2vuy');
	roMediaBuffer* output = nullptr;
	ASSERT_EQ(group->CreateOutputDevice(nullptr, &format, 0, &output), 0);
	std::unique_ptr<roRenderProgram> program(fPreview->CreateRenderProgram(group, output, 3, 0));

	std::vector<int32_t> primed;
	int32_t before = 0;
	for (int32_t build = 1; build <= 6; build++) {
		ASSERT_EQ(program->Build(0, 0), 0);
		program->Execute();
		roRenderer* renderer = nullptr;
		ASSERT_TRUE(fPreview->RendererCache()->Find(source, &renderer));
		// A rise in this count since the last build marks the build as one that primed the source.
		// The renderer must be found in the cache after even builds too.
		const int32_t now = static_cast<bFakeRenderer*>(renderer)->Descriptions();
		if (now > before)
			primed.push_back(build);
		before = now;
	}
	EXPECT_EQ(primed, (std::vector<int32_t>{ 1, 3, 5 }));
	// The program was built on the output and the group, so it goes before they are released.
	program.reset();
	output->Release();
	group->Release();
}

TEST_F(qoPreviewModelTest, EditorRootsLeaveWithTheEditor)
{
	const int32_t tableChildren = Children(0);
	{
		qoEditorModel editor(fManager.get(), nullptr, fTheater.get());
		EXPECT_EQ(Children(0), tableChildren + 1);  // its staging event
	}
	// The staging event outlives its editor, so the count does not drop back.
	EXPECT_EQ(Children(0), tableChildren + 1);

	bShotAccessor shot;
	Shot({ kLayerNormal }, &shot);
	{
		qoEditorModel editor(fManager.get(), nullptr, fTheater.get());
		const int32_t withStaging = Children(0);
		const int32_t scratch = editor.NewScratchShot();
		ASSERT_NE(scratch, 0);
		ASSERT_EQ(Children(scratch), 5);
		EXPECT_EQ(Field(Child(scratch, 3), kRoFieldZorder), 3);
		EXPECT_EQ(Field(Child(Child(scratch, 3), 0), kRoFieldEventType), 5);
		ASSERT_EQ(editor.SetSlotLink(scratch, &shot, kLayerNormal), 0);
		EXPECT_EQ(Field(Child(Child(scratch, 2), 0), 'rlid'), shot.GetRecordID());
		EXPECT_EQ(editor.SetSlotLink(scratch, &shot, kLayerTop), -1);
		EXPECT_EQ(editor.SetSlotLink(0, &shot, kLayerNormal), -1);
		bLayerAccessor overlay;
		ASSERT_EQ(editor.GetEditedOverlayLayer(&overlay), 0);
		EXPECT_EQ(overlay.Kind(), kLayerOverlay);
		// The two new roots are the scratch shot and the one that holds the edited overlay.
		EXPECT_EQ(Children(0), withStaging + 2);
		const int32_t second = editor.NewScratchShot();
		EXPECT_EQ(editor.RemoveShot(second), 0);
		EXPECT_EQ(editor.RemoveShot(0), 0);
		EXPECT_EQ(Children(0), withStaging + 2);
	}
	// Two more than at the start: one staging event from each editor. The second editor's scratch
	// shot and overlay root went with it.
	EXPECT_EQ(Children(0), tableChildren + 2);
	EXPECT_EQ(fModel->ShotCount(), 1);
}

}  // namespace

// The scene renderer places layers only through the document's scenes, so
// every model's program must carry them: without, an OpenGL view shows no
// layer at all.
TEST_F(qoPreviewModelTest, EveryModelsProgramComposesWithTheDocumentsScenes)
{
	// Declared before the models, so it is destroyed after them; they hold its address.
	bSceneAssetSource scenes(fManager.get(), nullptr);
	bShotModel live(fManager.get(), &scenes, fTheater.get());
	qoPreviewModel preview(fManager.get(), &scenes, fTheater.get());
	qoEditorModel editor(fManager.get(), &scenes, fTheater.get());
	auto* group = new roMemoryDisplayGroup;
	moMediaRecord format(kMoTypeVideo);
	format.SetInt32(kMoWidth, 64);
	format.SetInt32(kMoHeight, 48);
	roMediaBuffer* output = nullptr;
	ASSERT_EQ(group->CreateOutputDevice(nullptr, &format, 0, &output), 0);
	for (bShotModel* model : std::initializer_list<bShotModel*>{ &live, &preview, &editor }) {
		std::unique_ptr<roRenderProgram> program(model->CreateRenderProgram(group, output, 1, 0));
		EXPECT_EQ(program->SceneCache(), &scenes);
	}
	output->Release();
	group->Release();
}
