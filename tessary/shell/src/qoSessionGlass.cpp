/*
 * Gives the parameter glass the document of its session, or null when there is no session.
 */
#include "qoSessionGlass.h"

#include "qoDocumentSession.h"

qoSessionGlass::qoSessionGlass(ePurse& purse, qoDocumentSession* session) : qoParamGlass(purse), fSession(session) {}

qoSessionGlass::~qoSessionGlass() = default;

qoDocument* qoSessionGlass::GetDocument() const
{
	return fSession != nullptr ? fSession->Document() : nullptr;
}
