#pragma once
#include <cstdint>

class zRecord;

// Output passwords never reach a document file: each is kept in the
// desktop's Secret Service under its output's URL and user name. The
// outputs are the children of a document's output record; a password is
// their text 'mpas', the URL 'mURL' and the user 'musr'.

// Before a save, on the copy of the output record that goes into the file:
// every password is put into the Secret Service and taken out of the
// copy. Without a service a password is not kept anywhere, and a trace
// line says so (never the password). The count of passwords the service
// did not take.
int32_t bPutAwayOutputPasswords(zRecord* outputs);

// After a load, on the document's output record: an output without a
// password gets the one the service keeps for its URL and user; a
// password the file still held is put into the service (and stays in the
// record). True when the file held any password, so that the document is
// saved again without it.
bool bBringBackOutputPasswords(zRecord* outputs);
