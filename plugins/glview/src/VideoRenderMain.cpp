/*
 * Answers the plug-in manager's questions about the video view and makes a new OpenGLView_qt for
 * each view asked for.
 */
#include "VideoRenderMain.h"

#include "OpenGLView_qt.h"

int32_t VideoRenderMain::Concrete_QueryInterface(const char* name, void** out)
{
	if (CompareInterfaceName(name, kjigXIPluginInfo))
		return GetInterface(static_cast<jigXIPluginInfo*>(this), out);
	if (CompareInterfaceName(name, "eXIPlugin"))
		return GetInterface(static_cast<eXIPlugin*>(this), out);
	// The base settles other names; a display interface asked for here ends in -1 and a null
	// output, as the plug-in's test expects.
	return xCUnknown::Concrete_QueryInterface(name, out);
}

int32_t VideoRenderMain::Info(const char** name, const char** maker, const char** notice)
{
	// The strings handed out are literals, so the caller must not free them.
	if (name != nullptr)
		*name = kViewKind;
	if (maker != nullptr)
		*maker = "Vantrel";
	if (notice != nullptr)
		*notice = "The OpenGL video view";
	return 0;
}

int32_t VideoRenderMain::Version(const char** text, uint32_t* major, uint32_t* minor, uint32_t* patch)
{
	if (text != nullptr)
		*text = "1.0b1";
	if (major != nullptr)
		*major = 1;
	if (minor != nullptr)
		*minor = 0;
	if (patch != nullptr)
		*patch = 1;
	return 0;
}

eView* VideoRenderMain::EViewFactory(ePurse& purse, const char*, const zRecord& description)
{
	return new OpenGLView_qt(purse, description);
}
