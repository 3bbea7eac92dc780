/*
 * Puts the running application on a D-Bus connection under a name, so that a later launch can hand
 * over its command line instead of opening a second studio. Claim decides between the two: it
 * either starts a service or forwards the arguments to the one that holds the name. Calls from the
 * bus arrive in the exported slots, which check the caller's user id before they touch the window
 * manager. Send goes through the event manager instead, which reaches the static handlers that
 * Start installed with this object as their refcon.
 */
#include "eAppService_qt.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <string>
#include <unistd.h>
#include <vector>

#include "eAEManager.h"
#include "eApp.h"
#include "eRukVocabulary.h"
#include "eWindowManager_qt.h"
#include "zCmdLine.h"
#include "zObserverHandler.h"
#include "zQuonStrings.h"
#include "zRecord.h"

namespace {

constexpr const char* kPreferencesCommand = "cmd_ruk_preferences";

}  // namespace

eAppService_qt::eAppService_qt(eWindowManager_qt* manager, QDBusConnection bus) : fManager(manager), fBus(bus)
{
	eAEDBusCodec_qt::RegisterTypes();
}

eAppService_qt::~eAppService_qt()
{
	// An empty name means Start never succeeded, so there is nothing on the bus to take back.
	if (fName.isEmpty())
		return;
	fBus.unregisterObject(kPath);
	fBus.unregisterService(fName);
}

int32_t eAppService_qt::Start(const QString& name)
{
	// A name already held makes a second Start fail, so the object is registered once at most.
	if (!fBus.isConnected() || !fName.isEmpty())
		return -1;
	// The object goes up before the name, so whoever sees the name on the bus finds an object
	// behind it that can answer.
	if (!fBus.registerObject(kPath, this, QDBusConnection::ExportAllSlots))
		return -1;
	if (!fBus.registerService(name)) {
		// Another process took the name first. The object comes down again, leaving the connection
		// as it was.
		fBus.unregisterObject(kPath);
		return -1;
	}
	// From here on the destructor knows that it has a name and an object to unregister.
	fName = name;
	// Only the instance that holds the name answers the system's events.
	fSystemHandlers[0].Install(kSystemSuite, 'oapp', &ae_OpenApplication, this);
	fSystemHandlers[1].Install(kSystemSuite, 'odoc', &ae_OpenDocuments, this);
	fSystemHandlers[2].Install(kSystemSuite, 'pdoc', &ae_PrintDocuments, this);
	fSystemHandlers[3].Install(kSystemSuite, 'quit', &ae_Quit, this);
	fSystemHandlers[4].Install(kSystemSuite, 'pref', &ae_Preferences, this);
	return 0;
}

int32_t eAppService_qt::Forward(QDBusConnection bus, const QString& name, const QStringList& arguments,
	QString* outProblem)
{
	// The text must be a valid pointer. It stays empty on success and says why after each -1.
	outProblem->clear();
	if (!bus.isConnected() || bus.interface() == nullptr) {
		*outProblem = QStringLiteral("there is no session bus");
		return -1;
	}
	if (!bus.interface()->isServiceRegistered(name).value()) {
		*outProblem = QStringLiteral("no studio runs under %1").arg(name);
		return -1;
	}
	QDBusMessage call = QDBusMessage::createMethodCall(name, kPath, kInterface, "CommandLine");
	call << arguments;
	// This blocks until the other process answers or the call times out. An access refusal from
	// caller_allowed comes back as an error message, not as a reply.
	const QDBusMessage answer = bus.call(call);
	if (answer.type() != QDBusMessage::ReplyMessage) {
		*outProblem = QStringLiteral("the studio already running did not answer: %1").arg(answer.errorMessage());
		return -1;
	}
	// CommandLine answers 0 once it has posted the arguments and -1 while its manager has no
	// application.
	if (answer.arguments().value(0).toInt() != 0) {
		*outProblem = QStringLiteral("the studio already running refused the command line");
		return -1;
	}
	return 0;
}

// Only kFirst fills the out pointer, and the caller then owns the service. With kForwarded the
// other process has accepted the arguments; with kNoDoor the problem text says what went wrong.
eAppService_qt::Launch eAppService_qt::Claim(eWindowManager_qt* manager, QDBusConnection bus, const QString& name,
	const QStringList& arguments, std::unique_ptr<eAppService_qt>* out, QString* outProblem)
{
	out->reset();
	outProblem->clear();
	if (!bus.isConnected() || bus.interface() == nullptr) {
		*outProblem = QStringLiteral("there is no session bus");
		return Launch::kNoDoor;
	}
	if (bus.interface()->isServiceRegistered(name).value())
		return Forward(bus, name, arguments, outProblem) == 0 ? Launch::kForwarded : Launch::kNoDoor;
	auto service = std::make_unique<eAppService_qt>(manager, bus);
	// Two launches can both find the name free, yet only one can register it. The loser fails here
	// and forwards its arguments to the winner.
	if (service->Start(name) != 0)
		return Forward(bus, name, arguments, outProblem) == 0 ? Launch::kForwarded : Launch::kNoDoor;
	*out = std::move(service);
	return Launch::kFirst;
}

// Yields -1 when no D-Bus call is being served or the bus can't name the user. User ids are
// unsigned and widened to 64 bits, so even 4294967295 stays positive and none of them equals -1.
int64_t eAppService_qt::caller_uid() const
{
	if (!calledFromDBus() || connection().interface() == nullptr)
		return -1;
	const QDBusReply<uint> uid = connection().interface()->serviceUid(message().service());
	return uid.isValid() ? int64_t(uid.value()) : -1;
}

