#pragma once
#include <cstdint>
#include <memory>

class QEvent;
class QWidget;

// The base of the program's objects behind custom QWidget views: the
// events of the widget go to HandleEvent. Custom view classes are
// registered by name so that descriptions can make them. Main thread.
class eHIView {
public:
	typedef QWidget* (*ConstructRoutine)(QWidget* parent);
	struct ClassEntry;

	// Routes the widget's events to HandleEvent when handleEvents is set.
	// The widget is borrowed; it must outlive this object.
	eHIView(QWidget* view, bool handleEvents);
	virtual ~eHIView();
	eHIView(const eHIView&) = delete;
	eHIView& operator=(const eHIView&) = delete;

	QWidget* View() const { return fView; }
	// True when the event was handled.
	virtual bool HandleEvent(QEvent* event) = 0;

	// Registers the class unless classRef is set already, or the name is
	// taken (the first registration stays). Answers 0; -1 for a missing
	// name or routine.
	static int32_t RegisterSubclass(const char* classID, ConstructRoutine routine, const ClassEntry** classRef);
	// Forgets the class and clears the reference; 0.
	static int32_t UnregisterClass(const ClassEntry** classRef);
	// A new widget of the registered class; null for an unknown name.
	static QWidget* Construct(const char* classID, QWidget* parent);

private:
	class Filter;
	QWidget* fView;
	std::unique_ptr<Filter> fFilter;
};
