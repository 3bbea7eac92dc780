/*
 * Browses for, resolves and registers DNS-SD services on a run loop and posts arrivals and
 * departures to observers. Each operation's socket becomes a source of that loop; when it turns
 * readable, the DNS-SD library processes it and calls back into cBonjourCallbacks. A browse result
 * only queues a resolve, which starts after that processing returns; the resolved host and port
 * are then stored in the browse and posted. Resolves and queued entries hold raw pointers to their
 * browse, so they must go before it does.
 */
#include "cBonjour.h"

#include <arpa/inet.h>
#include <dlfcn.h>
#include <dns_sd.h>

#include <algorithm>
#include <cstring>

#include "zQuonStrings.h"
#include "zRecord.h"
#include "zObserverHandler.h"
#include "zTrace.h"

// The six DNS-SD functions, looked up at run time so that the library
// runs where the DNS-SD library is missing. The library is never closed.
class cBonjourLib {
public:
	cBonjourLib()
	{
		// Without the library the pointers stay null, SystemHasBonjour answers false, and
		// Service_Register and StartObserving refuse before using them.
		void* library = dlopen("libdns_sd.so.1", RTLD_NOW);
		if (library == nullptr)
			return;
		fDeallocate = reinterpret_cast<decltype(fDeallocate)>(dlsym(library, "DNSServiceRefDeallocate"));
		fProcess = reinterpret_cast<decltype(fProcess)>(dlsym(library, "DNSServiceProcessResult"));
		fSockFD = reinterpret_cast<decltype(fSockFD)>(dlsym(library, "DNSServiceRefSockFD"));
		fBrowse = reinterpret_cast<decltype(fBrowse)>(dlsym(library, "DNSServiceBrowse"));
		fResolve = reinterpret_cast<decltype(fResolve)>(dlsym(library, "DNSServiceResolve"));
		fRegister = reinterpret_cast<decltype(fRegister)>(dlsym(library, "DNSServiceRegister"));
	}
	bool IsComplete() const
	{
		return fDeallocate != nullptr && fProcess != nullptr && fSockFD != nullptr && fBrowse != nullptr
			&& fResolve != nullptr && fRegister != nullptr;
	}

	decltype(&DNSServiceRefDeallocate) fDeallocate = nullptr;
	decltype(&DNSServiceProcessResult) fProcess = nullptr;
	decltype(&DNSServiceRefSockFD) fSockFD = nullptr;
	decltype(&DNSServiceBrowse) fBrowse = nullptr;
	decltype(&DNSServiceResolve) fResolve = nullptr;
	decltype(&DNSServiceRegister) fRegister = nullptr;
};

// One DNS-SD operation bound to the run loop.
struct cBonjourOperation {
	DNSServiceRef ref = nullptr;
	zRunLoopID source = 0;
	zString type;
	int32_t port = 0;
};

// A service seen by a browse and resolved: what its departure reports.
struct cBonjourFound {
	zString host;
	int32_t port = 0;
};

struct cBonjourBrowse : cBonjourOperation {
	cBonjour* owner = nullptr;
	std::vector<int32_t> observers;               // in the order added, duplicates allowed
	std::map<std::string, cBonjourFound> found;  // by interface, name, type and domain
};

// Once in fResolves, it ends through end_resolve on its result, a failure, its timer or the
// cancelling of its service or browse, whichever comes first.
struct cBonjourResolve : cBonjourOperation {
	cBonjour* owner = nullptr;
	cBonjourBrowse* browse = nullptr;
	std::string key;
	zRunLoopID timer = 0;
	// Set for a success and an error alike, so that the source's callback ends the resolve either
	// way.
	bool done = false;
};

struct cBonjourCallbacks {
	static void browsed(DNSServiceRef, DNSServiceFlags flags, uint32_t interfaceIndex,
		DNSServiceErrorType error, const char* name, const char* type, const char* domain, void* context)
	{
		auto* browse = static_cast<cBonjourBrowse*>(context);
		if (error == kDNSServiceErr_NoError)
			browse->owner->on_browse_result(*browse, flags, interfaceIndex, name, type, domain);
	}

