#pragma once

// The HTTP and XML-RPC library's boot module 'MNSL'. A program that
// compiles the library in names boot_Module once (zBootIncludeModule), so
// that the registration is linked. Start-up needs the foundation and its
// XML module, starts the firewall check, declares the library's error
// range (-21000 to -8999, "minsel errors") and names the multipart
// record's variables.
class cMinsel {
public:
	static void boot_Startup();
	static void boot_Shutdown();
	static void boot_Module();  // binds the library; does nothing
};
