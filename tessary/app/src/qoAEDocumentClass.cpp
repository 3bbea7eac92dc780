/*
 * Answers scripts about the open documents. The documents accessor turns a position, name or id
 * into a token, document_property adds a property code to it, and get and set then work on the
 * session the base class finds for that token. Events take another way in: handle_event resolves
 * the event's direct object itself and acts on that session. Saving, transitions and output
 * toggles are run as commands of the document's main window, so they do nothing when it has none.
 * Starting an output is the one request here that waits for its outcome.
 */
#include <cstring>
#include <string>

#include "bAssetManager.h"
#include "eWindowManager.h"
#include "moErrors.h"
#include "qoAEClasses.h"
#include "qoActions.h"
#include "qoApp.h"
#include "qoCommandTarget.h"
#include "qoDocument.h"
#include "qoDocumentSession.h"

// Documents: the open sessions, by position, name or id; their
// properties and the suite's events on them.

namespace {

constexpr uint32_t kDocClassDocument = 'docu';
constexpr uint32_t kClassApplication = 'app ';
constexpr uint32_t kDocClassProperty = 'prop';
constexpr uint32_t kClassLayer = 'wLay';
constexpr uint32_t kClassShot = 'wSht';
constexpr uint32_t kFormIndex = 'indx';
constexpr uint32_t kFormName = 'name';
constexpr uint32_t kDocFormID = 'ID  ';

constexpr uint32_t kPropertyName = 'pnam';
constexpr uint32_t kPropertyID = 'ID  ';
constexpr uint32_t kPropertyAutoLive = 'wALv';
constexpr uint32_t kPropertyHasOutput = 'wHBs';
constexpr uint32_t kPropertyMuted = 'wHMu';
constexpr uint32_t kPropertyTransitionSlot = 'wTPp';
constexpr uint32_t kPropertyTransitionSpeed = 'wTSn';

constexpr const char* kSwitchCommands[] = { "cmd_switch_1", "cmd_switch_2", "cmd_switch_3" };
// Each name is also the tail of a window command: "fast" joined to kGoCommand gives
// "cmd_main_go_fast".
constexpr const char* kSpeedNames[] = { "slowest", "slow", "normal", "fast", "fastest" };
constexpr char kGoCommand[] = "cmd_main_go_";
constexpr char kMutedCommand[] = "cmd_audio_muted_to_speaker_changed";
constexpr char kBroadcastToggle[] = "cmd_broadcast_toggle";
constexpr char kRecordToggle[] = "cmd_save_to_disk_toggle";
constexpr char kTutorialCommand[] = "cmd_open_tutorial_document";
// The door runs on the main thread, which the wait holds up: long enough
// for a start that fails on this computer (the built-in server), far
// shorter than a network output's connect limit (10 s by default).
constexpr int64_t kStartWaitMillis = 5000;

int32_t document_property(uint32_t, const eAEDesc& container, uint32_t, uint32_t, const eAEDesc& keyData,
	eAEDesc& token, void* refcon)
{
	return static_cast<qoAEClassBase*>(refcon)->PropertyOf(container, keyData, qoAEToken::kDocumentProperty, false,
		token);
}

}  // namespace

