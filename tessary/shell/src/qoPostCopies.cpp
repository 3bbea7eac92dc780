/*
 * Deletes the message it is given and posts a separate copy to each observer; with no observers
 * nothing is posted.
 */
#include "qoPostCopies.h"

#include "zObserverHandler.h"
#include "zRecord.h"

void qo_post_copies(zRecord* message, const std::vector<int32_t>& observers)
{
	std::vector<zRecord*> copies;
	copies.reserve(observers.size());
	for (size_t i = 0; i < observers.size(); i++)
		copies.push_back(new zRecord(*message));
	delete message;
	for (size_t i = 0; i < observers.size(); i++)
		zObserverHandler::PostNotification(observers[i], copies[i], 0);
}
