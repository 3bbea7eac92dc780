/*
 * Holds a session's logger and Basic credentials for the transfer code; a null logger leaves the
 * earlier one.
 */
#include "cHttpSession.h"

#include "cLogger.h"

cHttpSession::~cHttpSession() = default;

void cHttpSession::SetLogger(cLogger* logger)
{
	if (logger == nullptr)
		return;
	fLogger = xRef<cLogger>::Retain(logger);
}

void cHttpSession::SetBasicHTTPAuthentication(const char* user, const char* password)
{
	fBasic = true;
	fBasicUser = user;
	fBasicPassword = password;
}
