/*
 * Starts a document over the given molds and puts it in a session with its own clocks.
 */
#include "qoTestSession.h"

#include <gtest/gtest.h>

#include "qoAssetIconService.h"
#include "qoDocument.h"

qoTestSession::qoTestSession(std::initializer_list<roXIFactoryMold*> molds)
{
	for (roXIFactoryMold* mold : molds)
		fMolds.AddMold(mold);
	auto document = std::make_unique<qoDocument>();
	EXPECT_EQ(document->Init(fGroup.Get(), &fMolds, &fHandler), 0);
	fClocks = std::make_unique<qoClockController>(fGroup.Get(), nullptr, 0);
	// The session takes over the document but gets the clocks as a plain pointer, so fClocks must
	// outlive it.
	fSession = std::make_unique<qoDocumentSession>(fClocks.get(), std::move(document), &fHandler,
		std::make_unique<qoAssetIconService>(), nullptr);
}

qoTestSession::~qoTestSession()
{
	fSession.reset();
	fClocks.reset();
}
