// The streaming service's dialogs and status panel on a real X display:
// an Xvfb of the test's own, Qt on xcb, the widget plug-in's kinds, the
// application's descriptions and English texts. The login is typed with
// xdotool against the fake service. With QO_SHOT_DIR set, each window is
// kept there as a PNG picture.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "eIconGroups.h"
#include "ePhoenix.h"
#include "ePurse.h"
#include "eQtTestKit.h"
#include "eResources.h"
#include "eRukVocabulary.h"
#include "eSash.h"
#include "eTestFolder.h"
#include "eView.h"
#include "eWindow.h"
#include "eWindowManager_qt.h"
#include "eWindow_qt.h"
#include "ewKinds.h"
#include "ewPopup.h"
#include "clTovar.h"
#include "qoJSON.h"
#include "qoLoginDialogGlass.h"
#include "qoMetaDataGlass.h"
#include "qoServiceAccount.h"
#include "qoServiceFake.h"
#include "qoServiceSettingsGlass.h"
#include "qoServiceWindowServices.h"
#include "qoSocialUpdateGlass.h"
#include "qoTestSashWindow.h"
#include "qoTestWindowFixture.h"
#include "zRecord.h"
#include "zTestPaths.h"
#include "zXML.h"

namespace {

void service_dialogs_x_load_english_texts()
{
	qoLoadTexts(zTestPath("TESSARY_RESOURCES_DIR"), "patois_service_en.xml");
	qoLoadDialogButtons();
}

// The main window's services with two cameras and nothing running.
class Services : public qoServiceWindowServices {
public:
	// The record is emptied, not merely left alone, so whatever the caller had in it is gone and
	// no stored settings are found.
	void LoadSettings(const char*, zRecord& out) override { out.MakeEmpty(); }
	void SaveSettings(const char*, const zRecord&) override {}
	void VideoCaptureSources(zRecord& out) override
	{
		// Both fields of a camera hold the same string, so a lookup by 'runi' and one by "name"
		// find the same entry.
		for (const char* name : {"Desk camera", "Room camera"}) {
			auto* camera = new zRecord;
			camera->SetCString('runi', name);
			camera->SetCString("name", name);
			out.AddChild(camera);
		}
	}
	// The live input is the second camera on purpose of the check in the last test: a popup that
	// merely took the first entry would show "Desk camera" and fail there.
	zString LiveInput() override { return zString("Room camera"); }
	void ReplaceLiveInput(const char*) override {}
	void RestoreLiveInput() override {}
	bool AnyOutputsRunning() override { return false; }
};

// Return and Enter in the window become the command the application's
// keymap gives them ("cmd_return_key"): the Qt window does not look keys
// up in the keymap yet, so the test binds that one key itself.
class ReturnKey : public QObject {
public:
	// Installed on the application, the filter sees the events of every widget before the widgets
	// do, so eventFilter has to narrow them down to the one window.
	ReturnKey(QWidget* window, eSash* sash) : fWindow(window), fSash(sash) { qApp->installEventFilter(this); }
	~ReturnKey() override { qApp->removeEventFilter(this); }
	bool eventFilter(QObject* target, QEvent* event) override
	{
		// Qt offers a key press to the native window object first and then to the focused widget.
		// The cast gives null for the former, so the key passes through there and is acted on only
		// when it reaches a widget.
		auto* widget = qobject_cast<QWidget*>(target);
		if (event->type() != QEvent::KeyPress || widget == nullptr || widget->window() != fWindow)
			return false;
		const int key = static_cast<QKeyEvent*>(event)->key();
		if (key != Qt::Key_Return && key != Qt::Key_Enter)
			return false;
		fSash->HandleCommand("cmd_return_key");
		// True ends the event here, so the focused field does not handle the same Return a second
		// time.
		return true;
	}

private:
	// Bare pointers, not owned. The filter is a local of the test body, so it is gone before
	// TearDown closes the window and its sash.
	QWidget* fWindow;
	eSash* fSash;
};

class qoServiceDialogsX : public qoTestWindowFixture {
protected:
	void SetUp() override
	{
		qoTestWindowFixture::SetUp();
		// A skip or a fatal failure in the base SetUp only returns from that call, so it has to be
		// asked for before this one goes on without a display.
		if (IsSkipped() || HasFatalFailure())
			return;
		service_dialogs_x_load_english_texts();
		fResources.SetBasePaths(zString(zTestPath("TESSARY_RESOURCES_DIR")), zString(""));
		fPurse.resources = &fResources;
		fPhoenix.RegisterBuiltInViews();
		// The descriptions name their views by these strings, so the makers are registered before
		// a tree is built from them.
		fPhoenix.RegisterView("eStaticText", &ewStaticText::Make);
		fPhoenix.RegisterView("eButton", &ewButton::Make);
		fPhoenix.RegisterView("eCheckBox", &ewCheckBox::Make);
		fPhoenix.RegisterView("eTextField", &ewTextField::Make);
		fPhoenix.RegisterView("ePopup", &ewPopup::Make);
		// All four descriptions go into the one fPhoenix, so a test can open any of the windows by
		// its gui name. A load that does not return 0 is fatal, and the test body is then not run.
		for (const char* file : {"glimova_login_dialog.xml", "glimova_settings_dialog.xml",
				 "glimova_recording_meta_data_dialog.xml", "glimova_status_panel.xml"})
			ASSERT_EQ(fPhoenix.Load(zString(zTestPath("TESSARY_RESOURCES_DIR", file).c_str()), "pro"), 0);
	}
	void TearDown() override
	{
		// The window goes first because its glass was given fAccount. Only then is the fixture's
		// own reference released, which is null in a test that ended before making an account.
		Close();
		if (fAccount != nullptr)
			fAccount->Release();
		qoTestWindowFixture::TearDown();
	}

