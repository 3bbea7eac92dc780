#pragma once
#include <cstdint>

#include "qoServiceSettings.h"

class bSilentRPC;
class zString;
class zRecord;

// Sends the trace log to the maker's log collection ("SendLog": product
// id, version, the log in Base64) as one background XML-RPC call at a
// time; the reply is posted to the observers (see bSilentRPC). The status
// word uses the bits of bUpdateCheck.h. Main thread only.
class bLogUploader {
public:
	// What stands in the log for a removed stream name.
	static constexpr const char* kRemoved = "/...";

	// The log as it is sent: the user information (a name and password)
	// of every address taken out, and of RTMP addresses, which carry
	// stream keys, everything after the application name (the stream
	// name, further path and the query) replaced by kRemoved. Answers
	// out's text. Any thread.
	static const char* CleanLog(zString& out, const char* log);

	explicit bLogUploader(const qoServiceSettings& settings = {});
	~bLogUploader();  // stops a running upload: it posts nothing then
	bLogUploader(const bLogUploader&) = delete;
	bLogUploader& operator=(const bLogUploader&) = delete;

	// Nothing while an upload runs. The template's 'what' names the reply.
	void Start(const char* productID, const char* currentVersion, int32_t observerID,
		const zRecord& replyTemplate);
	// The reply record (the posted record's first child): ends the upload
	// and keeps the fault code (0 for a reply that is no fault).
	void OnReply(const zRecord& reply);
	int32_t Status(uint32_t* word) const;  // answers the last error
	void AddObserver(int32_t observerID);  // to the running upload only

private:
	void end_request();

	const qoServiceSettings fSettings;
	bSilentRPC* fRequest = nullptr;  // owned; null when none runs
	int32_t fLastError = 0;
	bool fDone = false;
};
