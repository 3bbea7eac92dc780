/*
 * Prepares the view kinds in the constructor; Open then loads the descriptions, builds the sash
 * and embeds the glass, without showing the window.
 */
#include "qoTestEncoderDetailsWindow.h"

#include <gtest/gtest.h>

#include <string>

#include "ewKinds.h"
#include "ewPopup.h"
#include "qoEncoderDetailsGlass.h"

qoTestEncoderDetailsWindow::qoTestEncoderDetailsWindow()
{
	fPhoenix.RegisterBuiltInViews();
	fPhoenix.RegisterView("eStaticText", &ewStaticText::Make);
	fPhoenix.RegisterView("eButton", &ewButton::Make);
	fPhoenix.RegisterView("ePopup", &ewPopup::Make);
}

void qoTestEncoderDetailsWindow::Open(const char* resources, const char* preset)
{
	const std::string descriptions = std::string(resources) + "/export_gui.xml";
	ASSERT_EQ(fPhoenix.Load(zString(descriptions.c_str()), "pro"), 0) << descriptions;
	ASSERT_NO_FATAL_FAILURE(fWindow.Open(fPurse, fPhoenix, "encoder_details_gui"));
	// Embed needs the sash that the previous step made, which is why a failed open returns before
	// the glass is created.
	fWindow.Embed(new qoEncoderDetailsGlass(fOwner, preset, qoEncoderDetailsGlass::kModeApplication, 16.0f / 9.0f,
		nullptr));
}
