#pragma once
#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <sys/types.h>

#include "eAEDBusCodec_qt.h"
#include "eAEManager.h"

class eWindowManager_qt;

// The application's door on the session bus, under its reverse-domain
// name at path "/": OpenDocuments opens files as the system's
// open-documents request does, CommandLine posts a later start's command
// line to the application as 'cmLn', Quit asks to quit, Preferences sends
// "cmd_ruk_preferences". Send carries one Apple event, its parameters
// and results as descriptors (see eAEDBusCodec_qt), to the handlers
// installed at that time; it answers the handler's result code. Only
// callers running as our own user are answered; any other gets an
// access-denied error and changes nothing. Main thread.
class eAppService_qt : public QObject, protected QDBusContext {
	Q_OBJECT
	Q_CLASSINFO("D-Bus Interface", "org.vantrel.Application")

public:
	static constexpr const char* kPath = "/";
	static constexpr const char* kInterface = "org.vantrel.Application";
	// The system's events of class 'aevt' that Send carries: open the
	// application ('oapp', the documents-loaded call once), open documents
	// ('odoc', '----' a list of files), print ('pdoc', nothing), quit
	// ('quit') and preferences ('pref').
	static constexpr uint32_t kSystemSuite = 'aevt';
	static constexpr uint32_t kKeyDirectObject = '----';

	eAppService_qt(eWindowManager_qt* manager, QDBusConnection bus);
	~eAppService_qt() override;

	// Takes the name and offers the object: 0, or -1 when the bus is not
	// connected or the name is taken (another instance runs).
	int32_t Start(const QString& name);
	// A second launch hands its command line (its arguments without the
	// program, paths already absolute) to the instance that holds the name:
	// 0 when that one took it, else -1 with the reason in outProblem.
	static int32_t Forward(QDBusConnection bus, const QString& name, const QStringList& arguments,
		QString* outProblem);

	enum class Launch { kFirst, kForwarded, kNoDoor };
	// At start-up: the first instance takes the name and keeps the door
	// open in out (kFirst); a later one hands its command line to it and
	// should exit (kForwarded). Without a session bus, or when the name is
	// held but its holder does not take the command line, the program runs
	// without a door (kNoDoor), with the reason in outProblem.
	static Launch Claim(eWindowManager_qt* manager, QDBusConnection bus, const QString& name,
		const QStringList& arguments, std::unique_ptr<eAppService_qt>* out, QString* outProblem);

public slots:
	void OpenDocuments(const QStringList& paths);
	// Answers 0 once the command line is posted, -1 when no application
	// runs.
	int CommandLine(const QStringList& arguments);
	void Quit();
	void Preferences();
	// The maps are eAEWireParams, spelt out: the bus looks slot types up by
	// the name written here.
	int Send(uint eventClass, uint eventID, const QMap<uint, QDBusVariant>& params,
		QMap<uint, QDBusVariant>& reply);

protected:
	// The uid the bus gives for the caller of the message being handled;
	// -1 when it cannot tell.
	virtual int64_t caller_uid() const;

private:
	static int32_t ae_OpenApplication(const eAEDesc& event, eAEDesc& reply, void* refcon);
	static int32_t ae_OpenDocuments(const eAEDesc& event, eAEDesc& reply, void* refcon);
	static int32_t ae_PrintDocuments(const eAEDesc& event, eAEDesc& reply, void* refcon);
	static int32_t ae_Quit(const eAEDesc& event, eAEDesc& reply, void* refcon);
	static int32_t ae_Preferences(const eAEDesc& event, eAEDesc& reply, void* refcon);
	bool caller_allowed() const;
	void post_preferences();

	eWindowManager_qt* const fManager;
	QDBusConnection fBus;
	QString fName;  // taken by Start, released at destruction
	eAEEventHandler fSystemHandlers[5];  // 'oapp', 'odoc', 'pdoc', 'quit', 'pref'
};
