#pragma once
#include <QLabel>
#include <QPushButton>
#include <atomic>
#include <mutex>
#include <vector>

#include "eCommon_qt.h"
#include "eOSData.h"

// The tests' window: a top-level widget whose content the views fill,
// with a plain mutex as its GUI lock.
class eTestWindow : public eOSData_Provider {
public:
	eTestWindow();
	~eTestWindow() override;
	QWidget* Widget() const { return fWidget; }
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

// Runs the application's events until the condition holds; false after
// the test deadline.
bool eProcessEventsUntil(const std::function<bool()>& condition);
