#pragma once

// The foundation's own module, 'quon': starts the foundation's services in
// order (threads first, so that the calling thread becomes thread 1, then
// the trace log) and stops them in reverse. Every other module's start-up
// begins with zBoot::Depends('quon', zQuon::boot_Module).
class zQuon {
public:
	static void boot_Module();  // binds the foundation; does nothing
	static void boot_Startup();
	static void boot_Shutdown();
	static void string_defines();  // the foundation's field names as string IDs
};
