#include "zThread.h"

#include <pthread.h>

#include <climits>
#include <cstring>

#include "zCritical.h"

// Thread IDs and thread-local storage. The platform's thread creation and
// scheduling live in zThread_posix.cpp.

namespace {

constexpr uint32_t kSlotClass = 'clas';
constexpr uint32_t kSlotArray = 'aray';
constexpr int32_t kMaxRegisteredSlots = 31;

std::atomic<int32_t> gLastThreadID{0};
// Static thread-local storage: read on every lock call, so one load away.
[[gnu::tls_model("initial-exec")]] thread_local int32_t tThreadID = 0;
[[gnu::tls_model("initial-exec")]] thread_local bool tManaged = false;

// The registered slots, numbered from 0 in order of registration; changed
// under gSlotLock, which exists between Startup and Shutdown.
zCritical* gSlotLock = nullptr;
uint32_t gSlotKinds[kMaxRegisteredSlots];
std::atomic<int32_t> gSlotCount{0};

// What a registered slot holds for one thread; touched by that thread only.
struct SlotRecord {
	uint32_t kind;
	int32_t* array = nullptr;
	int32_t length = 0;
	zThreadTLS* object = nullptr;
};

// Each thread's records by slot number.
[[gnu::tls_model("initial-exec")]] thread_local SlotRecord* tRecords[kMaxRegisteredSlots];

void free_record(SlotRecord* record)
{
	delete[] record->array;
	delete record->object;
	delete record;
}

void free_thread_records(void*)
{
	for (SlotRecord*& record : tRecords) {
		if (record != nullptr) {
			free_record(record);
			record = nullptr;
		}
	}
}

// A thread that made a record sets this key; its destructor frees the
// records when the thread ends, whoever started the thread. Static
// thread-local storage is still readable while key destructors run.
pthread_key_t gRecordsKey;
pthread_once_t gRecordsKeyOnce = PTHREAD_ONCE_INIT;

void make_records_key()
{
	pthread_key_create(&gRecordsKey, free_thread_records);
}

[[gnu::noinline]] SlotRecord* new_record(int32_t slot, uint32_t kind)
{
	pthread_once(&gRecordsKeyOnce, make_records_key);
	pthread_setspecific(gRecordsKey, tRecords);
	tRecords[slot] = new SlotRecord{kind};
	return tRecords[slot];
}

// Kept apart from the lookup that every reader-writer lock call makes.
[[gnu::noinline]] void grow_array(SlotRecord* record, int32_t length)
{
	auto* array = new int32_t[static_cast<size_t>(length)]();
	if (record->length > 0)
		std::memcpy(array, record->array, sizeof(int32_t) * static_cast<size_t>(record->length));
	delete[] record->array;
	record->array = array;
	record->length = length;
}

bool is_registered(int32_t slot)
{
	return slot >= 0 && slot < gSlotCount.load(std::memory_order_acquire);
}

int32_t reserve_registered_slot(uint32_t kind)
{
	if (gSlotLock == nullptr)
		return -1;
	zCriticalLocker lock(gSlotLock);
	const int32_t slot = gSlotCount.load(std::memory_order_relaxed);
	if (slot >= kMaxRegisteredSlots)
		return -1;
	gSlotKinds[slot] = kind;
	gSlotCount.store(slot + 1, std::memory_order_release);
	return slot;
}

}  // namespace

int32_t zThread::next_thread_id()
{
	return gLastThreadID.fetch_add(1, std::memory_order_seq_cst) + 1;
}

void zThread::set_current_thread_id(int32_t id)
{
	tThreadID = id;
}

int32_t zThread::CurrentThreadID()
{
	if (tThreadID == 0)
		tThreadID = next_thread_id();
	return tThreadID;
}

bool zThread::IsCurrentThreadMain()
{
	return CurrentThreadID() == 1;
}

void zThread::OSThreadInit()
{
	CurrentThreadID();
}

void zThread::Startup()
{
	if (gSlotLock != nullptr)
		return;
	OSThreadInit();
	gSlotLock = zCritical::Factory(1);
}

void zThread::Shutdown()
{
	if (gSlotLock == nullptr)
		return;
	TLS_ThreadEnd();
	delete gSlotLock;
	gSlotLock = nullptr;
}

int32_t zThread::TLS_ReserveSlot()
{
	pthread_key_t key;
	if (pthread_key_create(&key, nullptr) != 0)
		return -1;
	return static_cast<int32_t>(key);
}

void* zThread::TLS_GetData(int32_t key)
{
	if (key < 0)
		return nullptr;
	return pthread_getspecific(static_cast<pthread_key_t>(key));
}

void zThread::TLS_SetData(int32_t key, void* value)
{
	if (key >= 0)
		pthread_setspecific(static_cast<pthread_key_t>(key), value);
}

int32_t zThread::TLS_ReserveClassSlot()
{
	return reserve_registered_slot(kSlotClass);
}

int32_t zThread::TLS_ReserveInt32ArraySlot()
{
	return reserve_registered_slot(kSlotArray);
}

int32_t zThread::TLS_GetInt32Array(int32_t key, int32_t** outArray, int32_t* outLength,
	int32_t minimumLength)
{
	if (outArray == nullptr || outLength == nullptr)
		return -1;
	*outArray = nullptr;
	*outLength = 0;
	if (!is_registered(key) || minimumLength > INT32_MAX / 2)
		return -1;

	SlotRecord* record = tRecords[key];
	if (record == nullptr) {
		if (gSlotKinds[key] != kSlotArray)
			return -1;
		record = new_record(key, kSlotArray);
	}
	if (record->kind != kSlotArray)
		return -1;
	if (record->length < minimumLength)
		grow_array(record, 2 * minimumLength);
	*outArray = record->array;
	*outLength = record->length;
	return 0;
}

void zThread::TLS_FreeInt32Array(int32_t key)
{
	if (!is_registered(key))
		return;
	SlotRecord* record = tRecords[key];
	if (record == nullptr || record->kind != kSlotArray)
		return;
	tRecords[key] = nullptr;
	free_record(record);
}

zThreadTLS* zThread::TLS_GetClass(int32_t key)
{
	if (!is_registered(key))
		return nullptr;
	SlotRecord* record = tRecords[key];
	return record != nullptr && record->kind == kSlotClass ? record->object : nullptr;
}

int32_t zThread::TLS_SetClass(int32_t key, zThreadTLS* object)
{
	if (!is_registered(key))
		return -1;
	SlotRecord* record = tRecords[key];
	if (record == nullptr) {
		if (gSlotKinds[key] != kSlotClass)
			return -1;
		record = new_record(key, kSlotClass);
	}
	if (record->kind != kSlotClass)
		return -1;
	if (record->object != nullptr) {
		delete object;
		return -1;
	}
	record->object = object;
	return 0;
}

bool zThread::TLS_IsManagedThread()
{
	return tManaged;
}

void zThread::TLS_ThreadBegin()
{
	tManaged = true;
}

// The records are the calling thread's own, so no lock: a thread that
// ends while the process shuts down touches nothing Shutdown frees.
void zThread::TLS_ThreadEnd()
{
	free_thread_records(nullptr);
}
