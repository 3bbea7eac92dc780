#pragma once
#include "bPrefs.h"

// The application's view of its preferences record: the library's, as it
// stands. Made on the stack over the record for one use. Main thread.
class qoPrefs : public bPrefs {
public:
	using bPrefs::bPrefs;
	~qoPrefs() override = default;
};
