/*
 * Keeps the screen, the selection rectangle and the delegate of a region selection, and ends a
 * selection through EditingDone, which reports the outcome to the delegate.
 */
#include "vnRegionSelector.h"

vnRegionSelector::vnRegionSelector() = default;

vnRegionSelector::~vnRegionSelector() = default;

void vnRegionSelector::SetScreen(QScreen* screen)
{
	fScreen = screen;
}

QScreen* vnRegionSelector::Screen() const
{
	return fScreen;
}

void vnRegionSelector::SetDelegate(vnRegionSelectorDelegate* d)
{
	fDelegate = d;
}

vnRegionSelectorDelegate* vnRegionSelector::Delegate() const
{
	return fDelegate;
}

void vnRegionSelector::SetSelection(const QRectF& selection)
{
	fSelection = selection;
}

QRectF vnRegionSelector::Selection() const
{
	return fSelection;
}

void vnRegionSelector::Show()
{
}

void vnRegionSelector::Hide()
{
}

void vnRegionSelector::EditingDone(bool cancelled)
{
	Hide();
	// A cancel leaves fSelection unchanged, so Selection() still returns the earlier rectangle.
	if (fDelegate != nullptr)
		fDelegate->RegionSelectionComplete(this, cancelled ? QRectF() : fSelection);
}
