/*
 * Answers a parameter change with ScreenToData, ignoring the records passed in.
 */
#include "qoParamGlass.h"

qoParamGlass::qoParamGlass(ePurse& purse) : eDataGlass(purse) {}

qoParamGlass::~qoParamGlass() = default;

bool qoParamGlass::ParamChanged(uint32_t, zRecord*, zRecord*, zRecord*)
{
	ScreenToData();
	return true;
}
