// The shots panel's check of an entered presenter address ("CheckConnection"
// with a 1 s time-out on a thread of its own). With the presenter absent,
// how long the window's thread is held by the check at most: starting it
// ("start_us"), each turn of the loop that delivers its answer
// ("pump_us") and letting its thread go ("stop_us"), while the iteration
// time is how long the answer takes, for a refused port and for a port
// that accepts and never answers. Then the round trip against the real
// presenter (ardwyn_headless on an Xvfb of the benchmark's own), beside
// curl posting the same call, process start included.
#include <benchmark/benchmark.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "bSilentRPC.h"
#include "cMinsel.h"
#include "cTestSupport.h"
#include "x11TestServer.h"
#include "zBoot.h"
#include "zObserver.h"
#include "zObserverHandler.h"
#include "zQuon.h"
#include "zQuonStrings.h"
#include "zRecord.h"
#include "zTestPaths.h"
#include "zXMLRPC.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr uint32_t kWhatAnswer = 'bnPr';
constexpr int32_t kTimeoutSeconds = 1;
constexpr auto kAnswerDeadline = std::chrono::seconds(10);
constexpr char kCall[] =
	"<?xml version=\"1.0\"?><methodCall><methodName>CheckConnection</methodName><params/></methodCall>";

zBootIncludeModule gQuon(zQuon::boot_Module);
zBootIncludeModule gMinsel(cMinsel::boot_Module);

void boot_once()
{
	static const bool booted = [] {
		zBoot::Startup();
		return true;
	}();
	(void)booted;
}

// Counts the answers delivered to the pumping thread.
class Answers : public zObserver {
public:
	void HandleMessage(uint32_t what, zRecord*, zRecord*, zRecord*) override
	{
		if (what == kWhatAnswer)
			fCount++;
	}
	int fCount = 0;
};

// A loopback port: refused (bound, not listening) or silent (listening,
// never accepting: the connection is made and no answer comes).
class Port {
public:
	explicit Port(bool listening)
	{
		fSocket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
		sockaddr_in address{};
		address.sin_family = AF_INET;
		address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		socklen_t length = sizeof(address);
		if (::bind(fSocket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0
			&& ::getsockname(fSocket, reinterpret_cast<sockaddr*>(&address), &length) == 0
			&& (!listening || ::listen(fSocket, 64) == 0))
			fPort = ntohs(address.sin_port);
	}
	~Port() { ::close(fSocket); }
	std::string Url() const { return "http://127.0.0.1:" + std::to_string(fPort); }
	bool IsOpen() const { return fPort != 0; }

private:
	int fSocket = -1;
	int fPort = 0;
};

// The longest hold of the calling thread, in microseconds, by part.
struct Stalls {
	double start = 0;
	double pump = 0;
	double stop = 0;
};

double since(Clock::time_point start)
{
	return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

// One check as the panel makes it. False when no answer came.
bool check(const std::string& url, zObserverHandler& handler, Answers& answers, Stalls* stalls)
{
	zRecord reply;
	reply.SetUInt32(kVarWhat, kWhatAnswer);
	zRecord call;
	zXMLRPC(&call).SetMethod("CheckConnection");
	const int before = answers.fCount;
	bSilentRPC probe;
	auto start = Clock::now();
	probe.Start(url.c_str(), answers.ObserverID(), reply, call, kTimeoutSeconds);
	stalls->start = std::max(stalls->start, since(start));
	const auto deadline = Clock::now() + kAnswerDeadline;
	while (answers.fCount == before && Clock::now() < deadline) {
		start = Clock::now();
		handler.ObserveOneMessage();
		stalls->pump = std::max(stalls->pump, since(start));
		std::this_thread::sleep_for(std::chrono::microseconds(200));
	}
	start = Clock::now();
	probe.Stop();
	stalls->stop = std::max(stalls->stop, since(start));
	return answers.fCount != before;
}

void run_checks(benchmark::State& state, const std::string& url)
{
	boot_once();
	zObserverHandler handler("main");
	Answers answers;
	handler.AddObserver(&answers);
	Stalls stalls;
	for (auto _ : state) {
		if (!check(url, handler, answers, &stalls)) {
			state.SkipWithError("no answer within the deadline");
			break;
		}
	}
	state.counters["start_us"] = stalls.start;
	state.counters["pump_us"] = stalls.pump;
	state.counters["stop_us"] = stalls.stop;
	handler.RemoveObserver(answers.ObserverID());
}

void BM_ProbeRefusedPort(benchmark::State& state)
{
	Port port(false);
	if (!port.IsOpen()) {
		state.SkipWithError("no loopback port");
		return;
	}
	run_checks(state, port.Url());
}
BENCHMARK(BM_ProbeRefusedPort)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ProbeSilentPort(benchmark::State& state)
{
	Port port(true);
	if (!port.IsOpen()) {
		state.SkipWithError("no loopback port");
		return;
	}
	run_checks(state, port.Url());
}
BENCHMARK(BM_ProbeSilentPort)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The presenter on an X server of the benchmark's own, for its lifetime.
struct Presenter {
	Presenter()
	{
		if (!fServer.Start(640, 480))
			return;
		fPeer = std::make_unique<cTestPeer>(std::string(zTestPath("ARDWYN_HEADLESS")) + " " + fServer.Name() + " 0 1", 30000);
	}
	bool IsRunning() const { return fPeer != nullptr && fPeer->IsRunning(); }
	std::string Url() const { return "http://127.0.0.1:" + fPeer->FirstLine(); }

	x11TestServer fServer;
	std::unique_ptr<cTestPeer> fPeer;
};

void BM_CheckConnectionPresenter(benchmark::State& state)
{
	Presenter presenter;
	if (!presenter.IsRunning()) {
		state.SkipWithError("the presenter did not start");
		return;
	}
	run_checks(state, presenter.Url());
}
BENCHMARK(BM_CheckConnectionPresenter)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CheckConnectionCurl(benchmark::State& state)
{
	Presenter presenter;
	if (!presenter.IsRunning()) {
		state.SkipWithError("the presenter did not start");
		return;
	}
	char folder[] = "/tmp/presenter_probe.XXXXXX";
	if (mkdtemp(folder) == nullptr) {
		state.SkipWithError("no folder for the call");
		return;
	}
	const std::string body = std::string(folder) + "/call.xml";
	std::ofstream(body) << kCall;
	const std::string command =
		"curl -s -o /dev/null -f -X POST --data @" + body + " " + presenter.Url() + "/";
	for (auto _ : state) {
		if (std::system(command.c_str()) != 0) {
			state.SkipWithError("curl failed");
			break;
		}
	}
	std::remove(body.c_str());
	rmdir(folder);
}
BENCHMARK(BM_CheckConnectionCurl)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