qoAEDocumentClass::qoAEDocumentClass(qoApp& app, qoCommandTarget* target) : qoAEClassBase(app, target)
{
	// One accessor serves both the 'docu' class and the token's own type, and the properties below
	// likewise accept a container of either kind.
	fAccessors[0].Install(kDocClassDocument, eAEDesc::kNull, &documents, this);
	fAccessors[1].Install(qoAEToken::kDocument, eAEDesc::kNull, &documents, this);
	fAccessors[2].Install(kDocClassProperty, qoAEToken::kDocument, &document_property, this);
	fAccessors[3].Install(kDocClassProperty, kDocClassDocument, &document_property, this);
	// A handler callback is not told which event it serves, so each event gets its own
	// instantiation of on_event with the id built in. A new event needs an entry here and a case
	// in handle_event.
	fHandlers[0].Install(qoAESuite::kClass, qoAESuite::kBroadcastStart, &on_event<qoAESuite::kBroadcastStart>, this);
	fHandlers[1].Install(qoAESuite::kClass, qoAESuite::kBroadcastStop, &on_event<qoAESuite::kBroadcastStop>, this);
	fHandlers[2].Install(qoAESuite::kClass, qoAESuite::kRecordStart, &on_event<qoAESuite::kRecordStart>, this);
	fHandlers[3].Install(qoAESuite::kClass, qoAESuite::kRecordStop, &on_event<qoAESuite::kRecordStop>, this);
	fHandlers[4].Install(qoAESuite::kClass, qoAESuite::kTutorial, &on_event<qoAESuite::kTutorial>, this);
	fHandlers[5].Install(qoAESuite::kClass, qoAESuite::kExternalReference,
		&on_event<qoAESuite::kExternalReference>, this);
	fHandlers[6].Install(qoAESuite::kClass, qoAESuite::kSnapshot, &on_event<qoAESuite::kSnapshot>, this);
	fHandlers[7].Install(qoAESuite::kClass, qoAESuite::kRemoveMedia, &on_event<qoAESuite::kRemoveMedia>, this);
}

int32_t qoAEDocumentClass::documents(uint32_t desiredClass, const eAEDesc&, uint32_t containerClass, uint32_t form,
	const eAEDesc& keyData, eAEDesc& token, void* refcon)
{
	qoApp& app = static_cast<qoAEDocumentClass*>(refcon)->App();
	if (desiredClass != kDocClassDocument && desiredClass != qoAEToken::kDocument)
		return kErrWrongClass;
	// Documents belong to the application: a null container stands for it, and a document inside
	// anything else does not exist.
	if (containerClass != eAEDesc::kNull && containerClass != kClassApplication)
		return kErrNoSuchObject;
	qoDocumentSession* session = nullptr;
	switch (form) {
	case kFormIndex: {
		int32_t index = 0;
		// The session count goes along because a position in a script only has a meaning against
		// the number of documents open at that moment.
		if (int32_t err = PositionFromSelectionData(keyData, int32_t(app.SessionCount()), index, nullptr); err != 0)
			return err;
		if (app.SessionAt(index, &session) != 0)
			return kErrNoSuchObject;
		break;
	}
	case kFormName: {
		zString name;
		if (int32_t err = keyData.GetString(&name); err != 0)
			return err;
		if (app.SessionByName(name.String(), 0, &session) != 0)
			return 0;  // no document of that name: no value, no error
		break;
	}
	case kDocFormID: {
		int32_t id = 0;
		if (int32_t err = keyData.GetInt32(&id); err != 0)
			return err;
		// The cast reverses the one in DocumentSpecifier, so an id too large for a positive
		// int32_t still comes back as the same session.
		if (app.SessionById(uint32_t(id), &session) != 0)
			return kErrNoSuchObject;
		break;
	}
	default:
		return kErrKeyForm;
	}
	// Property 0 means the document itself; get answers it with a specifier instead of a value.
	qoAEToken{ qoAEToken::kDocument, session->SessionId(), 0, 0 }.Store(token);
	return 0;
}

int32_t qoAEDocumentClass::get(qoDocumentSession& session, const qoAEToken& token, const eAEDesc&, eAEDesc& result)
{
	qoDocument* document = session.Document();
	switch (token.property) {
	case 0:
		// The specifier names the document by id, whatever form the script used, so the reference
		// still fits after the document is renamed or the order of sessions changes.
		result = DocumentSpecifier(session.SessionId());
		return 0;
	case kPropertyName: {
		zString name;
		document->DisplayName(name);
		result.CreateString(name);
		return 0;
	}
	case kPropertyID:
		result.SetInt32(int32_t(session.SessionId()));
		return 0;
	case kPropertyAutoLive:
		result.SetBoolean(document->IsAutoLive());
		return 0;
	case kPropertyHasOutput:
		result.SetBoolean(document->HasOutputPreset() || document->HasAdvancedOutput());
		return 0;
	case kPropertyMuted:
		result.SetBoolean(session.Actions()->IsAudioPaused());
		return 0;
	case kPropertyTransitionSlot:
		// The window keeps its pop-ups counted from 0; scripts name them
		// 1 to 3, as they set them.
		result.SetInt32(document->SelectedTransitionSlot() + 1);
		return 0;
	case kPropertyTransitionSpeed:
		// The speed is read back from the transition's duration and not from the word a script
		// last set.
		result.CreateString(
			qoDocument::TransitionSpeedName(document->TransitionDuration(qoDocument::kDefaultTransitionDuration)), -1);
		return 0;
	default:
		return kErrNoSuchObject;
	}
}

