#pragma once
#include <memory>

// Tells the desktop that the machine is in use, so that it neither
// blanks and locks the screen nor goes to sleep, for as long as a hold
// is taken: while outputs record or broadcast, nobody may be at the
// keyboard. The D-Bus layer asks the session bus's
// org.freedesktop.ScreenSaver (Inhibit, given back with UnInhibit), else
// the system bus's login1 ("idle:sleep", given back by closing its
// descriptor); without either bus, or with neither service, a hold does
// nothing. The session bus is never started for it.
//
// Hold returns at once from any thread: the bus is spoken to on the
// object's own thread, which follows the last wish. Destroying the object
// gives a hold back and waits for its thread (at most the bus's time-out).
class zKeepAwake {
public:
	// application and reason are what the desktop shows of the hold.
	static std::unique_ptr<zKeepAwake> Factory(const char* application, const char* reason);
	virtual ~zKeepAwake() = default;

	virtual void Hold(bool held) = 0;
};