	// Shows the description with the glass embedded at the top left.
	void Show(const char* gui, eGlass* glass, int width, int height)
	{
		OpenWindow("service dialogs", fPurse, fPhoenix, gui, glass, width, height);
	}
	QWidget* Widget(const char* view)
	{
		return qoWidgetOf(fSash, view);
	}
	std::string ButtonText(const char* view)
	{
		auto* button = qobject_cast<QPushButton*>(Widget(view));
		return button != nullptr ? button->text().toStdString() : "<none>";
	}
	void ClickInto(const char* view, const std::string& then)
	{
		QWidget* widget = Widget(view);
		ASSERT_NE(widget, nullptr) << view;
		// xdotool works in screen coordinates, so the middle of the widget is mapped from its own
		// coordinates to the screen's.
		const QPoint at = widget->mapToGlobal(widget->rect().center());
		// The further steps are part of the same xdotool call, so they follow the click in order.
		// The call runs beside the test, which stays free to serve the events it causes.
		RunInBackground("xdotool mousemove " + std::to_string(at.x()) + " " + std::to_string(at.y()) + " click 1 " + then);
	}
	bool TriggeredClose()
	{
		// The wish to close is a flag in the window's sash row, taken as false while it is not
		// set.
		return fWindow->SashRow().AsBool(kRukTriggerClose, false);
	}
	// The screen as a PNG picture in QO_SHOT_DIR, when it is set.
	void Shot(const char* name)
	{
		const char* folder = std::getenv("QO_SHOT_DIR");
		if (folder == nullptr)
			return;
		// The whole root window is taken, not just the test's own. The status checked below is
		// that of convert, the last command of the pipe, and a failure does not end the test.
		const std::string command = "xwd -root -silent -display " + std::string(fServer.Name()) + " | convert xwd:- "
			+ folder + "/" + name + ".png";
		EXPECT_EQ(std::system(command.c_str()), 0) << command;
	}

