#pragma once
#include <memory>

// What the scriptable classes run application commands through. The
// application holds at most one and deletes it as it goes; nothing sets
// one in this system, so the classes get none.
class qoCommandTarget {
public:
	virtual ~qoCommandTarget() = default;
	virtual bool RunAppCommand(const char* command) = 0;
};
