#pragma once
#include <cstdint>

#include "eRukVocabulary.h"

// The GUI framework's boot module, 'eRuk'. It starts after the foundation
// ('quon') and the drawing library ('Tovr'), registers the attribute
// vocabulary, then makes the framework's process-wide services; shutdown
// frees them. Linking the library registers the module; code that needs it
// started names it to zBoot::Depends with boot_Module.
class eRuk {
public:
	static constexpr uint32_t kModuleKey = 'eRuk';

	// One registration of the vocabulary, in boot order.
	struct Registration {
		zVarID id;
		const char* name;
	};

	static void boot_Module();  // binds the library; the registration is static
	static void boot_Startup();
	static void boot_Shutdown();
	static void string_defines();

	// The registrations string_defines makes, in its order; the count out.
	static const Registration* Registrations(int32_t* count);
};
