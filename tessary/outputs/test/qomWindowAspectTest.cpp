/*
 * Checks that the main window's glass refuses a new aspect ratio while an output job is starting
 * or running, and accepts it once the job has stopped. The fixture embeds the glass in a sash with
 * a fake window, so a menu command goes the way it would in the application. The test holds a
 * recording at a gate, opens the gate, then stops the job, and tries the same change at each
 * stage. Alerts are collected in a static list, since the dialogs are created by a factory and not
 * by the test.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "bShotModel.h"
#include "eDialogOptions.h"
#include "ePhoenix.h"
#include "eSashTestKit.h"
#include "moOutputAccessor.h"
#include "qoActions.h"
#include "qoDocument.h"
#include "qoOutputsTestSupport.h"
#include "qomWindowGlass.h"

namespace {

constexpr int kWindowAspectWaitMillis = 10000;

// The alerts the window asks for, by their message.
class AlertDialog : public eFakeDialog {
public:
	using eFakeDialog::eFakeDialog;
	void Configure(uint32_t type, const char* icon, const eDialogOptions& options) override
	{
		eFakeDialog::Configure(type, icon, options);
		gMessages.push_back(options.message.String());
	}
	static inline std::vector<std::string> gMessages;
};

// The main window's glass over a session whose recording waits at the
// writing fakes' gate: starting, then running, then stopped.
class qomWindowAspectTest : public qoOutputsFixture {
protected:
	void SetUp() override
	{
		qoOutputsFixture::SetUp();
		fPlatform = std::make_unique<eFakePlatformHooks>(fLog);
		AlertDialog::gMessages.clear();
		// The lambda captures nothing and reads the hooks' log only when a dialog is made, so
		// fPlatform must exist by then.
		eSash::SetDialogFactory([](ePurse&, int32_t, const eOSData&, int32_t) -> eWindowDialog* {
			return new AlertDialog(++eFakePlatformHooks::gNextID, *eFakePlatformHooks::gLog);
		});
		fPhoenix.RegisterBuiltInViews();
		fSashID = fSashData.AddSash();
		fSash = eSash::Factory(fPurse, &fSashData, fSashID, zRecord());
		eView* tree = nullptr;
		ASSERT_EQ(fPhoenix.NewGUIFromXML(fPurse, zString("<eView name='main'/>"), &tree), 0);
		fSash->CreateHierarchy(tree);
		fWindowHandler.AddObserver(fSash);
		fWindow.fSash = fSash;
		fSash->AttachToWindow(&fWindow);
		fSash->EmbedGlass(new qomWindowGlass(fPurse, fSession.get(), nullptr));
		Pump();
		AlertDialog::gMessages.clear();  // the window has no video views
	}
	void TearDown() override
	{
		fSash->DetachFromWindow();
		// The sash's observer ID is needed here, so the sash is deleted only afterwards.
		fWindowHandler.RemoveObserver(fSash->ObserverID());
		delete fSash;
		fPlatform.reset();
		qoOutputsFixture::TearDown();
	}
	void Pump()
	{
		// The second queue is polled only when the first gives nothing; the loop ends when both
		// are empty in one pass.
		while (fWindowHandler.ObserveOneMessage() == 0 || fHandler.ObserveOneMessage() == 0) {
		}
	}
	// The HD aspect ratio asked for: whether the document took it.
	bool ChangeTakes()
	{
		AlertDialog::gMessages.clear();
		// Starting from another ratio each time keeps an earlier success from passing for a new
		// one.
		fSession->Document()->SetAspectRatioType('ntsc');
		fSash->HandleCommand("cmd_aspect_ratio_HDV_1080");
		Pump();
		const bool took = fSession->Document()->AspectRatioType() == uint32_t('108V');
		// Document and live model must agree: 16:9 is about 1.78, above the limit, and 4:3 about
		// 1.33, below it.
		EXPECT_EQ(took, fSession->Document()->LiveModel()->AspectRatio() > 1.5f);
		EXPECT_EQ(AlertDialog::gMessages,
			took ? std::vector<std::string>{} : std::vector<std::string>{"chg_aspect_ratio_while_output"});
		return took;
	}

	std::vector<std::string> fLog;
	std::unique_ptr<eFakePlatformHooks> fPlatform;
	ePurse fPurse;
	ePhoenix fPhoenix;
	eSashData fSashData;
	int32_t fSashID = 0;
	eFakeOSWindow fWindow;
	zObserverHandler fWindowHandler{"main window"};
	eSash* fSash = nullptr;
};

// A recording that is starting or running keeps the aspect ratio; once it
// stopped the ratio changes.
TEST_F(qomWindowAspectTest, AnOutputStartingOrRunningKeepsTheAspectRatio)
{
	SetOutputs({Output(kMoOutputDiskFile, Path("gate.quill").c_str())});
	qoActions* actions = fSession->Actions();
	ASSERT_EQ(actions->StartOutputsOfType(qoActions::kJobRecording, nullptr, 0), 0);
	ASSERT_TRUE(qoWaitAtGate(kWindowAspectWaitMillis));
	ASSERT_TRUE(actions->HasStartingOutputs());
	EXPECT_FALSE(ChangeTakes()) << "starting";

	qoOpenGate();
	// Opening the gate does not make the job running at once, so messages are pumped until it is,
	// or until the deadline.
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWindowAspectWaitMillis);
	while (!actions->HasRunningOutputs() && std::chrono::steady_clock::now() < deadline) {
		Pump();
		std::this_thread::yield();
	}
	ASSERT_TRUE(actions->HasRunningOutputs());
	EXPECT_FALSE(ChangeTakes()) << "running";

	ASSERT_EQ(actions->StopOutputsOfType(qoActions::kJobRecording, nullptr), 0);
	EXPECT_TRUE(ChangeTakes()) << "stopped";
}

}  // namespace
