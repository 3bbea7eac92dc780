#pragma once

// The file panels' process-wide state; open and save panels join it with
// the file panels.
// Made by the GUI module's start-up and freed by its shutdown, on the main
// thread; Default is null outside that span.
class eFilePanel {
public:
	static void Startup();   // makes the singleton unless it exists
	static void Shutdown();  // frees it
	static eFilePanel* Default();

private:
	eFilePanel() = default;
	~eFilePanel() = default;
};
