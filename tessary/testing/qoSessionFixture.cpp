/*
 * Takes a test down from the session outwards, base fixture last.
 */
#include "qoSessionFixture.h"

void qoSessionFixture::TearDown()
{
	fSession.reset();
	fClocks.reset();
	bDocumentFixture::TearDown();
}