int32_t qoAEDocumentClass::set(qoDocumentSession& session, const qoAEToken& token, const eAEDesc& value)
{
	qoDocument* document = session.Document();
	// The id and the has-output flag can be read but not set: they have no case here and end in
	// the default.
	switch (token.property) {
	case kPropertyName: {
		zString name;
		if (int32_t err = value.GetString(&name); err != 0)
			return err;
		document->SetPrettyName(name.String());
		return 0;
	}
	case kPropertyAutoLive: {
		bool on = false;
		if (int32_t err = value.GetBoolean(&on); err != 0)
			return err;
		document->SetAutoLive(on);
		return 0;
	}
	case kPropertyMuted: {
		bool muted = false;
		if (int32_t err = value.GetBoolean(&muted); err != 0)
			return err;
		// The state is changed before the command runs, so whatever answers the command finds the
		// new value. Without a window the change still holds.
		session.Actions()->SetAudioPaused(muted);
		RunWindowCommand(&session, kMutedCommand);
		return 0;
	}
	case kPropertyTransitionSlot: {
		int32_t slot = 0;
		if (int32_t err = value.GetInt32(&slot); err != 0)
			return err;
		// Scripts count from 1 and the table from 0: slot 2 runs kSwitchCommands[1],
		// "cmd_switch_2". A slot such as 0 or 4 runs nothing and is still answered with 0.
		if (slot >= 1 && slot <= 3)
			RunWindowCommand(&session, kSwitchCommands[slot - 1]);
		return 0;
	}
	case kPropertyTransitionSpeed: {
		zString speed;
		if (int32_t err = value.GetString(&speed); err != 0)
			return err;
		// The match is exact, including case: "fast" runs its command, while "Fast" matches no
		// entry and changes nothing.
		for (const char* known : kSpeedNames)
			if (std::strcmp(speed.String(), known) == 0)
				RunWindowCommand(&session, (std::string(kGoCommand) + known).c_str());
		return 0;
	}
	default:
		return kErrNoSuchObject;
	}
}

int32_t qoAEDocumentClass::save(qoDocumentSession& session, const qoAEToken&)
{
	// The answer is 0 whatever comes of the command.
	RunWindowCommand(&session, "cmd_save");
	return 0;
}

// A scripted close never asks to save: the document and its window are
// marked clean first, as the main window asks only for a dirty document.
int32_t qoAEDocumentClass::close(qoDocumentSession& session, const qoAEToken&)
{
	eWindowManager* windows = App().WindowManager();
	const int32_t windowID = session.MainWindowID();
	// This return comes before the dirty marks are cleared, so a document that has no window to
	// close keeps its unsaved state.
	if (windows == nullptr || windowID == 0)
		return 0;
	session.Document()->SetDirty(false);
	windows->SetWindowAsDirty(windowID, false);
	windows->AttemptCloseWindow(windowID);
	return 0;
}

int32_t qoAEDocumentClass::Count(eAEDesc& container, uint32_t elementClass, int32_t* count)
{
	*count = 0;
	qoAEToken read;
	qoDocumentSession* session = nullptr;
	// The container has to be a token whose session is still open; otherwise the count stays at 0
	// and the error is returned.
	if (int32_t err = Resolve(container, &read, &session); err != 0)
		return err;
	// The number of layers is a constant shared by all documents, while shots are counted in this
	// one.
	if (elementClass == kClassLayer)
		*count = qoDocument::kLayerCodeCount;
	else if (elementClass == kClassShot)
		*count = session->Document()->ShotCount();
	else
		return kErrNoSuchObject;
	return 0;
}

