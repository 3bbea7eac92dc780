#pragma once
#include <cstdint>

// The render engine's boot module 'TAMB'. It starts after 'quon' and
// 'pilt', registers the engine's field names as string IDs, declares the
// engine's result-code range and makes the renderer-cache purge timer.
//
// The engine is a static library: a program binds the module by calling
// roEngineModule_Bind (as zBootIncludeModule does) before zBoot::Startup.

void roEngineModule_Bind();  // does nothing; pulls the registration in
void roEngineModule_Startup();
void roEngineModule_Shutdown();
// The fields of roFieldIDs.h with zStringID::Default(), in table order.
void roEngineModule_RegisterFieldIDs();

// Every long-lived worker thread of the engine and the application calls
// the first at the top of its body and the second when the body ends.
int32_t roEngine_BeginThreadUsage();
int32_t roEngine_EndThreadUsage();
