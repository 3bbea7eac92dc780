#pragma once
#include <QLabel>
#include <QPushButton>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <vector>

#include "eCommon_qt.h"
#include "eOSData.h"

// The tests' window, built as a framework window is: a top-level main
// window (word 0 of its platform data) whose central widget is the
// content the views fill (word 1), with a plain mutex as its GUI lock.
class eTestWindow : public eOSData_Provider {
public:
	eTestWindow();
	~eTestWindow() override;
	QWidget* Widget() const { return fWidget; }    // the top level
	QWidget* Content() const { return fContent; }  // the views' origin
	void OSData(eOSData* out) override;
	void GUI_LockWrite() override
	{
		fLock.lock();
		fDepth++;
	}
	void GUI_UnlockWrite() override
	{
		fDepth--;
		fLock.unlock();
	}
	// Whether the write lock is held (by anyone: the tests use one thread).
	bool IsLocked() const { return fDepth > 0; }
	void GUI_LockRead() override { fLock.lock(); }
	void GUI_UnlockRead() override { fLock.unlock(); }

private:
	QWidget* fWidget;
	QWidget* fContent;  // a child of fWidget
	std::recursive_mutex fLock;
	std::atomic<int32_t> fDepth{0};  // write-lock holds
};

// A static text: a label showing the title.
class eTestStaticText : public eCommon_qt {
public:
	using eCommon_qt::eCommon_qt;
	QWidget* Qt_CreateWidget(QWidget* parent) override { return new QLabel(parent); }
	void Qt_AdjustFrame(zRect&) override {}
	static eView* Make(ePurse& purse, const char*, const zRecord& description)
	{
		return new eTestStaticText(purse, description);
	}
};

// A push button that records the events it is given and the
// event-protection depth they arrive at.
class eTestButton : public eCommon_qt {
public:
	using eCommon_qt::eCommon_qt;
	QWidget* Qt_CreateWidget(QWidget* parent) override { return new QPushButton(parent); }
	void Qt_AdjustFrame(zRect&) override {}
	bool Qt_WantsEvents() override { return true; }
	bool Qt_HandleEvent(QEvent* event) override;
	static eView* Make(ePurse& purse, const char*, const zRecord& description)
	{
		return new eTestButton(purse, description);
	}
	std::vector<int> eventTypes;
	std::vector<int32_t> depths;
};

// Counts the menu rebuilds posted to the application while it lives.
class eMenuRebuildCounter : public QObject {
public:
	eMenuRebuildCounter();
	~eMenuRebuildCounter() override;
	bool eventFilter(QObject* target, QEvent* event) override;
	int count = 0;
};

// Runs the application's events until the condition holds; false after
// the test deadline, or the deadline given.
bool eProcessEventsUntil(const std::function<bool()>& condition);
bool eProcessEventsUntil(const std::function<bool()>& condition, std::chrono::milliseconds deadline);

// How long a test waits for a probe program's windows to show: the probes
// wait up to a minute for their window manager and X server, which come
// late on a loaded machine.
constexpr auto kProbeDeadline = std::chrono::minutes(2);
