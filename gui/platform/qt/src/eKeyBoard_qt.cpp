/*
 * Translates Qt modifiers and keys to the framework's codes, with 0 for a key that has none.
 */
#include "eKeyBoard_qt.h"

int32_t eKeyBoard_qt::Convert_QtToRuk(Qt::KeyboardModifiers modifiers)
{
	// Shift with Control gives 2 + 4 = 6.
	int32_t bits = 0;
	if (modifiers & Qt::MetaModifier)
		bits |= 1;
	if (modifiers & Qt::ShiftModifier)
		bits |= 2;
	if (modifiers & Qt::ControlModifier)
		bits |= 4;
	if (modifiers & Qt::AltModifier)
		bits |= 8;
	return bits;
}

int32_t eKeyBoard_qt::KeyForQtKey(int qtKey)
{
	// Letters are tested before the printable range, which includes them and would return
	// capitals.
	if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
		return qtKey - Qt::Key_A + 'a';
	if (qtKey >= Qt::Key_Space && qtKey <= Qt::Key_AsciiTilde)
		return qtKey;
	// F3 gives 193 + 2 = 195.
	if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F9)
		return 193 + (qtKey - Qt::Key_F1);
	switch (qtKey) {
	case Qt::Key_Left:
		return 28;
	case Qt::Key_Right:
		return 29;
	case Qt::Key_Up:
		return 30;
	case Qt::Key_Down:
		return 31;
	case Qt::Key_Enter:
		return 3;
	case Qt::Key_Return:
		return 13;
	case Qt::Key_Escape:
		return 27;
	case Qt::Key_Backspace:
		return 8;
	default:
		return 0;
	}
}
