#include "cHttpSession.h"

#include "cLogger.h"

cHttpSession::~cHttpSession()
{
	if (fLogger != nullptr)
		fLogger->Release();
}

void cHttpSession::SetLogger(cLogger* logger)
{
	if (logger == nullptr)
		return;
	logger->AddRef();
	if (fLogger != nullptr)
		fLogger->Release();
	fLogger = logger;
}

void cHttpSession::SetBasicHTTPAuthentication(const char* user, const char* password)
{
	fBasic = true;
	fBasicUser = user;
	fBasicPassword = password;
}
