#pragma once
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

class zRecord;

// Looks host names up off the main thread, so that a slow name server
// never holds the windows: each lookup runs on a thread of its own and,
// when the name resolves, posts its message to the observer with the
// address added as "address". A name that does not resolve posts nothing.
//
// Resolve and the destructor run on the main thread; the destructor waits
// for the lookups in flight.
class qoHostResolver {
public:
	static constexpr const char* kAddressKey = "address";

	qoHostResolver() = default;
	~qoHostResolver();
	qoHostResolver(const qoHostResolver&) = delete;
	qoHostResolver& operator=(const qoHostResolver&) = delete;

	// Takes the message in every case.
	void Resolve(const char* host, zRecord* message, int32_t observerID);
	// Waits for every lookup started.
	void Wait();

private:
	std::mutex fLock;
	std::vector<std::thread> fThreads;  // guarded by fLock
};
