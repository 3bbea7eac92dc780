#pragma once
#include <QPoint>
#include <atomic>
#include <cstdint>

#include "eCommon_qt.h"
#include "xRef.h"

class OGLImplementation_egl;
class QTimer;

// The view kind "glview": one native widget with an X11 window of its own,
// into which the engine's output view draws through the view's OpenGL
// implementation (asked for through QueryInterface: "roXIDisplay",
// "roXIDOutputView_oglmac"). The widget paints the backdrop (black at 70%,
// with a shadow while "shadow" is on) and, when the engine renders
// headless, the newest committed picture, refreshed from a 1/15 s timer
// when "cpu_preview" is set. Presses, drags and releases become
// 'trkB', 'trkP', 'trkE' and 'mods'; a double click touches 'dclk'.
//
// Main thread; the implementation is shared with the engine's ticker.
class OpenGLView_qt : public eCommon_qt {
public:
	static constexpr int32_t kRefreshMillis = 1000 / 15;

	OpenGLView_qt(ePurse& purse, const zRecord& description);
	~OpenGLView_qt() override;
	static eView* Make(ePurse& purse, const char* kind, const zRecord& description);

	int32_t QueryInterface(const char* name, void** out) override;
	void AttachToWindow() override;
	void DetachFromWindow() override;
	void VisibilityChanged() override;
	void SetFrame(const zRect& frame) override;
	QWidget* Qt_CreateWidget(QWidget* parent) override;
	void Qt_AdjustFrame(zRect&) override {}
	bool Qt_WantsEvents() override { return true; }
	bool Qt_HandleEvent(QEvent* event) override;

	// The engine started headless display: the refresh timer, when
	// "cpu_preview" asks for it. Any thread (queued to the main thread).
	void InstallHeadlessTimer();
	OGLImplementation_egl* Implementation() const { return fImplementation.Get(); }
	bool HasRefreshTimer() const { return fTimer != nullptr; }

protected:
	void variable_changing(zVarID id, bool before, bool changed) override;

private:
	class Widget;
	void install_timer();
	void refresh();
	void track_begin(const QPoint& point, Qt::KeyboardModifiers modifiers);
	void track_point(const QPoint& point, Qt::KeyboardModifiers modifiers);
	void track_end();

	xRef<OGLImplementation_egl> fImplementation;
	std::atomic<Widget*> fWidget{ nullptr };  // the control's; null while detached
	QTimer* fTimer = nullptr;    // a child of the widget
	int32_t fImageCounter = 0;   // at the last refresh
	QPoint fPressPoint;
	bool fTracking = false;
};
