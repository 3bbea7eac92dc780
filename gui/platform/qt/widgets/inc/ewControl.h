#pragma once
#include <QSignalBlocker>
#include <QThread>
#include <QWidget>
#include <cstdint>

#include "eCommon_qt.h"
#include "eQtMailbox.h"

// The base of the widget kinds: a control view whose attributes are kept
// in step with its Qt widget. Every attribute write reaches Sync on the
// writer's thread (a glass thread holds the GUI lock); the kind reads the
// value there and hands the widget work to OnWidget, which runs it at
// once on the widget's thread and queues it otherwise, dropping it when
// the widget is gone by then. While work written earlier still waits in
// the queue, work written on the widget's thread queues behind it, so the
// last write wins. Widget work runs with the widget's signals
// blocked, so a value the program writes never comes back as a user
// change; user changes are written with the usual notification, once.
class ewControl : public eCommon_qt {
public:
	using eCommon_qt::eCommon_qt;

	void Qt_AdjustFrame(zRect&) override {}
	void DetachFromWindow() override;
	// The framework modifier bits of the keys held now.
	static int32_t CurrentModifiers();

protected:
	void variable_changing(zVarID id, bool before, bool changed) override;
	// One attribute was written; the widget may not exist yet.
	virtual void Sync(zVarID id) = 0;
	// Pushes every attribute the kind keeps to a new widget.
	virtual void SyncAll() = 0;
	void MakeWindow() override;
	// Sends the command: handlers watch 'cmd.', so it is written again with
	// notification. The view's own command is kept.
	void SendCommand(const char* command);

	template <typename Widget, typename Work>
	void OnWidget(Work work)
	{
		auto* widget = qobject_cast<Widget*>(Control().GetMacControl());
		if (widget == nullptr)
			return;
		// The mailbox is the widget's child: while it runs, the widget lives.
		auto run = [widget, work]() {
			const QSignalBlocker quiet(widget);
			work(widget);
		};
		if (QThread::currentThread() == widget->thread() && (fMailbox == nullptr || fMailbox->IsEmpty()))
			run();
		else if (fMailbox != nullptr)
			fMailbox->Post(run);
	}

private:
	eQtMailbox* fMailbox = nullptr;  // a child of the widget
};
