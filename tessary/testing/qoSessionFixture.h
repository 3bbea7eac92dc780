#pragma once
#include <memory>

#include "bDocumentFixture.h"
#include "qoClockController.h"
#include "qoDocumentSession.h"

// A document session and the clocks it runs on, beside the documents'
// fixture. Each test makes both; the session is ended before its clocks.
class qoSessionFixture : public bDocumentFixture {
protected:
	void TearDown() override;

	std::unique_ptr<qoClockController> fClocks;
	std::unique_ptr<qoDocumentSession> fSession;
};