// Anyone on the session bus may call; only our own user may act.
bool eAppService_qt::caller_allowed() const
{
	if (caller_uid() == int64_t(getuid()))
		return true;
	// Once an error reply is sent, Qt ignores the slot's own return value. That is why the slots
	// can return whatever they like after a refusal.
	if (calledFromDBus())
		sendErrorReply(QDBusError::AccessDenied, "the caller runs as another user");
	return false;
}

void eAppService_qt::OpenDocuments(const QStringList& paths)
{
	if (!caller_allowed())
		return;
	std::vector<std::string> list;
	for (const QString& path : paths)
		list.push_back(path.toStdString());
	fManager->Protect([this, &list] { fManager->OpenDocuments(list); });
}

int eAppService_qt::CommandLine(const QStringList& arguments)
{
	if (!caller_allowed())
		return -1;
	if (fManager->App() == nullptr)
		return -1;
	// All the words are stored before any pointer is taken: a vector that grows moves its strings,
	// and earlier c_str results would dangle.
	std::vector<std::string> words;
	for (const QString& argument : arguments)
		words.push_back(argument.toStdString());
	std::vector<const char*> argv;
	for (const std::string& word : words)
		argv.push_back(word.c_str());
	auto* commandLine = new zRecord();
	zCmdLine::Parse(commandLine, int32_t(argv.size()), argv.data(), false);
	auto* note = new zRecord();
	note->SetUInt32(kVarWhat, eApp::kCommandLine);
	note->AddChild(commandLine);
	zObserverHandler::PostNotification(fManager->App()->ObserverID(), note);
	// 0 tells the caller that the note was posted, not what the application made of it.
	return 0;
}

void eAppService_qt::Quit()
{
	if (!caller_allowed() || fManager->App() == nullptr)
		return;
	fManager->Protect([this] { fManager->App()->Quit_Request(); });
}

void eAppService_qt::Preferences()
{
	if (caller_allowed())
		post_preferences();
}

// Shared by the Preferences slot and the 'pref' event. It doesn't check the caller itself, as both
// the slot and Send have done so before they get here.
void eAppService_qt::post_preferences()
{
	if (fManager->App() == nullptr)
		return;
	auto* note = new zRecord();
	note->SetUInt32(kVarWhat, eApp::kCommand);
	note->SetCString(kRukCommand, kPreferencesCommand);
	zObserverHandler::PostNotification(fManager->App()->ObserverID(), note);
}

// The system's own events, as Send carries them; they run inside Send's
// protection.
int32_t eAppService_qt::ae_OpenApplication(const eAEDesc&, eAEDesc&, void* refcon)
{
	static_cast<eAppService_qt*>(refcon)->fManager->call_os_done_loading_documents();
	return 0;
}

// Files up to the first that is not one; a single file may come without
// its list.
int32_t eAppService_qt::ae_OpenDocuments(const eAEDesc& event, eAEDesc&, void* refcon)
{
	eAEDesc direct;
	eAEManager::GetParamDesc(event, kKeyDirectObject, direct);
	if (!direct.IsList()) {
		// The single descriptor is copied first, because direct itself is turned into the list
		// that then takes it as item 0. The loop below serves both forms that way.
		eAEDesc single = direct;
		direct.CreateList();
		direct.PutDesc(0, single);
	}
	std::vector<std::string> paths;
	for (int32_t i = 0; i < direct.Count(); i++) {
		zString path;
		if (direct.ItemAt(i)->GetFSRef(&path) != 0)
			break;
		paths.push_back(path.String());
	}
	static_cast<eAppService_qt*>(refcon)->fManager->OpenDocuments(paths);
	return 0;
}

int32_t eAppService_qt::ae_PrintDocuments(const eAEDesc&, eAEDesc&, void*)
{
	return 0;
}

int32_t eAppService_qt::ae_Quit(const eAEDesc&, eAEDesc&, void* refcon)
{
	if (eApp* app = static_cast<eAppService_qt*>(refcon)->fManager->App(); app != nullptr)
		app->Quit_Request();
	return 0;
}

int32_t eAppService_qt::ae_Preferences(const eAEDesc&, eAEDesc&, void* refcon)
{
	static_cast<eAppService_qt*>(refcon)->post_preferences();
	return 0;
}

// Carries an event from the bus to the event manager and its answer back. After a refusal or a
// decoding failure the caller gets the error reply, so the 0 returned there is never seen.
int eAppService_qt::Send(uint eventClass, uint eventID, const QMap<uint, QDBusVariant>& params,
	QMap<uint, QDBusVariant>& reply)
{
	if (!caller_allowed())
		return 0;
	eAEDesc event;
	const char* why = "";
	if (eAEDBusCodec_qt::DecodeParams(params, event, &why) != 0) {
		sendErrorReply(QDBusError::InvalidArgs, QString::fromUtf8(why));
		return 0;
	}
	eAEDesc answer;
	int32_t result = 0;
	// The lambda works on locals by reference and its results are read on the next lines, so this
	// depends on Protect running it before it returns.
	fManager->Protect([&] { result = eAEManager::Dispatch(eventClass, eventID, event, answer); });
	// The answer is encoded whatever the result, so a failing handler can still send back what it
	// put there.
	reply = eAEDBusCodec_qt::EncodeReply(answer);
	return result;
}
