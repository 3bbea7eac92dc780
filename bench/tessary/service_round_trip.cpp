// The service window's session calls against the fake streaming service
// (https on loopback, a certificate made for the run): "Broadcaster.getServer"
// and "Broadcaster.refreshSession", each from the call until its reply
// reaches the observer's thread. Beside each, curl asks the fake for the
// same path (the one the fake recorded for our call) with the same
// certificate trusted; curl's figure includes starting its process, ours
// starts a request thread and a TLS session per call, as the window does.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "cMinsel.h"
#include "qoServiceCalls.h"
#include "qoServiceFake.h"
#include "zBoot.h"
#include "zQuon.h"

namespace {

constexpr uint32_t kServerReply = 'getS';
constexpr uint32_t kRefreshReply = 'rfrS';
constexpr int32_t kReplyMillis = 15000;
constexpr const char* kBrand = "1";
constexpr const char* kChannel = "chan-1";
constexpr const char* kSession = "S3ss10nS3cr3t";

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

using Call = std::function<void(const qoServiceSettings&, int32_t observerID)>;

void get_server(const qoServiceSettings& settings, int32_t observerID)
{
	broadcaster_get_server(settings, observerID, kServerReply, kBrand, kChannel, kSession);
}

void refresh_session(const qoServiceSettings& settings, int32_t observerID)
{
	broadcaster_refresh_session(settings, observerID, kRefreshReply, kBrand, kSession);
}

void run_calls(benchmark::State& state, const Call& call)
{
	boot_once();
	qoServiceFake fake;
	if (!fake.IsRunning()) {
		state.SkipWithError("the fake service did not start");
		return;
	}
	const qoServiceSettings settings = fake.Settings();
	qoReplyCatcher catcher;
	size_t expected = 0;
	for (auto _ : state) {
		call(settings, catcher.ObserverID());
		if (!catcher.WaitFor(++expected, kReplyMillis)) {
			state.SkipWithError("no reply within the deadline");
			break;
		}
	}
}

// The path of our call as the fake saw it, so curl asks for the same.
bool recorded_path(qoServiceFake& fake, const Call& call, std::string* path)
{
	qoReplyCatcher catcher;
	call(fake.Settings(), catcher.ObserverID());
	if (!catcher.WaitFor(1, kReplyMillis) || fake.Requests().empty())
		return false;
	const std::string line = fake.Requests().back();
	*path = line.substr(0, line.find('\t'));
	return !path->empty();
}

void run_curl(benchmark::State& state, const Call& call)
{
	boot_once();
	qoServiceFake fake;
	std::string path;
	if (!fake.IsRunning() || !recorded_path(fake, call, &path)) {
		state.SkipWithError("the fake service did not answer our call");
		return;
	}
	const std::string command = "curl -s -f -o /dev/null --cacert '" + std::string(fake.HTTPSettings().caFile.String())
		+ "' '" + fake.URL() + path + "'";
	for (auto _ : state) {
		if (std::system(command.c_str()) != 0) {
			state.SkipWithError("curl failed");
			break;
		}
	}
}

void BM_GetServer(benchmark::State& state)
{
	run_calls(state, get_server);
}
BENCHMARK(BM_GetServer)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GetServerCurl(benchmark::State& state)
{
	run_curl(state, get_server);
}
BENCHMARK(BM_GetServerCurl)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RefreshSession(benchmark::State& state)
{
	run_calls(state, refresh_session);
}
BENCHMARK(BM_RefreshSession)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RefreshSessionCurl(benchmark::State& state)
{
	run_curl(state, refresh_session);
}
BENCHMARK(BM_RefreshSessionCurl)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