	// Runs inside DNSServiceProcessResult: it only records, the source's
	// callback releases the resolve afterwards.
	static void resolved(DNSServiceRef, DNSServiceFlags, uint32_t, DNSServiceErrorType error,
		const char*, const char* host, uint16_t port, uint16_t, const unsigned char*, void* context)
	{
		auto* resolve = static_cast<cBonjourResolve*>(context);
		resolve->done = true;
		if (error != kDNSServiceErr_NoError || host == nullptr)
			return;
		// Creates the entry or overwrites the one under this key. Its presence is what later
		// allows a removal to be reported.
		cBonjourFound& found = resolve->browse->found[resolve->key];
		found.host = host;
		// The port comes in network byte order: on a little-endian machine port 80 (0x0050)
		// arrives as 0x5000 and is swapped back.
		found.port = ntohs(port);
		resolve->owner->post(*resolve->browse, cBonjour::kServiceAdded, host, found.port);
	}

	static void registered(DNSServiceRef, DNSServiceFlags, DNSServiceErrorType, const char*,
		const char*, const char*, void*)
	{
	}
};

bool cBonjour::SystemHasBonjour()
{
	// The first call's answer holds for the whole process.
	static const bool present = cBonjourLib().IsComplete();
	return present;
}

const char* cBonjour::TCPServiceType(zString& out, const char* name)
{
	// "http" gives "_http._tcp.", the form that StartObserving accepts.
	return out.sprintf("_%s._tcp.", name);
}

cBonjour::cBonjour() : fLib(std::make_unique<cBonjourLib>())
{
}

cBonjour::~cBonjour()
{
	// end_resolve erases its entry, so the list shrinks to empty. Resolves go first because they
	// point to browses released further down.
	while (!fResolves.empty())
		end_resolve(fResolves.back().get());
	for (auto& operation : fRegistrations)
		release(*operation);
	for (auto& browse : fBrowses)
		release(*browse);
}

// Puts the operation's socket on the run loop. The callback keeps the operation's address, so the
// operation must not move or die before unbind; the lists hold unique_ptrs, and moving one leaves
// the object in place.
int32_t cBonjour::bind(cBonjourOperation& operation)
{
	// The first loop found is kept for later operations. With none current, binding fails and the
	// next call looks again.
	if (fLoop == nullptr)
		fLoop = zRunLoop::Current();
	if (fLoop == nullptr || operation.ref == nullptr)
		return -1;
	// Keeps an operation from ever having two sources.
	unbind(operation);
	int fd = fLib->fSockFD(operation.ref);
	if (fd < 0)
		return -1;
	cBonjourOperation* bound = &operation;
	// A reference whose daemon went away stays readable: it is unbound
	// rather than processed in a busy loop.
	auto readable = [this, bound](zRunLoopID, uint32_t) {
		const bool failed = fLib->fProcess(bound->ref) != kDNSServiceErr_NoError;
		start_pending_resolves();
		// Only a resolve ends here, on its first outcome; browses and registrations stay for
		// further events. The return is needed because end_resolve frees bound and changes the
		// list being walked.
		for (auto& resolve : fResolves) {
			if (resolve.get() == bound && (resolve->done || failed)) {
				end_resolve(resolve.get());
				return;
			}
		}
		if (failed)
			unbind(*bound);
	};
	return fLoop->AddSource(fd, zRunLoop::kReadable, readable, &operation.source) < 0 ? -1 : 0;
}

void cBonjour::unbind(cBonjourOperation& operation)
{
	if (operation.source != 0 && fLoop != nullptr)
		fLoop->Remove(operation.source);
	operation.source = 0;
}

void cBonjour::release(cBonjourOperation& operation)
{
	// The source goes before the reference, because deallocating closes the socket that the loop
	// watches.
	unbind(operation);
	if (operation.ref != nullptr)
		fLib->fDeallocate(operation.ref);
	operation.ref = nullptr;
}