	// Members are destroyed in reverse order, so the resources outlive the purse that points to
	// them.
	eResources fResources;
	ePurse fPurse;
	ePhoenix fPhoenix;
	Services fServices;
	// One reference per test, made by the test body and released in TearDown. The glass gets the
	// same pointer.
	qoServiceAccount* fAccount = nullptr;
};

// The operator types a name and password and presses Return: the login
// goes to the fake with the password's digest and the dialog closes.
TEST_F(qoServiceDialogsX, TypedLoginWithReturnLogsIn)
{
	qoServiceFake fake;
	ASSERT_TRUE(fake.IsRunning());
	fAccount = new qoServiceAccount;
	zRecord settings;
	Show("glimova_login_dialog_gui",
		new qoLoginDialogGlass(fPurse, 0, fAccount, 'logI', settings, fake.Settings()), 420, 190);
	// Made after Show, because the window and the sash exist only from then on.
	ReturnKey returnKey(fWindow->Widget(), fSash);
	EXPECT_EQ(ButtonText("glimova_login"), "Log In");
	// xdotool sends typed keys to whichever window has the focus, so this one has to be active
	// before the typing starts.
	fWindow->Widget()->activateWindow();

	// The pause lets the click move the focus before the first letter arrives. The inner quotes
	// keep the name with its blank as one argument.
	ClickInto("auth_user", "sleep 0.2 type 'anna smith'");
	// The text is read from the view, not from the widget, so the letters have to come all the way
	// through. Waiting for the full name also keeps its last letters from landing in the password
	// field that is clicked next.
	ASSERT_TRUE(Until([&] { return std::string(fSash->ViewFindByName("auth_user")->AsCString(kRukText, "")) == "anna smith"; }));
	ClickInto("auth_pwd", "sleep 0.2 type pa55w0rd");
	ASSERT_TRUE(Until([&] { return std::string(fSash->ViewFindByName("auth_pwd")->AsCString(kRukText, "")) == "pa55w0rd"; }));
	// The view holds the password as typed, as the wait above shows; only the widget hides it.
	EXPECT_EQ(qobject_cast<QLineEdit*>(Widget("auth_pwd"))->echoMode(), QLineEdit::Password);
	Shot("glimova_login");

	RunInBackground("xdotool key Return");
	// On a timeout the number of requests tells whether anything reached the fake at all.
	ASSERT_TRUE(Until([&] { return TriggeredClose(); })) << fake.Requests().size();
	EXPECT_TRUE(fAccount->IsLoggedIn());
	EXPECT_STREQ(fAccount->GetChannelCode(), "chan-1");
	zString digest;
	bool sent = false;
	// The login need not be the only request, so all lines are searched. The pattern spans both
	// attributes, so their order and the single blank between them count, and the digest has to be
	// lower-case hex.
	for (const std::string& line : fake.Requests())
		sent = sent || line.find("userName=\"anna smith\" sha1Password=\"" + std::string(sha1_hex_lower(digest, "pa55w0rd")))
			!= std::string::npos;
	EXPECT_TRUE(sent);
}

// The professional edition's login, as its main window describes it,
// draws the edition's picture above the fields, pixel for pixel.
TEST_F(qoServiceDialogsX, TheProfessionalLoginDrawsItsPicture)
{
	zRecord description;
	ASSERT_EQ(zXML::ParseFile(zXML::kOptAttributes, &description, zTestPath("TESSARY_RESOURCES_DIR", "glimova_login_dialog.xml").c_str()), 0);
	ASSERT_TRUE(qoLoginDialogGlass::AddProfessionalPicture(description));
	eTestFolder folder;
	ASSERT_EQ(zXML::WriteFile(zXML::kOptAttributes, &description, (folder / "login_pro.xml").c_str(), "\n", 0), 0);
	// fPhoenix already holds this file without the picture, so the changed copy is loaded into a
	// store of its own.
	ePhoenix phoenix;
	phoenix.RegisterBuiltInViews();
	phoenix.RegisterView("eStaticText", &ewStaticText::Make);
	phoenix.RegisterView("eButton", &ewButton::Make);
	phoenix.RegisterView("eCheckBox", &ewCheckBox::Make);
	phoenix.RegisterView("eTextField", &ewTextField::Make);
	ASSERT_EQ(phoenix.Load(zString((folder / "login_pro.xml").c_str()), "pro"), 0);
	eIconGroups icons(&fResources);
	fPurse.iconGroups = &icons;

	qoServiceFake fake;
	fAccount = new qoServiceAccount;
	zRecord settings;
	OpenWindow("service dialogs", fPurse, phoenix, qoLoginDialogGlass::kGUIName,
		new qoLoginDialogGlass(fPurse, 0, fAccount, 'logI', settings, fake.Settings()), 420, 280);
	const QImage wanted(QString::fromStdString(zTestPath("TESSARY_RESOURCES_DIR", "glimova_login_pro.png")));
	ASSERT_FALSE(wanted.isNull());
	auto* label = qobject_cast<QLabel*>(Widget(qoLoginDialogGlass::kPictureView));
	ASSERT_NE(label, nullptr);
	// The label can exist before its picture does, so the pixmap is waited for.
	ASSERT_TRUE(Until([&] { return !label->pixmap().isNull(); }));
	// QImage counts images of different pixel formats as unequal, and a pixmap need not keep the
	// file's format, so the shown picture is converted first.
	const QImage shown = label->pixmap().toImage().convertToFormat(wanted.format());
	EXPECT_EQ(shown.size(), wanted.size());
	EXPECT_TRUE(shown == wanted) << "the picture as the file holds it";
	// Above the user name, inside the window.
	EXPECT_LT(label->mapTo(fWindow->Widget(), QPoint(0, 0)).y(),
		Widget("auth_user")->mapTo(fWindow->Widget(), QPoint(0, 0)).y());
	Shot("glimova_login_pro");
	// The icons and the phoenix are locals of this body. TearDown's Close would come after they
	// are gone, so the window is closed here and the purse's pointer cleared after it.
	Close();
	fPurse.iconGroups = nullptr;
}

// The status panel's clock, moved by the test.
int64_t gPanelMicros = 0;
int64_t panel_clock()
{
	return gPanelMicros;
}

// The status panel in a window of the Qt layer, whose ticker is the real
// window manager's timer: once an update went, the age under it follows
// the panel's clock tick by tick.
TEST_F(qoServiceDialogsX, TheLastUpdatesAgeFollowsTheWindowsTicker)
{
	qoPatoisTexts texts;
	qoServiceFake fake;
	ASSERT_TRUE(fake.IsRunning());
	fAccount = new qoServiceAccount;
	zRecord reply;
	ASSERT_TRUE(json_parse(reply, "{\"success\":true,\"sessionId\":\"S1\",\"channels\":[{\"channelCode\":"
								   "\"chan-1\",\"title\":\"Channel\"}]}"));
	// The parsed reply takes the place of a login over the network; the channel chosen next is the
	// one it lists.
	fAccount->SetLoginReply(reply);
	fAccount->SetChannelCode("chan-1");

	eWindowManager_qt manager(nullptr, fPurse);
	eWindow* window = manager.NewWindow(zRecord(), zRecord(), 0);
	ASSERT_NE(window, nullptr);
	eView* tree = nullptr;
	ASSERT_EQ(fPhoenix.NewGUI(fPurse, zString("/app/gui/*[@name='glimova_status_panel_gui']"), &tree), 0);
	eSash* sash = eSash::Factory(fPurse, manager.SashData(), manager.SashData()->AddSash(), zRecord());
	sash->CreateHierarchy(tree);
	// As an observer of the main loop's handler, the sash gets the notes posted to it while events
	// are processed.
	manager.MainEventLoop_ObserverHandler()->AddObserver(sash);
	window->InstallSash(sash);
	// In microseconds, so the panel's time starts at 1000 s. It stands still until the ages below
	// move it, so the update is stamped with exactly this value.
	gPanelMicros = 1000000000;
	auto* panel = new qoSocialUpdateGlass(fPurse, nullptr, fServices, fAccount, fake.Settings());
	panel->SetClock(&panel_clock);
	window->EmbedGlass(panel);
	static_cast<eWindow_qt*>(window)->Widget()->resize(520, 110);
	window->Show(true);
	ASSERT_EQ(panel->Ticker_Start(20), 0);

	const auto shown = [&] {
		sash->LockRead();
		eView* view = sash->ViewFindByName("glimova_last_update_text");
		// The title is copied into a string before the lock is given back, since the pointer
		// belongs to the view.
		const std::string title = view != nullptr ? view->AsCString(kTovarTitle, "") : "<none>";
		sash->UnlockRead();
		return title;
	};
	// The text has to be in the view before the command runs, because the command sends what
	// stands there.
	sash->LockWrite();
	sash->ViewFindByName("glimova_update_text")->SetCString(kRukText, "on air at nine");
	sash->UnlockWrite();
	sash->HandleCommand("cmd_glimova_update");
	EXPECT_TRUE(eProcessEventsUntil([&] { return shown() == "Just Updated: on air at nine"; })) << shown();
	// The labels fit seconds rounded down to fives and whole minutes: 12 gives 10, 59 gives 55, 61
	// gives 1 in the singular, and 150 gives 2.
	const struct {
		int64_t seconds;
		const char* label;
	} kAges[] = {{12, "10 secs ago: on air at nine"}, {59, "55 secs ago: on air at nine"},
		{61, "1 min ago: on air at nine"}, {150, "2 mins ago: on air at nine"}};
	for (const auto& age : kAges) {
		SCOPED_TRACE(age.label);
		// Each age counts from the update at 1000 s, not from the age before it: 150 s sets
		// 1150000000. Nothing else is called, so a changed label has to come from the ticker.
		gPanelMicros = 1000000000 + age.seconds * 1000000;
		EXPECT_TRUE(eProcessEventsUntil([&] { return shown() == age.label; })) << shown();
	}
	auto* label = qobject_cast<QLabel*>(qoWidgetOf(sash, "glimova_last_update_text"));
	ASSERT_NE(label, nullptr);
	// The loop above read the view's title; the Qt label is waited for separately, as it may
	// follow later.
	EXPECT_TRUE(eProcessEventsUntil([&] { return label->text() == "2 mins ago: on air at nine"; }))
		<< label->text().toStdString();
	manager.CloseWindow(window);
	// Deletions queued with deleteLater are carried out now, while the fake and the account still
	// exist; no event loop runs after this to do it.
	QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Each of the other windows shows its texts; with QO_SHOT_DIR set, each
// is kept as a picture.
TEST_F(qoServiceDialogsX, TheOtherWindowsShowTheirTexts)
{
	zRecord settings;
	Show("glimova_settings_dialog_gui",
		new qoServiceSettingsGlass(fPurse, 0, 'setD', settings, nullptr, fServices), 560, 200);
	EXPECT_TRUE(Until([&] { return ButtonText("glimova_settings_popup") == "Standard SD Quality 4:3"; }))
		<< ButtonText("glimova_settings_popup");
	EXPECT_TRUE(Until([&] { return ButtonText("glimova_camera_popup") == "Room camera"; }));
	// Only the first 16 characters are compared, exactly the length of the expected text, so the
	// rest of the sentence may change.
	EXPECT_EQ(std::string(fSash->ViewFindByName("glimova_settings_description")->AsCString('titl', "")).substr(0, 16),
		"480 x 360, 800 k");
	Shot("glimova_settings");
	// Show uses the fixture's one window and sash, so each window is closed before the next is
	// opened.
	Close();

	zRecord metadata;
	metadata.SetCString("title", "Evening show");
	metadata.SetCString("tags", "news, live");
	Show("glimova_recording_meta_data_dialog_gui", new qoMetaDataGlass(fPurse, 0, nullptr, metadata), 460, 160);
	EXPECT_TRUE(Until([&] { return ButtonText("meta_data_save") == "Save"; }));
	EXPECT_EQ(qobject_cast<QLineEdit*>(Widget("meta_data_title"))->text(), QString("Evening show"));
	Shot("glimova_recording_meta_data");
	Close();

	// This account never logs in, and the gateway is an address of the machine itself, so no
	// request can leave it. TearDown closes this last window and releases the account.
	fAccount = new qoServiceAccount;
	qoServiceSettings service;
	service.gatewayURL = "https://127.0.0.1:9";
	Show("glimova_status_panel_gui", new qoSocialUpdateGlass(fPurse, nullptr, fServices, fAccount, service), 520, 110);
	EXPECT_TRUE(Until([&] { return ButtonText("glimova_update_button") == "Update"; }));
	Shot("glimova_status_panel");
}

}  // namespace
