/*
 * Holds one test window at a time and serves its notes, both while opening and while waiting.
 */
#include "qoTestWindowFixture.h"

#include "eQtTestKit.h"

void qoTestWindowFixture::TearDown()
{
	Close();
	ewXTestFixture::TearDown();
}

void qoTestWindowFixture::OpenWindow(const char* handlerName, ePurse& purse, ePhoenix& phoenix, const char* gui,
	eGlass* glass, int32_t width, int32_t height)
{
	fWindow = std::make_unique<qoTestSashWindow>(handlerName);
	ASSERT_NO_FATAL_FAILURE(fWindow->Open(purse, phoenix, gui));
	fSash = fWindow->Sash();
	fWindow->Embed(glass);
	// Embed has served the window's own notes; this virtual call also serves those a derived
	// fixture adds.
	Pump();
	ASSERT_NO_FATAL_FAILURE(fWindow->Show(width, height));
}

void qoTestWindowFixture::Close()
{
	fSash = nullptr;
	fWindow.reset();
}

void qoTestWindowFixture::Pump()
{
	fWindow->Pump();
}

bool qoTestWindowFixture::Until(const std::function<bool()>& condition)
{
	return eProcessEventsUntil([&] {
		// Notes are served before every check, so the condition sees their effect.
		Pump();
		return condition();
	});
}
