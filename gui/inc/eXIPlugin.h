#pragma once
#include "xIUnknown.h"

struct ePurse;
class eView;
class zRecord;

// The interface of a plug-in that brings a view kind: the tag it answers
// in GUI descriptions and the factory of its views. Asked for by the name
// "eXIPlugin"; the views it makes belong to the framework.
class eXIPlugin : public xIUnknown {
public:
	virtual const char* EViewName() = 0;
	virtual eView* EViewFactory(ePurse& purse, const char* kind, const zRecord& description) = 0;
};

// A plug-in's list of view kinds, asked for by the name "eXIPluginList".
class eXIPluginList : public xIUnknown {
public:
	virtual int32_t Count() = 0;
	// The item with a reference for the caller; null when none.
	virtual eXIPlugin* Item(int32_t index) = 0;
};