int32_t cBonjour::Service_Register(const char* type, int32_t port, const char*)
{
	if (!SystemHasBonjour() || type == nullptr || port <= 0 || port > 65535)
		return -1;
	auto registration = std::make_unique<cBonjourOperation>();
	registration->type = type;
	registration->port = port;
	// Interface 0 means all of them, and the null name and domain take the system's defaults.
	// Success means only that the request was accepted. The port must be in network byte order.
	if (fLib->fRegister(&registration->ref, 0, 0, nullptr, type, nullptr, nullptr, htons(uint16_t(port)), 0,
			nullptr, cBonjourCallbacks::registered, nullptr) != kDNSServiceErr_NoError) {
		registration->ref = nullptr;
		return -1;
	}
	if (bind(*registration) < 0) {
		release(*registration);
		return -1;
	}
	fRegistrations.push_back(std::move(registration));
	return 0;
}

int32_t cBonjour::Service_Unregister(const char* type, int32_t port)
{
	if (!SystemHasBonjour() || type == nullptr)
		return -1;
	bool matched = false;
	for (auto it = fRegistrations.begin(); it != fRegistrations.end();) {
		// The given type need only begin the registered one: "_http._tcp" matches "_http._tcp."
		// too. Port 0 stands for any port, so one call can end several registrations.
		if ((port == 0 || (*it)->port == port) && std::strncmp((*it)->type, type, std::strlen(type)) == 0) {
			release(**it);
			it = fRegistrations.erase(it);
			matched = true;
		} else {
			++it;
		}
	}
	return matched ? 0 : -1;
}

int32_t cBonjour::StartObserving(int32_t observerID, const char* type)
{
	if (!SystemHasBonjour() || observerID == 0 || type == nullptr || type[0] != '_'
		|| (std::strstr(type, "._tcp.") == nullptr && std::strstr(type, "._udp.") == nullptr))
		return -1;
	for (auto& browse : fBrowses) {
		// A type that begins one already browsed for joins that browse as a further observer
		// instead of starting a second one.
		if (std::strncmp(browse->type, type, std::strlen(type)) == 0) {
			browse->observers.push_back(observerID);
			return 0;
		}
	}
	auto browse = std::make_unique<cBonjourBrowse>();
	browse->owner = this;
	browse->type = type;
	if (fLib->fBrowse(&browse->ref, 0, 0, type, nullptr, cBonjourCallbacks::browsed, browse.get())
		!= kDNSServiceErr_NoError) {
		browse->ref = nullptr;
		return -1;
	}
	if (bind(*browse) < 0) {
		release(*browse);
		return -1;
	}
	browse->observers.push_back(observerID);
	fBrowses.push_back(std::move(browse));
	return 0;
}

void cBonjour::StopObserving(int32_t observerID)
{
	for (auto it = fBrowses.begin(); it != fBrowses.end();) {
		auto& observers = (*it)->observers;
		// At most one entry goes from each browse, so an observer added twice for a type still
		// hears of it until a second call.
		auto found = std::find(observers.begin(), observers.end(), observerID);
		if (found != observers.end())
			observers.erase(found);
		if (observers.empty()) {
			// Running and queued resolves both point to this browse, so they are dropped before it
			// is freed.
			cancel_resolves(**it, nullptr);
			const cBonjourBrowse* ending = it->get();
			std::erase_if(fPendingResolves,
				[ending](const cBonjourPendingResolve& pending) { return pending.browse == ending; });
			release(**it);
			it = fBrowses.erase(it);
		} else {
			++it;
		}
	}
}