// A start with no enabled output of the kind would only open the output
// window: the script hears that nothing is set up instead. A start is
// answered once its outputs started or failed, with the first failure's
// code; the window shows its alert as for a click.
int32_t qoAEDocumentClass::toggle_outputs(qoDocumentSession* session, int32_t job, bool start, const char* toggle)
{
	qoActions* actions = session->Actions();
	// The window command is a toggle, so it may run only when the present state differs from the
	// wanted one. A start while the outputs are already busy would stop them, and a stop while
	// they are idle would start them; both return 0 here instead.
	if (actions->IsOutputTypeBusy(job) == start)
		return 0;
	if (start && actions->CountEnabledOutputs(job) == 0)
		return moerr_no_output_of_type;
	// The mark has to be taken before the command, so that it lies ahead of the starts the command
	// causes. Taken afterwards, it could come too late for an output that fails at once.
	const uint32_t mark = actions->StartMark();
	RunWindowCommand(session, toggle);
	// A stop is not waited for: it returns 0 as soon as the command has been run.
	return start ? actions->WaitForStarts(job, mark, kStartWaitMillis) : 0;
}

template <uint32_t Event>
int32_t qoAEDocumentClass::on_event(const eAEDesc& event, eAEDesc&, void* refcon)
{
	return static_cast<qoAEDocumentClass*>(refcon)->handle_event(Event, event);
}

int32_t qoAEDocumentClass::handle_event(uint32_t eventID, const eAEDesc& event)
{
	// The tutorial needs no open document, so it is answered before the direct object is looked
	// at; each event below fails without one.
	if (eventID == qoAESuite::kTutorial) {
		if (Target() != nullptr)
			Target()->RunAppCommand(kTutorialCommand);
		return 0;
	}
	qoAEToken read;
	qoDocumentSession* session = nullptr;
	if (int32_t err = DirectObject(event, &read, &session); err != 0)
		return err;
	// DirectObject also accepts a layer or a shot of an open document, so the kind has to be
	// checked here.
	if (!read.IsDocument())
		return kErrWrongClass;
	qoActions* actions = session->Actions();
	switch (eventID) {
	case qoAESuite::kBroadcastStart:
	case qoAESuite::kBroadcastStop:
		// Start and stop run the same toggle command; the event id only supplies the direction
		// that toggle_outputs compares with the busy state.
		return toggle_outputs(session, qoActions::kJobBroadcast, eventID == qoAESuite::kBroadcastStart,
			kBroadcastToggle);
	case qoAESuite::kRecordStart:
	case qoAESuite::kRecordStop:
		return toggle_outputs(session, qoActions::kJobRecording, eventID == qoAESuite::kRecordStart, kRecordToggle);
	case qoAESuite::kExternalReference: {
		eAEDesc reference;
		zString text;
		// A reference that is absent or is not text is passed over and answered with 0, unlike the
		// paths of the two events below, which are required.
		if (eAEManager::GetParamDesc(event, qoAESuite::kKeyReference, reference) == 0
			&& reference.GetString(&text) == 0)
			actions->OpenExternalReference(text.String());
		return 0;
	}
	case qoAESuite::kSnapshot: {
		zString text;
		if (int32_t err = TextParameter(event, qoAESuite::kKeySnapshotPath, &text); err != 0)
			return err;
		return actions->SnapshotLiveDisplay(text.String());
	}
	case qoAESuite::kRemoveMedia: {
		zString text;
		if (int32_t err = TextParameter(event, qoAESuite::kKeyPath, &text); err != 0)
			return err;
		bAssetManager* assets = session->Document()->AssetManager();
		// FindByUrl gives 0 when no asset has this path. The document then stays as it is and the
		// script gets no error, so removing the same media twice does no harm.
		if (const int32_t id = assets->FindByUrl(text.String()); id != 0)
			assets->RemoveAsset(id);
		return 0;
	}
	default:
		// Each event installed in the constructor is dealt with above, so those handlers do not
		// reach this.
		return 0;
	}
}
