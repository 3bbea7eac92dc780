/*
 * Checks that the slider dialog writes values back on OK and leaves the settings alone on Cancel.
 * The dialog blocks its caller, so when_shown queues the user's part first and the dialog's own
 * event loop then carries it out.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <functional>

#include "eSliderDialog_qt.h"

namespace {

// Once the dialog runs: its sliders are handed to the hand, then the
// button is pressed.
void when_shown(std::function<void(QList<QSlider*>&)> hand, QDialogButtonBox::StandardButton button)
{
	// A zero timer waits for an event loop to run, so this must be called before
	// eRunSliderDialog_qt blocks.
	QTimer::singleShot(0, [hand, button] {
		auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
		ASSERT_NE(dialog, nullptr) << "the dialog is modal";
		QList<QSlider*> sliders = dialog->findChildren<QSlider*>();
		hand(sliders);
		dialog->findChild<QDialogButtonBox*>()->button(button)->click();
	});
}

TEST(eSliderDialog_qt, OKTakesEverySlidersValueAndCancelKeepsThem)
{
	// Contrast starts at 40, outside -10 to 10: its slider shows 10, yet Cancel must leave the
	// stored 40, not the clamped value.
	std::vector<eSliderSetting> settings = {{"Brightness", 0, 255, 128}, {"Contrast", -10, 10, 40}};
	when_shown(
		[](QList<QSlider*>& sliders) {
			ASSERT_EQ(sliders.size(), 2);
			EXPECT_EQ(sliders[0]->value(), 128);
			EXPECT_EQ(sliders[1]->value(), 10) << "an out-of-range value starts at the end";
			sliders[0]->setValue(200);
			sliders[1]->setValue(-3);
		},
		QDialogButtonBox::Cancel);
	EXPECT_FALSE(eRunSliderDialog_qt("Camera", &settings));
	EXPECT_EQ(settings[0].value, 128);
	EXPECT_EQ(settings[1].value, 40);

	when_shown(
		[](QList<QSlider*>& sliders) {
			sliders[0]->setValue(200);
			sliders[1]->setValue(-3);
		},
		QDialogButtonBox::Ok);
	EXPECT_TRUE(eRunSliderDialog_qt("Camera", &settings));
	EXPECT_EQ(settings[0].value, 200);
	EXPECT_EQ(settings[1].value, -3);
}

}  // namespace
