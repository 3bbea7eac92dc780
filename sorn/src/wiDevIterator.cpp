/*
 * Joins a device's name, input and guid with colons into one id, and forwards the interface calls
 * to their Concrete_ counterparts.
 */
#include "wiDevIterator.h"

void wiDevIterator::wi_dev::get_unique_id(zString& out) const
{
	out.sprintf("%s:%s:%s", name.String(), input.String(), guid.String());
}

int32_t wiDevIterator::QueryInterface(const char* name, void** out)
{
	return Concrete_QueryInterface(name, out);
}

int32_t wiDevIterator::AddRef()
{
	return Concrete_AddRef();
}

int32_t wiDevIterator::Release()
{
	return Concrete_Release();
}
