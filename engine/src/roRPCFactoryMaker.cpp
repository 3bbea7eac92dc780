/*
 * Gives callers the process-wide RPC mold, with a reference added for them.
 */
#include "roMoldMakers.h"
#include "roRPCRenderer.h"

roXIFactoryMold* roRPCFactoryMaker::Get()
{
	return roRPCMold_Get();
}
