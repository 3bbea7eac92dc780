#include "vnRegionSelector.h"

#include <QWidget>
#include <algorithm>
#include <chrono>

#include "vnRegionSelectorView.h"
#include "vnXEnvironment.h"

namespace {

// A fade takes 30 steps of 1/60 s: half a second.
constexpr std::chrono::milliseconds kFadeInterval(17);
constexpr float kFadeStep = 1.0f / 30;

}  // namespace

vnRegionSelector::vnRegionSelector()
	: fView(std::make_unique<vnRegionSelectorView>(this))
{
	fFadeTimer.setTimerType(Qt::PreciseTimer);
	fFadeTimer.setInterval(kFadeInterval);
	connect(&fFadeTimer, &QTimer::timeout, this, &vnRegionSelector::fade_step);
}

vnRegionSelector::~vnRegionSelector()
{
	fFadeTimer.stop();
	if (fOverlayWindow != nullptr) {
		release_view();
		delete fOverlayWindow;
	}
}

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
	fView->SetSelection(selection);
}

QRectF vnRegionSelector::Selection() const
{
	return fView->Selection();
}

void vnRegionSelector::Show()
{
	drop_window();
	QScreen* screen = fScreen;
	if (screen == nullptr)
		return;
	const QRect frame = screen->geometry();  // global: the display need not be at the origin
	fFadeAmount = 0;
	// Without a compositing manager a translucent window shows black, not
	// what lies beneath it: the overlay then paints a grab of the display
	// taken before it covers it. What changes beneath while it is open is
	// not seen.
	const bool composited = vnCompositingManagerRuns();
	fView->SetBackdrop(composited ? QPixmap() : screen->grabWindow(0));

	auto* window = new QWidget(nullptr,
		Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::NoDropShadowWindowHint);
	if (composited)
		window->setAttribute(Qt::WA_TranslucentBackground);
	window->setScreen(screen);
	window->setGeometry(frame);
	window->setWindowOpacity(0);
	fView->setParent(window);
	fView->setGeometry(0, 0, frame.width(), frame.height());
	fView->setEnabled(true);
	fView->show();
	fOverlayWindow = window;

	window->show();
	window->raise();
	window->activateWindow();
	fView->setFocus(Qt::ActiveWindowFocusReason);
	start_fade(kFadeStep);
}

void vnRegionSelector::Hide()
{
	if (fOverlayWindow == nullptr)
		return;
	// The overlay takes no more input once its result is out: a held
	// Return would otherwise report again on every repeat.
	fView->setEnabled(false);
	// From where a fade-in stopped, not from full: no flash on an early hide.
	fFadeAmount = std::min(fFadeAmount, 1.0f);
	start_fade(-kFadeStep);
}

void vnRegionSelector::EditingDone(bool cancelled)
{
	Hide();
	if (fDelegate != nullptr)
		fDelegate->RegionSelectionComplete(this, cancelled ? QRectF(0, 0, 0, 0) : Selection());
}

void vnRegionSelector::start_fade(float step)
{
	fFadeStep = step;
	fFadeTimer.start();
}

void vnRegionSelector::fade_step()
{
	fFadeAmount += fFadeStep;
	fOverlayWindow->setWindowOpacity(std::clamp(fFadeAmount, 0.0f, 1.0f));
	if (fFadeStep > 0 && fFadeAmount >= 1.0f)
		fFadeTimer.stop();
	else if (fFadeStep < 0 && fFadeAmount <= 0.0f)
		drop_window();
}

// The window goes later, not here: this may run inside one of the view's
// own event handlers (a delegate that shows again at once).
void vnRegionSelector::drop_window()
{
	fFadeTimer.stop();
	if (fOverlayWindow == nullptr)
		return;
	QWidget* window = fOverlayWindow;
	fOverlayWindow = nullptr;
	window->hide();
	release_view();
	window->deleteLater();
}

void vnRegionSelector::release_view()
{
	fView->hide();
	fView->setParent(nullptr);
	fView->SetBackdrop(QPixmap());
}
