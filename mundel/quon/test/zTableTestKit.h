#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "zObserver.h"
#include "zObserverHandler.h"
#include "zQuonStrings.h"
#include "zRecord.h"
#include "zTable.h"

// One notification as an observer received it: copies of the record and
// of its new and old values, and who got it.
struct zTestNote {
	int32_t observer;
	uint32_t what;
	int32_t recordID;
	int32_t tableID;
	std::shared_ptr<zRecord> message;
	const zRecord* NewValues() const { return message->Child(0); }
	const zRecord* OldValues() const { return message->Child(1); }
};

// Appends everything it receives to a log shared by several observers, so
// a test sees the order of delivery across them.
class zTestNoteObserver : public zObserver {
public:
	explicit zTestNoteObserver(std::vector<zTestNote>& log) : fLog(log) {}
	void HandleMessage(uint32_t what, zRecord* message, zRecord*, zRecord*) override
	{
		fLog.push_back({ObserverID(), what, zTable::Msg_RecordID(message),
			message->AsInt32(kVarTableID, 0), std::make_shared<zRecord>(*message)});
	}

private:
	std::vector<zTestNote>& fLog;
};

// Observers on a handler that the test pumps on its own thread.
class zTestObservers {
public:
	explicit zTestObservers(int count)
	{
		for (int i = 0; i < count; i++) {
			fObservers.push_back(std::make_unique<zTestNoteObserver>(fLog));
			fHandler.AddObserver(fObservers.back().get());
		}
	}
	~zTestObservers()
	{
		for (auto& observer : fObservers)
			fHandler.RemoveObserver(observer->ObserverID());
	}

	int32_t ID(int index) const { return fObservers[size_t(index)]->ObserverID(); }
	// Delivers what is queued and hands it over, oldest first.
	std::vector<zTestNote> Take()
	{
		while (fHandler.ObserveOneMessage() == 0) {
		}
		std::vector<zTestNote> taken;
		taken.swap(fLog);
		return taken;
	}

private:
	std::vector<zTestNote> fLog;
	zObserverHandler fHandler{"table tests"};
	std::vector<std::unique_ptr<zTestNoteObserver>> fObservers;
};

// Holds a table's write lock for the scope, as every writer must.
class zTestWriteLock {
public:
	explicit zTestWriteLock(zTable& table) : fTable(table) { fTable.LockWrite(); }
	~zTestWriteLock() { fTable.UnlockWrite(); }

private:
	zTable& fTable;
};

// Structural equality of two trees: record IDs, the same variables with
// equal values (in any order: undo restores values, not the order in
// which a record keeps them), and equal children in order. 'ridx' is left
// out: a restored record may get another slot.
inline testing::AssertionResult zTestSameTree(const zRecord& a, const zRecord& b)
{
	if (a.RecordID() != b.RecordID())
		return testing::AssertionFailure() << "record " << a.RecordID() << " vs " << b.RecordID();
	auto count_without_slot = [](const zRecord& r) { return r.VariableCount() - (r.ExistsID(kVarRecIndex) ? 1 : 0); };
	if (count_without_slot(a) != count_without_slot(b))
		return testing::AssertionFailure() << "record " << a.RecordID() << ": variable counts differ";
	for (int32_t i = 0; i < a.VariableCount(); i++) {
		const zVarID id = a.VariableID(i);
		if (id != kVarRecIndex && (!b.ExistsID(id) || a.VariableCompare(b, id) != 0))
			return testing::AssertionFailure() << "record " << a.RecordID() << ": variable " << id << " differs";
	}
	if (a.ChildCount() != b.ChildCount())
		return testing::AssertionFailure() << "record " << a.RecordID() << ": child counts differ";
	for (int32_t i = 0; i < a.ChildCount(); i++)
		if (auto result = zTestSameTree(*a.Child(uint32_t(i)), *b.Child(uint32_t(i))); !result)
			return result;
	return testing::AssertionSuccess();
}
