#pragma once

// The dialog service's process-wide state; alerts and sheets join it with
// the dialogs.
// Made by the GUI module's start-up and freed by its shutdown, on the main
// thread; Default is null outside that span.
class eDialog {
public:
	static void Startup();   // makes the singleton unless it exists
	static void Shutdown();  // frees it
	static eDialog* Default();

private:
	eDialog() = default;
	~eDialog() = default;
};
