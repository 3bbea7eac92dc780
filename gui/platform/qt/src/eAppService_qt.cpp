#include "eAppService_qt.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <string>
#include <unistd.h>
#include <vector>

#include "eApp.h"
#include "eRukVocabulary.h"
#include "eWindowManager_qt.h"
#include "zObserverHandler.h"
#include "zQuonStrings.h"
#include "zRecord.h"

namespace {

constexpr const char* kPreferencesCommand = "cmd_ruk_preferences";

}  // namespace

eAppService_qt::eAppService_qt(eWindowManager_qt* manager, QDBusConnection bus) : fManager(manager), fBus(bus) {}

eAppService_qt::~eAppService_qt()
{
	if (fName.isEmpty())
		return;
	fBus.unregisterObject(kPath);
	fBus.unregisterService(fName);
}

int32_t eAppService_qt::Start(const QString& name)
{
	if (!fBus.isConnected() || !fName.isEmpty())
		return -1;
	if (!fBus.registerObject(kPath, this, QDBusConnection::ExportAllSlots))
		return -1;
	if (!fBus.registerService(name)) {
		fBus.unregisterObject(kPath);
		return -1;
	}
	fName = name;
	return 0;
}

int32_t eAppService_qt::Forward(QDBusConnection bus, const QString& name, const QStringList& paths)
{
	if (!bus.isConnected() || bus.interface() == nullptr || !bus.interface()->isServiceRegistered(name).value())
		return -1;
	QDBusMessage call = QDBusMessage::createMethodCall(name, kPath, kInterface, "OpenDocuments");
	call << paths;
	return bus.call(call).type() == QDBusMessage::ReplyMessage ? 0 : -1;
}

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

void eAppService_qt::Quit()
{
	if (!caller_allowed() || fManager->App() == nullptr)
		return;
	fManager->Protect([this] { fManager->App()->Quit_Request(); });
}

void eAppService_qt::Preferences()
{
	if (!caller_allowed() || fManager->App() == nullptr)
		return;
	auto* note = new zRecord();
	note->SetUInt32(kVarWhat, eApp::kCommand);
	note->SetCString(kRukCommand, kPreferencesCommand);
	zObserverHandler::PostNotification(fManager->App()->ObserverID(), note);
}