void cBonjour::on_browse_result(cBonjourBrowse& browse, uint32_t flags, uint32_t interfaceIndex,
	const char* name, const char* type, const char* domain)
{
	if (name == nullptr || type == nullptr || domain == nullptr)
		return;
	// For example "2/Desk/_http._tcp./local."; the same service seen on two interfaces makes two
	// entries.
	std::string key = std::to_string(interfaceIndex) + "/" + name + "/" + type + "/" + domain;
	if (flags & kDNSServiceFlagsAdd) {
		// Started once the browse's own processing has returned: the
		// DNS-SD library holds its locks while it calls us.
		if (browse.found.count(key) == 0)
			fPendingResolves.push_back({&browse, key, interfaceIndex, name, type, domain});
		return;
	}
	// A service still resolving never was reported: nothing to take back.
	cancel_resolves(browse, &key);
	std::erase_if(fPendingResolves, [&](const cBonjourPendingResolve& pending) {
		return pending.browse == &browse && pending.key == key;
	});
	auto found = browse.found.find(key);
	if (found == browse.found.end())
		return;
	// Copied because erasing destroys the entry while the post still needs its host.
	cBonjourFound gone = found->second;
	browse.found.erase(found);
	post(browse, kServiceRemoved, gone.host, gone.port);
}

// The resolve enters fResolves only when its request, source and timer are all in place; otherwise
// release undoes what was started and the service is not reported.
void cBonjour::start_resolve(cBonjourBrowse& browse, const std::string& key, uint32_t interfaceIndex,
	const char* name, const char* type, const char* domain)
{
	// Allocated on its own because the library, the source and the timer each keep its address.
	auto resolve = std::make_unique<cBonjourResolve>();
	resolve->owner = this;
	resolve->browse = &browse;
	resolve->key = key;
	if (fLib->fResolve(&resolve->ref, 0, interfaceIndex, name, type, domain, cBonjourCallbacks::resolved,
			resolve.get())
		!= kDNSServiceErr_NoError) {
		resolve->ref = nullptr;
		return;
	}
	cBonjourResolve* pending = resolve.get();
	if (bind(*resolve) < 0
		|| fLoop->AddTimer(kResolveMicros, 0,
			   [this, pending](zRunLoopID) {
				   zTrace::Default()->TraceNote("cBonjour: Timeout waiting for browsing resolution.!\n");
				   end_resolve(pending);
			   },
			   &resolve->timer)
			< 0) {
		release(*resolve);
		return;
	}
	fResolves.push_back(std::move(resolve));
}

void cBonjour::start_pending_resolves()
{
	std::vector<cBonjourPendingResolve> pending;
	// Swapped out first, so that the walk is over a list nothing else can change.
	pending.swap(fPendingResolves);
	for (const cBonjourPendingResolve& entry : pending)
		start_resolve(*entry.browse, entry.key, entry.interfaceIndex, entry.name.c_str(),
			entry.type.c_str(), entry.domain.c_str());
}

// Stops the timer and the request, then frees the resolve, so the caller's pointer is dead
// afterwards. A timer left running would call back with the freed resolve.
void cBonjour::end_resolve(cBonjourResolve* resolve)
{
	if (resolve->timer != 0 && fLoop != nullptr)
		fLoop->Remove(resolve->timer);
	release(*resolve);
	auto it = std::find_if(fResolves.begin(), fResolves.end(),
		[resolve](const std::unique_ptr<cBonjourResolve>& entry) { return entry.get() == resolve; });
	if (it != fResolves.end())
		fResolves.erase(it);
}

void cBonjour::cancel_resolves(const cBonjourBrowse& browse, const std::string* key)
{
	// Runs backwards because end_resolve erases the entry: the indexes below i keep their meaning.
	for (size_t i = fResolves.size(); i-- > 0;) {
		cBonjourResolve* resolve = fResolves[i].get();
		if (resolve->browse == &browse && (key == nullptr || resolve->key == *key))
			end_resolve(resolve);
	}
}

void cBonjour::post(const cBonjourBrowse& browse, uint32_t what, const char* host, int32_t port)
{
	for (int32_t observer : browse.observers) {
		// Each entry in the list gets a record of its own, so an observer listed twice is told
		// twice.
		auto* note = new zRecord();
		note->SetUInt32(kVarWhat, what);
		note->SetCString("host", host);
		note->SetCString("service", browse.type);
		note->SetInt32("port", port);
		zObserverHandler::PostNotification(observer, note);
	}
}
