/*
 * An atomic reference count; the Release that brings it to zero deletes the object.
 */
#include "zRefCount.h"

int32_t zRefCount::AddRef()
{
	return fCount.fetch_add(1, std::memory_order_seq_cst) + 1;
}

int32_t zRefCount::Release()
{
	const int32_t count = fCount.fetch_sub(1, std::memory_order_seq_cst) - 1;
	if (count == 0)
		delete this;
	return count;
}
