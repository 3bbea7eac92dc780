#pragma once

// The 3D scene library's boot module 'OSK_'. It starts after 'quon' and
// registers the names of the object fields (soObjectKeys.h).
//
// The library is static: a program binds the module by calling
// soModule_Bind (as zBootIncludeModule does) before zBoot::Startup.

void soModule_Bind();  // does nothing; pulls the registration in
void soModule_Startup();
void soModule_Shutdown();
