#pragma once

// Registers file extensions with the desktop. Not offered here: Factory
// answers null and callers skip the registration.
class eOSFileExtn {
public:
	static eOSFileExtn* Factory() { return nullptr; }
	virtual ~eOSFileExtn() = default;
	virtual void AssociateToApp(const char*, const char*, const char*) {}
};
