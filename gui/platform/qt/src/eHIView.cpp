/*
 * Keeps a table of widget constructors by class name, and shows a widget's events to its eHIView
 * before the widget gets them. RegisterSubclass fills the table and hands out a reference,
 * Construct looks a name up and runs its routine, and UnregisterClass removes the entry. The
 * events come through a filter object that the eHIView owns.
 */
#include "eHIView.h"

#include <QEvent>
#include <QObject>
#include <QWidget>
#include <map>
#include <string>

struct eHIView::ClassEntry {
	std::string name;
	ConstructRoutine routine;
};

namespace {

// The registered classes by name; main thread.
std::map<std::string, std::unique_ptr<eHIView::ClassEntry>>& registry()
{
	static std::map<std::string, std::unique_ptr<eHIView::ClassEntry>> classes;
	return classes;
}

}  // namespace

class eHIView::Filter : public QObject {
public:
	explicit Filter(eHIView* owner) : fOwner(owner) {}

protected:
	bool eventFilter(QObject* target, QEvent* event) override
	{
		// True from HandleEvent ends the event here, and the widget does not get it.
		if (target == fOwner->fView && fOwner->HandleEvent(event))
			return true;
		return QObject::eventFilter(target, event);
	}

private:
	eHIView* fOwner;
};

eHIView::eHIView(QWidget* view, bool handleEvents) : fView(view)
{
	if (fView != nullptr && handleEvents) {
		fFilter = std::make_unique<Filter>(this);
		fView->installEventFilter(fFilter.get());
	}
}

eHIView::~eHIView() = default;  // the filter's destruction removes it

int32_t eHIView::RegisterSubclass(const char* classID, ConstructRoutine routine, const ClassEntry** classRef)
{
	if (classID == nullptr || routine == nullptr || classRef == nullptr)
		return -1;
	// A reference that is already set counts as registered, so repeated calls are harmless.
	if (*classRef != nullptr)
		return 0;
	auto& classes = registry();
	auto found = classes.find(classID);
	// A name already in the table keeps its first routine, and the caller gets that entry.
	if (found == classes.end())
		found = classes.emplace(classID, std::make_unique<ClassEntry>(ClassEntry{classID, routine})).first;
	*classRef = found->second.get();
	return 0;
}

int32_t eHIView::UnregisterClass(const ClassEntry** classRef)
{
	if (classRef == nullptr || *classRef == nullptr)
		return 0;
	registry().erase((*classRef)->name);
	*classRef = nullptr;
	return 0;
}

QWidget* eHIView::Construct(const char* classID, QWidget* parent)
{
	if (classID == nullptr)
		return nullptr;
	auto found = registry().find(classID);
	return found != registry().end() ? found->second->routine(parent) : nullptr;
}
