#pragma once

class roXIFactoryMold;

// The makers of the built-in molds, which the renderers bring. Each gives
// one reference to the caller (the mold registry), or null when its mold
// cannot be had on this machine.
class roSoftChromaKeyFactoryMaker {
public:
	static roXIFactoryMold* New();
};

class roOGLChromaKeyFactoryMaker {
public:
	static roXIFactoryMold* New();
};

class roOGLSLFactoryMaker {  // the GLSL "Blur Fade" transition
public:
	static roXIFactoryMold* New();
};

class roQuartzPDFFactoryMaker {
public:
	static roXIFactoryMold* New();
};

class roOGLSquashFactoryMaker {
public:
	static roXIFactoryMold* New();
};

class roOGLQuartzComposerFactoryMaker {
public:
	static roXIFactoryMold* New();
};

class roCoreImageFilterFactoryMaker {  // null when its filters cannot run
public:
	static roXIFactoryMold* New();
};

class roMovieFileFactoryMaker {
public:
	static roXIFactoryMold* New();
};

class roRPCFactoryMaker {  // one shared presenter-screen mold; a reference per call
public:
	static roXIFactoryMold* Get();
};

class roCaptureFactoryMaker {
public:
	static roXIFactoryMold* New();
};
