#pragma once
#include <cstdint>

#include "eDataGlass.h"

// The record-bound glass most of the application's window and panel
// controllers descend from: a data glass with one more hook,
// ParamChanged, through which the controls of a parameter description
// report their changes. The builder of those controls comes with the shot
// editor; until then the class fixes the hook and the glass's shape, so
// that derived glasses override the same operations throughout.
//
// Main thread, as every glass.
class qoParamGlass : public eDataGlass {
public:
	explicit qoParamGlass(ePurse& purse);
	~qoParamGlass() override;

	// A parameter control changed, with the view notification's arguments.
	// The default moves the screen into the data (ScreenToData) and
	// answers true: handled.
	virtual bool ParamChanged(uint32_t what, zRecord* message, zRecord* newValues, zRecord* oldValues);
};
