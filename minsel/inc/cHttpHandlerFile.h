#pragma once
#include "cHttpHandler.h"

// Serves the files of one folder to GET requests. The request path,
// links included, must stay inside the folder; anything else, and any
// file that cannot be read, gets the not-found reply. Neither program
// installs it.
class cHttpHandlerFile : public cHttpHandler {
public:
	explicit cHttpHandlerFile(const char* rootFolder);

	int32_t Handle(zSocket* socket, uint32_t method, const zString& path, const zString& extension,
		const zString& query, const char* body, int32_t bodyLength) override;
	bool CanHandle(uint32_t method, const zString& path, const zString& extension,
		const zString& query, const char* request, int32_t requestLength) override;

private:
	~cHttpHandlerFile() override;
	// Sends the open file (a failed open when negative) and closes it.
	int32_t send_file(zSocket* socket, int descriptor, const zString& extension);

	int fRoot = -1;  // the folder, opened at construction; -1 when it is missing
};
