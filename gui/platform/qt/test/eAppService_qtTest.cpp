/*
 * Runs eAppService_qt against a dbus-daemon of its own and checks both what callers are answered
 * and what reaches the application. The base fixture starts the daemon, connects to it and builds
 * the window manager; a test then starts a service under kName and calls it from the gdbus
 * program, or from a further connection in this process. The service answers on the test's own
 * thread, so waiting for a call means processing events, and a blocking wait there would hold up
 * the very answer it waits for. What the application was asked to do is read back, in order, from
 * ServiceApp's log. The second fixture adds a scriptable class, an accessor and an echo handler,
 * so that events can be sent as descriptors and their replies compared.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMetaType>
#include <QDBusPendingCall>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "eAEClass.h"
#include "eAEDBusCodec_qt.h"
#include "eAEManager.h"
#include "eApp.h"
#include "eAppService_qt.h"
#include "eHiero_RemoteAccess_ae.h"
#include "eQtTestKit.h"
#include "eTrackingState.h"
#include "eWindowManager_qt.h"
#include "zCmdLine.h"

namespace {

// Each test has a daemon of its own, so the same name is free again at every start.
constexpr const char* kName = "org.vantrel.ServiceTest";

// An application that logs the system's requests.
class ServiceApp : public eApp {
public:
	int32_t Startup() override { return 0; }
	int32_t Startup_CommandLine(zRecord* commandLine) override
	{
		std::string line = "command line";
		// The default handed in is nullptr, so the first index without an argument ends the loop.
		for (int32_t i = 0; const char* argument = zCmdLine::Arg_IdxAsCString(commandLine, i, nullptr); ++i)
			line += std::string(" ") + argument;
		fLog.push_back(line);
		return 0;
	}
	const char* GUIVariantName() override { return nullptr; }
	int32_t OpenDocument(const char* path, bool) override
	{
		fLog.push_back(std::string("open ") + path);
		return 0;
	}
	void Startup_OSDoneLoadingDocuments() override { fLog.push_back("loaded"); }
	void Quit_Request() override { fLog.push_back("quit"); }

	std::vector<std::string> fLog;
};

// A service that takes every caller for another user.
class StrangerService : public eAppService_qt {
public:
	using eAppService_qt::eAppService_qt;

protected:
	// Widened to 64 bits before the addition, so the sum cannot wrap and differs from this
	// process's own uid whatever that is.
	int64_t caller_uid() const override { return int64_t(getuid()) + 1; }
};

// A private session bus for the test, never the machine's.
class eAppService_qtFixture : public ::testing::Test {
protected:
	void SetUp() override
	{
		// The address is printed to standard output, where QProcess can read it. Without --nofork
		// the daemon could leave the process that fDaemon watches, and terminate() would miss it.
		fDaemon.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
		// A daemon that ends at once also ends the wait; the empty address then fails the
		// assertion below.
		ASSERT_TRUE(eProcessEventsUntil(
			[this] { return fDaemon.canReadLine() || fDaemon.state() == QProcess::NotRunning; }));
		fAddress = QString::fromUtf8(fDaemon.readLine()).trimmed();
		ASSERT_FALSE(fAddress.isEmpty());
		fBus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(fAddress, "ruk_service_test"));
		ASSERT_TRUE(fBus->isConnected());
		fManager = std::make_unique<eWindowManager_qt>(&fApp, fApp.Purse());
		fManager->SetWaitForOS(true);
	}
	void TearDown() override
	{
		// The manager goes while the bus is still there, and the daemon goes last.
		fManager.reset();
		// TearDown also runs after a failed assertion in SetUp, when the connection may not have
		// been made.
		if (fBus != nullptr)
			QDBusConnection::disconnectFromBus("ruk_service_test");
		// disconnectFromBus only gives up Qt's name for the connection; the connection itself
		// lasts as long as a QDBusConnection refers to it, so this handle has to go too.
		fBus.reset();
		fDaemon.terminate();
		// Waits for the end, so that fDaemon is not destroyed with its process still running.
		EXPECT_TRUE(eProcessEventsUntil([this] { return fDaemon.state() == QProcess::NotRunning; }));
	}
	// Calls a method through gdbus, as another program would: true when
	// it answered without an error.
	bool Call(const char* method, const QStringList& arguments = {}, QString* output = nullptr)
	{
		QProcess gdbus;
		QStringList args = {"call", "--address", fAddress, "--dest", kName, "--object-path", "/", "--method",
			QString(eAppService_qt::kInterface) + "." + method};
		args += arguments;
		// gdbus prints errors to standard error; merging the channels, which must be set before
		// the start, puts them into the output a failing test shows.
		if (output != nullptr)
			gdbus.setProcessChannelMode(QProcess::MergedChannels);
		gdbus.start("gdbus", args);
		// Not waitForFinished(): gdbus waits for the service, and the service needs this thread's
		// events to answer.
		if (!eProcessEventsUntil([&] { return gdbus.state() == QProcess::NotRunning; }))
			return false;
		if (output != nullptr)
			*output = QString::fromUtf8(gdbus.readAllStandardOutput()).trimmed();
		// The exit code means something only after a normal exit, so both are asked.
		return gdbus.exitStatus() == QProcess::NormalExit && gdbus.exitCode() == 0;
	}
	void RunLoop()
	{
		// Set before the loop is entered, since MessageLoop returns only once something quits it.
		// Events get 200 ms to arrive.
		QTimer::singleShot(200, [this] { fManager->QuitEventLoop(); });
		fManager->MessageLoop();
	}

	// Declared ahead of fManager, which is given its address, so it is destroyed later.
	ServiceApp fApp;
	std::unique_ptr<eWindowManager_qt> fManager;
	std::unique_ptr<QDBusConnection> fBus;
	QString fAddress;
	QProcess fDaemon;  // the private bus
};

}  // namespace

TEST_F(eAppService_qtFixture, WithoutARequestTheDocumentsLoadedCallComesOnce)
{
	eAppService_qt service(fManager.get(), *fBus);
	ASSERT_EQ(service.Start(kName), 0);
	RunLoop();
	// The second run must add no entry to the log.
	RunLoop();
	EXPECT_EQ(fApp.fLog, (std::vector<std::string>{"loaded"}));
}

TEST_F(eAppService_qtFixture, DocumentsOpenBeforeStartUpEndsAndTheLoadedCallIsNotRepeated)
{
	eAppService_qt service(fManager.get(), *fBus);
	ASSERT_EQ(service.Start(kName), 0);
	// Call processes events while it waits, so these documents are opened before MessageLoop has
	// run at all. The argument is one array in GVariant text, which keeps the path with a space in
	// one piece.
	ASSERT_TRUE(Call("OpenDocuments", {"['/tmp/a.vtl', '/tmp/b c.vtl']"}));
	RunLoop();
	ASSERT_TRUE(Call("OpenDocuments", {"['/tmp/later.vtl']"}));
	ASSERT_TRUE(Call("Quit"));
	EXPECT_EQ(fApp.fLog, (std::vector<std::string>{"open /tmp/a.vtl", "open /tmp/b c.vtl", "loaded",
							 "open /tmp/later.vtl", "quit"}));
}

TEST_F(eAppService_qtFixture, TheNameIsTakenOnceAndNothingIsOfferedOrForwardedWithoutABus)
{
	eAppService_qt service(fManager.get(), *fBus);
	ASSERT_EQ(service.Start(kName), 0);
	// A bus name belongs to a connection, so a second connection stands in for another program
	// asking for the same name.
	QDBusConnection second = QDBusConnection::connectToBus(fAddress, "ruk_service_second");
	{
		eAppService_qt other(fManager.get(), second);
		EXPECT_EQ(other.Start(kName), -1);
	}
	QString problem;
	EXPECT_EQ(eAppService_qt::Forward(second, "org.vantrel.NoneRuns", {"/tmp/x.vtl"}, &problem), -1);
	EXPECT_TRUE(problem.contains("org.vantrel.NoneRuns")) << problem.toStdString();
	QDBusConnection::disconnectFromBus("ruk_service_second");
	// No connection was ever made under this name, so Qt hands back one that is not connected.
	EXPECT_EQ(eAppService_qt::Forward(QDBusConnection("nowhere"), kName, {"/tmp/x.vtl"}, &problem), -1);
	EXPECT_TRUE(problem.contains("session bus")) << problem.toStdString();
	eAppService_qt busless(fManager.get(), QDBusConnection("nowhere"));
	EXPECT_EQ(busless.Start("org.vantrel.Busless"), -1);
	EXPECT_TRUE(fApp.fLog.empty());
}

TEST_F(eAppService_qtFixture, ACallerRunningAsAnotherUserIsRefused)
{
	StrangerService service(fManager.get(), *fBus);
	ASSERT_EQ(service.Start(kName), 0);
	EXPECT_FALSE(Call("OpenDocuments", {"['/tmp/a.vtl']"}));
	EXPECT_FALSE(Call("CommandLine", {"['/tmp/a.vtl']"}));
	EXPECT_FALSE(Call("Quit"));
	RunLoop();
	EXPECT_EQ(fApp.fLog, (std::vector<std::string>{"loaded"})) << "nothing but the run's own call";
}

namespace {

QString Code(const char* code)
{
	// Packs four characters with the first in the highest byte, to match literals such as 'cwin':
	// "cwin" is 0x6377696E, printed as 1668770158. The uint8_t casts keep a character above 127
	// from spreading its sign over the other bytes. The code must have at least four characters.
	return QString::number((uint32_t(uint8_t(code[0])) << 24) | (uint32_t(uint8_t(code[1])) << 16) |
		(uint32_t(uint8_t(code[2])) << 8) | uint32_t(uint8_t(code[3])));
}

// A descriptor in GVariant text, as a script hands it to gdbus.
QString Desc(const char* type, const QString& value)
{
	// Desc("long", "int32 5") gives "(uint32 1819242087, <int32 5>)"; the angle brackets make the
	// value a variant. Both texts go into one arg call, so a "%1" inside the value is not taken
	// for a placeholder.
	return QString("(uint32 %1, <%2>)").arg(Code(type), value);
}

QString Params(const std::vector<std::pair<const char*, QString>>& items)
{
	// An empty "{}" has no entries to tell its type from, so the type is written out.
	if (items.empty())
		return "@a{uv} {}";
	QStringList entries;
	for (const auto& [key, desc] : items)
		entries << QString("uint32 %1: <%2>").arg(Code(key), desc);
	return "{" + entries.join(", ") + "}";
}

QString Specifier(const char* want, const char* form, const QString& keyData, const QString& from)
{
	// Keys here map straight to (uv) pairs, while Params wraps each descriptor in a variant.
	// Specifier("cobj", "indx", Desc("long", "int32 2"), kNullDesc) is item 2 of the application;
	// a specifier as "from" would nest one level deeper. All eight texts go in at once, for the
	// same reason as in Desc.
	return Desc("obj ", QString("@a{u(uv)} {uint32 %1: %2, uint32 %3: %4, uint32 %5: %6, uint32 %7: %8}")
							 .arg(Code("want"), Desc("type", "uint32 " + Code(want)), Code("form"),
								 Desc("enum", "uint32 " + Code(form)), Code("seld"), keyData, Code("from"), from));
}

const QString kNullDesc = Desc("null", "@ay []");

// The application as a scriptable class: it counts three of anything.
class AppClass : public eAEClass {
public:
	bool HandlesClassID(uint32_t type) override { return type == eAEDesc::kNull; }
	int32_t GetData(const eAEDesc&, const eAEDesc&, eAEDesc&) override { return -1728; }
	int32_t SetData(eAEDesc&, const eAEDesc&) override { return -1728; }
	int32_t Save(eAEDesc&, const eAEDesc&) override { return -1728; }
	int32_t Close(eAEDesc&, const eAEDesc&) override { return -1728; }
	int32_t Count(eAEDesc&, uint32_t elementClass, int32_t* count) override
	{
		// Noted so that a test can tell a count that got here from one refused on the way.
		gCounted.push_back(elementClass);
		*count = 3;
		return 0;
	}
	int32_t Exists(const eAEDesc&, eAEDesc&) override { return -1728; }
	// Static because the tests keep no pointer to the instance they hand to the class manager.
	static inline std::vector<uint32_t> gCounted;
};

// 'cobj' items of the application are 'fTok' tokens; index 9 is none.
int32_t item_accessor(uint32_t, const eAEDesc&, uint32_t, uint32_t, const eAEDesc& keyData, eAEDesc& token, void*)
{
	int32_t index = 0;
	keyData.GetInt32(&index);
	if (index == 9)
		return -1728;
	token.CreateDesc('fTok', &index, sizeof index);
	return 0;
}

// Hands the direct object back as the result.
int32_t echo(const eAEDesc& event, eAEDesc& reply, void*)
{
	eAEDesc direct;
	eAEManager::GetParamDesc(event, '----', direct);
	// RoundTrip looks for the result under '----' in the reply, the key the direct object was sent
	// under.
	return eHiero_RemoteAccess_ae::AddResultToReply(direct, reply, 0);
}

bool Same(const eAEDesc& a, const eAEDesc& b)
{
	// With the counts equal, finding each item of a in b is enough; nothing extra can be left in
	// b.
	if (a.DescriptorType() != b.DescriptorType() || a.Data() != b.Data() || a.Count() != b.Count())
		return false;
	// Records are keyed: their order is not kept.
	for (int32_t i = 0; i < a.Count(); i++) {
		const eAEDesc* other = a.IsRecord() ? b.FindKey(a.KeyAt(i)) : b.ItemAt(i);
		if (other == nullptr || !Same(*a.ItemAt(i), *other))
			return false;
	}
	return true;
}

eAEDesc Nested(int32_t depth)
{
	eAEDesc desc;
	desc.SetInt32(7);
	// Each turn wraps the value in one more list: Nested(0) is the integer 7 and Nested(2) is
	// [[7]].
	for (int32_t i = 0; i < depth; i++) {
		eAEDesc list;
		list.CreateList();
		list.PutDesc(0, desc);
		desc = list;
	}
	return desc;
}

// A scripting client in this process, on its own connection.
class eRemoteAccessFixture : public eAppService_qtFixture {
protected:
	void SetUp() override
	{
		eAppService_qtFixture::SetUp();
		eAEClassManager::Default(false)->AddClass(new AppClass);
		// The list is static and outlives a fixture, so counts from an earlier test would show up
		// here.
		AppClass::gCounted.clear();
		// Specifiers for a 'cobj' whose container is the null descriptor, the application, resolve
		// through item_accessor.
		fItems.Install('cobj', eAEDesc::kNull, &item_accessor, nullptr);
		fEcho.Install('test', 'echo', &echo, nullptr);
	}
	void TearDown() override
	{
		// Left to the destructor, this would go only after the base has ended the window manager.
		fRemote.reset();
		eAppService_qtFixture::TearDown();
	}
	// Result code and printed reply of one gdbus call of Send.
	std::pair<int, QString> Send(const char* eventClass, const char* eventID, const QString& params)
	{
		QString output;
		// The 1 marks a call that gdbus reported as failed. It cannot be mistaken for an answered
		// one, as the codes expected in these tests are zero or negative.
		if (!Call("Send", {Code(eventClass), Code(eventID), params}, &output))
			return {1, output};
		// The output "(-1728, @a{uv} {})" splits into -1728 and "@a{uv} {}". The greedy group runs
		// to the last bracket, so brackets within the reply stay in it.
		QRegularExpressionMatch match = QRegularExpression(R"(^\((-?\d+), (.*)\)$)").match(output);
		EXPECT_TRUE(match.hasMatch()) << output.toStdString();
		return {match.captured(1).toInt(), match.captured(2)};
	}
	// Sends the descriptor as '----' to the echo handler from a Qt client;
	// false when the call was refused.
	bool RoundTrip(const eAEDesc& sent, eAEDesc& received, int32_t depth = 1)
	{
		eAEWireDesc wire;
		// The encoder can refuse too; the result is then false as well, but fLastError keeps its
		// earlier text.
		if (!eAEDBusCodec_qt::Encode(sent, depth, wire))
			return false;
		eAEWireParams params;
		params.insert('----', QDBusVariant(QVariant::fromValue(wire)));
		QDBusConnection client = QDBusConnection::connectToBus(fAddress, "ruk_service_client");
		QDBusMessage call = QDBusMessage::createMethodCall(kName, "/", eAppService_qt::kInterface, "Send");
		call << uint('test') << uint('echo') << QVariant::fromValue(params);
		// Sent without blocking, because the service that must answer lives on this same thread.
		QDBusPendingCall pending = client.asyncCall(call);
		EXPECT_TRUE(eProcessEventsUntil([&] { return pending.isFinished(); }));
		QDBusConnection::disconnectFromBus("ruk_service_client");
		if (pending.isError()) {
			fLastError = pending.error().message();
			return false;
		}
		const QList<QVariant> answer = pending.reply().arguments();
		EXPECT_EQ(answer.size(), 2);
		EXPECT_EQ(answer.value(0).toInt(), 0);
		const eAEWireParams reply = qdbus_cast<eAEWireParams>(answer.value(1).value<QDBusArgument>());
		eAEDesc event;
		const char* why = "";
		// The reply has the form of an event's parameters, so the same decoder turns it into a
		// descriptor that GetParamDesc can search.
		EXPECT_EQ(eAEDBusCodec_qt::DecodeParams(reply, event, &why), 0) << why;
		return eAEManager::GetParamDesc(event, '----', received) == 0;
	}

	QString fLastError;
	std::unique_ptr<eHiero_RemoteAccess_ae> fRemote = std::make_unique<eHiero_RemoteAccess_ae>();
	eAEAccessor fItems;
	eAEEventHandler fEcho;
};

}  // namespace

TEST_F(eRemoteAccessFixture, CoreEventsOverTheBus)
{
	eAppService_qt service(fManager.get(), *fBus);
	ASSERT_EQ(service.Start(kName), 0);
	const QString cwin = Desc("type", "uint32 " + Code("cwin"));

	EXPECT_EQ(Send("core", "getd", Params({})).first, -1728);
	EXPECT_EQ(Send("core", "getd", Params({{"----", Desc("long", "int32 5")}})),
		std::make_pair(0, QString("@a{uv} {}")));

	const auto counted = Send("core", "cnte", Params({{"----", kNullDesc}, {"kocl", cwin}}));
	EXPECT_EQ(counted.first, 0);
	EXPECT_TRUE(counted.second.contains("<3>")) << counted.second.toStdString();
	EXPECT_EQ(AppClass::gCounted, std::vector<uint32_t>{'cwin'});
	EXPECT_EQ(Send("core", "cnte", Params({{"----", kNullDesc}, {"kocl", Desc("type", "int16 5")}})).first, -1728);
	EXPECT_EQ(Send("core", "cnte", Params({{"kocl", cwin}})).first, -1728);
	// A specifier that resolves to nothing is an error, not the application.
	const QString ninth = Specifier("cobj", "indx", Desc("long", "int32 9"), kNullDesc);
	EXPECT_EQ(Send("core", "cnte", Params({{"----", ninth}, {"kocl", cwin}})).first, -1728);
	// Still the one count from above: none of the three calls answered with -1728 got as far as
	// AppClass.
	EXPECT_EQ(AppClass::gCounted.size(), 1u);

	const QString second = Specifier("cobj", "indx", Desc("long", "int32 2"), kNullDesc);
	// The same target gives -1715 without 'cmd.' and 0 with it, while a plain number as the target
	// gives -1715 even with a command.
	EXPECT_EQ(Send("Tolv", "Send", Params({{"----", second}})).first, -1715);
	EXPECT_EQ(Send("Tolv", "Send", Params({{"----", second}, {"cmd.", Desc("utf8", "'cmd_close'")}})).first, 0);
	EXPECT_EQ(Send("Tolv", "Send", Params({{"----", Desc("long", "int32 1")}, {"cmd.", Desc("utf8", "'x'")}})).first,
		-1715);
	EXPECT_EQ(Send("Tolv", "Snap", Params({{"----", second}, {"Toto", Desc("utf8", "'/tmp/x.png'")}})).first, -1715);
	EXPECT_EQ(Send("none", "none", Params({})).first, -1708);
	EXPECT_TRUE(fApp.fLog.empty()) << "nothing ran";

	// A token only this program makes cannot come from outside.
	const QString forged = Desc("eWin", "@ay [1, 0, 0, 0, 0, 0, 0, 0]");
	EXPECT_EQ(Send("core", "getd", Params({{"----", forged}})).first, 1) << "refused with an error";
	// The same token one level down, as checking only the outermost type would let it through.
	const QString nested = Desc("list", "@a(uv) [" + forged + "]");
	EXPECT_EQ(Send("core", "getd", Params({{"----", nested}})).first, 1);
	EXPECT_EQ(Send("core", "getd", Params({{"----", "(uint32 1, <@a(uv) []>)"}, {"kocl", "(uint32 2, <1.5>)"}})).first,
		1)
		<< "a value of a type descriptors do not use";
}

TEST_F(eRemoteAccessFixture, DescriptorsRoundTripAndNestingIsCapped)
{
	eAppService_qt service(fManager.get(), *fBus);
	ASSERT_EQ(service.Start(kName), 0);

	eAEDesc record;
	record.CreateRecord();
	eAEDesc text, flag, code, small, bytes;
	// Letters outside ASCII take two bytes each in UTF-8, so a length counted in characters would
	// cut the text short.
	text.CreateString("grüße", -1);
	flag.SetBoolean(true);
	code.SetTypeCode(eAEDesc::kTypeCode, 'cwin');
	const int16_t two = 2;
	small.CreateDesc(eAEDesc::kShort, &two, 2);
	// The 11 bytes are the text without its terminating zero.
	bytes.CreateDesc('furl', "file:///tmp", 11);
	record.PutKeyDesc('text', text);
	record.PutKeyDesc('flag', flag);
	record.PutKeyDesc('code', code);
	record.PutKeyDesc('shor', small);
	record.PutKeyDesc('byte', bytes);
	record.PutKeyDesc('list', Nested(3));
	// One specifier inside another, with a default eAEDesc as the outermost container.
	const eAEDesc specifier = eAEDesc::ObjectSpecifier('cobj', 'indx', small,
		eAEDesc::ObjectSpecifier('cwin', 'name', text, eAEDesc()));
	eAEDesc outer;
	outer.CreateList();
	outer.PutDesc(0, record);
	outer.PutDesc(0, specifier);
	outer.PutDesc(0, eAEDesc());

	eAEDesc received;
	ASSERT_TRUE(RoundTrip(outer, received));
	EXPECT_TRUE(Same(outer, received));
	// The bus itself carries about 21 levels (64 nested D-Bus containers);
	// the door's own cap stands behind it.
	ASSERT_TRUE(RoundTrip(Nested(16), received)) << fLastError.toStdString();
	EXPECT_TRUE(Same(Nested(16), received));
	eAEWireDesc wire;
	EXPECT_FALSE(eAEDBusCodec_qt::Encode(Nested(eAEDBusCodec_qt::kMaxDepth + 1), 1, wire));
	// Counting from 0 instead of 1 allows the encoder one level more, so the refusal has to come
	// from beyond it. The kMaxDepth lists and the integer inside make the 33. Each list level
	// takes three D-Bus containers (struct, variant and array), so this is far above the 64
	// allowed.
	EXPECT_FALSE(RoundTrip(Nested(eAEDBusCodec_qt::kMaxDepth), received, 0)) << "33 deep on the wire";
	// RoundTrip connects anew each time, so it does not matter what became of the refused call's
	// connection.
	ASSERT_TRUE(RoundTrip(Nested(2), received)) << "the door still answers";

	// So is a call above the size cap.
	const std::string big(eAEDBusCodec_qt::kMaxCallBytes, 'x');
	// The text alone is as long as the cap, so the type code and keys around it take the call
	// over.
	text.CreateString(big.c_str(), -1);
	EXPECT_FALSE(RoundTrip(text, received));
}

TEST_F(eRemoteAccessFixture, ACallerRunningAsAnotherUserCannotSendEvents)
{
	StrangerService service(fManager.get(), *fBus);
	ASSERT_EQ(service.Start(kName), 0);
	EXPECT_EQ(Send("core", "cnte", Params({{"----", kNullDesc}, {"kocl", Desc("type", "uint32 1")}})).first, 1);
	// The refusal must come before the event is handled, or the class would have noted the count.
	EXPECT_TRUE(AppClass::gCounted.empty());
}

TEST_F(eRemoteAccessFixture, TheSystemsEventsTravelAsDescriptorsToo)
{
	eAppService_qt service(fManager.get(), *fBus);
	ASSERT_EQ(service.Start(kName), 0);
	const QString files = Desc("list", "@a(uv) [" + Desc("utf8", "'/tmp'") + ", " + Desc("furl", "@ay []") + ", " +
										 Desc("utf8", "'/tmp'") + "]");
	EXPECT_EQ(Send("aevt", "odoc", Params({{"----", files}})).first, 0);
	// RunLoop is not called in this test, so "loaded" appears without MessageLoop having run.
	// 'pdoc' is answered with 0 and leaves nothing in the log.
	EXPECT_EQ(Send("aevt", "oapp", Params({})).first, 0);
	EXPECT_EQ(Send("aevt", "pdoc", Params({})).first, 0);
	EXPECT_EQ(Send("aevt", "quit", Params({})).first, 0);
	EXPECT_EQ(fApp.fLog, (std::vector<std::string>{"open /tmp", "loaded", "quit"}))
		<< "files up to the first that is none, and the documents-loaded call once";
}

// The later launch's whole command line, switches and all, reaches the
// application as a 'cmLn' record that is handled as the first one was.
TEST_F(eAppService_qtFixture, ASecondLaunchHandsItsCommandLineToTheFirstAndIsToldToExit)
{
	std::unique_ptr<eAppService_qt> first;
	QString problem;
	ASSERT_EQ(eAppService_qt::Claim(fManager.get(), *fBus, kName, {}, &first, &problem),
		eAppService_qt::Launch::kFirst);
	ASSERT_NE(first, nullptr);
	// Puts "loaded" into the log first; the wait for two entries below counts on it.
	RunLoop();

	// The second launch runs in this process on its own connection, and
	// waits for the first to answer, as another process would.
	QDBusConnection second = QDBusConnection::connectToBus(fAddress, "ruk_service_launch");
	// Starts as something other than the expected result, so a Claim that never assigned it would
	// fail the test.
	eAppService_qt::Launch launch = eAppService_qt::Launch::kNoDoor;
	std::unique_ptr<eAppService_qt> none;
	QString secondProblem;
	std::thread launcher([&] {
		launch = eAppService_qt::Claim(fManager.get(), second, kName,
			{"-m", "/tmp/media", "-t", "/tmp/one.vtl", "/tmp/two c.vtl"}, &none, &secondProblem);
	});
	// Claim blocks the launcher thread until the first service answers, and that service needs
	// this thread to process events. The second entry is the command line arriving.
	EXPECT_TRUE(eProcessEventsUntil([&] { return fApp.fLog.size() == 2; }));
	// The thread writes launch, none and secondProblem; they may be read only after the join.
	launcher.join();
	QDBusConnection::disconnectFromBus("ruk_service_launch");
	EXPECT_EQ(launch, eAppService_qt::Launch::kForwarded) << secondProblem.toStdString();
	EXPECT_EQ(none, nullptr);
	EXPECT_EQ(fApp.fLog,
		(std::vector<std::string>{"loaded", "command line -m /tmp/media -t /tmp/one.vtl /tmp/two c.vtl"}));
	EXPECT_EQ(eAppService_qt::Claim(fManager.get(), QDBusConnection("nowhere"), kName, {}, &none, &problem),
		eAppService_qt::Launch::kNoDoor);
	EXPECT_FALSE(problem.isEmpty());
}
