#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "ePhoenix.h"
#include "ePurse.h"
#include "eResources.h"
#include "qoseBench.h"

class qoseWindowGlass;
class bShotAccessor;

// The shot editor window of "edit_gui" over a session of the bench, on a
// shot made for the test. The window and its glasses go before the
// session.
class qoseWindowFixture : public qoseSessionFixture {
protected:
	// The session on the group kind (roPlatform's flags), a new shot
	// (filled by the caller's function, when given, through an accessor
	// without undo), and the editor on it.
	void Open(uint32_t groupFlags, bool inspector = false, uint32_t openingLayer = 'norm',
		const std::function<void(bShotAccessor&)>& fill = nullptr);
	void TearDown() override;

	// A new shot of the live model and its asset; the shot's event id.
	int32_t NewShot(int32_t* outEventID);
	// An asset of the kind the scene panel offers, with the input count.
	int32_t NewScene(int32_t inputs);
	// The edited shot, lock mode 3, without undo.
	void AttachShot(bShotAccessor* shot, int32_t eventID);

	// The application's resources: the session finds its media filters
	// and criteria there.
	eResources fResources;
	ePurse fPurse;
	ePhoenix fPhoenix;
	std::unique_ptr<qoseWindow> fWindow;
	qoseWindowGlass* fGlass = nullptr;  // the sash's
	int32_t fShotAsset = 0;
	int32_t fShotEvent = 0;
};
