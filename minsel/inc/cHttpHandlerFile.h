#pragma once
#include "cHttpHandler.h"

// Serves the files of one folder to GET requests. The request path is
// resolved (links included) and must stay inside the folder's own
// resolved path; anything else, and any file that cannot be read, gets
// the not-found reply. Neither program installs it.
class cHttpHandlerFile : public cHttpHandler {
public:
	explicit cHttpHandlerFile(const char* rootFolder);

	int32_t Handle(zSocket* socket, uint32_t method, const zString& path, const zString& extension,
		const zString& query, const char* body, int32_t bodyLength) override;
	bool CanHandle(uint32_t method, const zString& path, const zString& extension,
		const zString& query, const char* request, int32_t requestLength) override;

private:
	int32_t send_file(zSocket* socket, const char* path, const zString& extension);

	zString fRoot;  // resolved at construction; empty when the folder is missing
};
