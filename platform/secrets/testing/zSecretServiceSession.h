#pragma once
#include <string>
#include <sys/types.h>

// A private session bus and a gnome-keyring-daemon on it with a fresh,
// unlocked test keyring in a temporary home, set up once for the test
// program by the first call of Failure, which must come before anything
// talks to the bus and before the test starts threads of its own (the
// environment changes). The user's own keyring is never reached.
class zSecretServiceSession {
public:
	// Empty when the service is up; else what went wrong.
	static const std::string& Failure();
	// Runs a command in the test session's environment; its first line of
	// output, without the line end.
	static std::string FirstLine(const std::string& command);
};
