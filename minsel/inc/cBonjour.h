#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "zRunLoop.h"
#include "zString.h"

class cBonjourLib;
struct cBonjourOperation;
struct cBonjourBrowse;
struct cBonjourResolve;

// A service seen arriving, to be resolved once the browse callback returns.
struct cBonjourPendingResolve {
	cBonjourBrowse* browse;
	std::string key;
	uint32_t interfaceIndex;
	std::string name;
	std::string type;
	std::string domain;
};

// Publishes TCP services and watches for services of a type with DNS
// Service Discovery, on the run loop of the thread that uses it (the main
// thread in both programs). Observers (zObserver IDs) learn of each
// service that comes or goes by a posted record:
//   'what'    kServiceAdded or kServiceRemoved
//   "host"    the host name of the service's target
//   "service" the browsed service type
//   "port"    the service's port
// A service that arrives is resolved without blocking the loop (given up
// after kResolveMicros); a service that leaves is reported with the host
// and port remembered when it arrived, so every kServiceAdded is matched
// by exactly one kServiceRemoved and a failed resolve reports nothing.
// The DNS-SD library is loaded at run time: without it every operation
// answers -1. One thread only.
class cBonjour {
public:
	static constexpr uint32_t kServiceAdded = 'cBj+';
	static constexpr uint32_t kServiceRemoved = 'cBj-';
	static constexpr int64_t kResolveMicros = 1000000;

	static bool SystemHasBonjour();
	static const char* TCPServiceType(zString& out, const char* name);  // "_name._tcp."

	cBonjour();
	~cBonjour();
	cBonjour(const cBonjour&) = delete;
	cBonjour& operator=(const cBonjour&) = delete;

	// Registers a service of that type on that port under the computer's
	// name (name is not used). 0 or -1.
	int32_t Service_Register(const char* type, int32_t port, const char* name);
	// Ends every registration whose type begins with type and whose port
	// is port (any port for 0). 0, or -1 when none matched.
	int32_t Service_Unregister(const char* type, int32_t port);
	// The observer receives the notifications of the type ("_x._tcp." or
	// "._udp."); one browse per type, shared. 0 or -1.
	int32_t StartObserving(int32_t observerID, const char* type);
	// Removes one occurrence of the observer from every browse; a browse
	// left without observers ends.
	void StopObserving(int32_t observerID);

private:
	friend struct cBonjourCallbacks;

	int32_t bind(cBonjourOperation& operation);
	void unbind(cBonjourOperation& operation);
	void release(cBonjourOperation& operation);
	void on_browse_result(cBonjourBrowse& browse, uint32_t flags, uint32_t interfaceIndex,
		const char* name, const char* type, const char* domain);
	void start_resolve(cBonjourBrowse& browse, const std::string& key, uint32_t interfaceIndex,
		const char* name, const char* type, const char* domain);
	void start_pending_resolves();
	void end_resolve(cBonjourResolve* resolve);
	void cancel_resolves(const cBonjourBrowse& browse, const std::string* key);
	void post(const cBonjourBrowse& browse, uint32_t what, const char* host, int32_t port);

	std::unique_ptr<cBonjourLib> fLib;
	zRunLoop* fLoop = nullptr;  // the loop of the thread that first used the object
	std::vector<std::unique_ptr<cBonjourBrowse>> fBrowses;
	std::vector<std::unique_ptr<cBonjourResolve>> fResolves;
	std::vector<cBonjourPendingResolve> fPendingResolves;
	std::vector<std::unique_ptr<cBonjourOperation>> fRegistrations;
};
