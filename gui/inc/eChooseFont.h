#pragma once

// The font chooser's process-wide state; the chooser's panel and its answers
// join it with the colour and font panels.
// Made by the GUI module's start-up and freed by its shutdown, on the main
// thread; Default is null outside that span.
class eChooseFont {
public:
	static void Startup();   // makes the singleton unless it exists
	static void Shutdown();  // frees it
	static eChooseFont* Default();

private:
	eChooseFont() = default;
	~eChooseFont() = default;
};
