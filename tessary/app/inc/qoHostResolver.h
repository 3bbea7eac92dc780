#pragma once
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

class zRecord;

// Looks host names up off the main thread, so that a slow name server
// never holds the windows: each lookup runs on a thread of its own and,
// when the name resolves, posts its message to the observer with the
// address added as "address". A name that does not resolve posts nothing.
// A lookup's thread is detached and ends with its lookup: nothing of it
// is kept once it has posted.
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
	// Shared with the lookup threads, which may outlive the wait by the
	// few instructions after their last count.
	struct Flights {
		std::mutex lock;
		std::condition_variable ended;
		int32_t count = 0;  // lookups in flight, guarded by lock
	};

	std::shared_ptr<Flights> fFlights = std::make_shared<Flights>();
};
