#pragma once
#include <initializer_list>
#include <memory>

#include "qoClockController.h"
#include "qoDocumentSession.h"
#include "roBufferGroup.h"
#include "roMoldRegistry.h"
#include "xRef.h"
#include "zObserverHandler.h"

// A document and its session over the molds given, on the test's thread:
// a plain buffer group, no audio, the clocks at their default rate. The
// session's reports wait in fHandler until the test delivers them. A
// document that does not start fails the test.
class qoTestSession {
public:
	// The molds are taken; the document finds its sources among them.
	explicit qoTestSession(std::initializer_list<roXIFactoryMold*> molds = {});
	// The session ends before its clocks.
	~qoTestSession();

	roMoldRegistry fMolds;
	zObserverHandler fHandler{"documents"};
	xRef<roBufferGroup> fGroup{new roBufferGroup};
	std::unique_ptr<qoClockController> fClocks;
	std::unique_ptr<qoDocumentSession> fSession;
};
