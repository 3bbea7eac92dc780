#pragma once
#include <QObject>
#include <functional>
#include <mutex>
#include <vector>

// Work handed from a writer's thread to a widget's thread. The work is
// kept under our own mutex and the widget's thread is woken by a queued
// call that carries nothing, so everything handed over is ordered by the
// mutex (Qt's queue is not visible to the thread checker). A child of the
// widget: work still waiting when the widget goes is dropped with it.
class eQtMailbox : public QObject {
	Q_OBJECT

public:
	explicit eQtMailbox(QObject* widget) : QObject(widget) {}
	void Post(std::function<void()> work);
	// Whether no work waits.
	bool IsEmpty();
	Q_INVOKABLE void Drain();

private:
	std::mutex fLock;
	std::vector<std::function<void()>> fWork;  // under fLock
};
