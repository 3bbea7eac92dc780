#pragma once
#include <atomic>
#include <cstdint>

// The body of a thread: the thread calls Main(0, nullptr) and its result
// becomes the thread's exit value.
class zThreadMain {
public:
	virtual ~zThreadMain() = default;
	virtual int32_t Main(int32_t argc, const char** argv) = 0;
};

// Base of objects kept in a thread-local class slot: deleted when their
// thread ends.
class zThreadTLS {
public:
	virtual ~zThreadTLS() = default;
};

// Flags of zThread::Factory.
constexpr uint8_t kThreadDeleteBody = 1;    // delete the body when Main returns
constexpr uint8_t kThreadDeleteSelf = 2;    // the thread deletes its zThread
constexpr uint8_t kThreadWaitStarted = 4;   // Factory returns once it runs

// The threads of the system, their small sequential IDs (the main thread
// is 1) and thread-local storage. Every static call is safe from any
// thread; thread-local storage is usable between Startup and Shutdown.
class zThread {
public:
	// Starts a thread running body->Main(0, nullptr). The name (cut to 15
	// characters) is the thread's system name. Priority 1 and 2 ask for
	// real-time round-robin scheduling (unless Z_NO_REALTIME is set or the
	// process may not), 3 for nice level -5 (where the process may), 5 and
	// 6 for nice 5 and 10; 4 and any other value change nothing. A thread
	// that fails to get its priority runs at the default.
	// With kThreadDeleteSelf the object deletes itself when the
	// thread ends (and may be gone when Factory returns); otherwise the
	// caller calls WaitForExit and deletes it. Null when no thread could
	// be made; the body then stays the caller's.
	static zThread* Factory(const char* name, zThreadMain* body, uint8_t flags,
		uint8_t priority);
	// Deleting the object of a running thread waits for the thread first.
	virtual ~zThread() = default;

	virtual int32_t ThreadID() = 0;
	// Joins the thread; the result of its Main. Creator's thread only.
	virtual int32_t WaitForExit() = 0;

	static int32_t CurrentThreadID();  // a foreign thread gets one on its first call
	static bool IsCurrentThreadMain();
	static void MicroSleep(uint32_t micros);
	static void MicroSleepUntil(int64_t monotonicMicros);

	// Run by the foundation module: the calling thread becomes thread 1.
	static void Startup();
	static void Shutdown();
	static void OSThreadInit();

	// Raw slots: one value per thread, never freed by the system.
	static int32_t TLS_ReserveSlot();
	static void* TLS_GetData(int32_t key);
	static void TLS_SetData(int32_t key, void* value);

	// Registered slots, numbered from 0 (31 at most; -1 when all are
	// taken). Their per-thread records are freed when the thread ends,
	// whoever started it.
	static int32_t TLS_ReserveClassSlot();
	static int32_t TLS_ReserveInt32ArraySlot();
	// The calling thread's zeroed, growable array of at least
	// minimumLength entries (grown to twice the length asked for, keeping
	// its entries). -1 with null and 0 for a key that is no array slot.
	static int32_t TLS_GetInt32Array(int32_t key, int32_t** outArray,
		int32_t* outLength, int32_t minimumLength);
	static void TLS_FreeInt32Array(int32_t key);
	static zThreadTLS* TLS_GetClass(int32_t key);
	// Takes the object: 0 when stored; -1 when the slot already holds an
	// object (the new one is deleted); -1 for a key that is no class slot
	// (the object stays the caller's).
	static int32_t TLS_SetClass(int32_t key, zThreadTLS* object);

	static bool TLS_IsManagedThread();
	static void TLS_ThreadBegin();
	static void TLS_ThreadEnd();

protected:
	zThread(zThreadMain* body, uint8_t flags) : fBody(body), fFlags(flags) {}

	static int32_t next_thread_id();
	static void set_current_thread_id(int32_t id);

	zThreadMain* fBody;            // the thread's until Main returns
	const uint8_t fFlags;
	std::atomic<bool> fExited{false};
};
