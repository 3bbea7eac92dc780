/*
 * Asks the user for a colour in Qt's own dialog, starting from the given one or black; cancelling
 * returns -1 and leaves the caller's colour untouched.
 */
#include "eChooseColor_qt.h"

#include <QColorDialog>

#include "zColor.h"

int32_t eChooseColor_qt::AskUser(zColor& colour, const zColor* initial)
{
	const QColor start = initial != nullptr ? QColor(initial->red, initial->green, initial->blue) : QColor(Qt::black);
	const QColor chosen = QColorDialog::getColor(start, nullptr, QString(), QColorDialog::DontUseNativeDialog);
	if (!chosen.isValid())
		return -1;
	colour.red = uint8_t(chosen.red());
	colour.green = uint8_t(chosen.green());
	colour.blue = uint8_t(chosen.blue());
	return 0;
}
