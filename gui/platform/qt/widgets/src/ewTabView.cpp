/*
 * Shows the child views' titles in a native QTabBar along one of four sides and keeps the bar and
 * the current tab in step. TabsChanged rebuilds the bar and variable_changing moves its selection,
 * both through on_bar, while a user's choice comes back through clicked. The bar lists only tabs
 * the user can see, so its indexes can differ from child indexes. The bar exists only between
 * attach and detach; its thickness, measured at attach, shapes both the bar's frame and the
 * content area.
 */
#include "ewTabView.h"

#include <QSignalBlocker>
#include <QTabBar>
#include <QThread>
#include <cstring>

#include "clTovar.h"
#include "eOSData.h"
#include "ePatois.h"
#include "eRukVocabulary.h"

namespace {

struct Tab {
	QString title;
	bool enabled;
};

// Runs the bar work at once on the bar's thread, else through its mailbox
// (dropped with the bar). Signals are blocked: program changes are not
// clicks.
template <typename Work>
void on_bar(QWidget* widget, eQtMailbox* mailbox, Work work)
{
	// The cast gives null for a null widget too, so calls made before attach or after detach do
	// nothing.
	auto* bar = qobject_cast<QTabBar*>(widget);
	if (bar == nullptr)
		return;
	// Takes its own copy of the work, as a posted call may run after the caller has returned.
	auto run = [bar, work]() {
		const QSignalBlocker quiet(bar);
		work(bar);
	};
	if (QThread::currentThread() == bar->thread())
		run();
	else if (mailbox != nullptr)
		mailbox->Post(run);
}

QTabBar::Shape shape_of(int32_t direction)
{
	switch (direction) {
	case ewTabView::kSouth: return QTabBar::RoundedSouth;
	case ewTabView::kEast: return QTabBar::RoundedEast;
	case ewTabView::kWest: return QTabBar::RoundedWest;
	default: return QTabBar::RoundedNorth;
	}
}

// Tabs along the right or left side stand beside the content.
bool across(int32_t direction)
{
	return direction == ewTabView::kEast || direction == ewTabView::kWest;
}

}  // namespace

eView* ewTabView::Make(ePurse& purse, const char*, const zRecord& description)
{
	return new ewTabView(purse, description);
}

ewTabView::~ewTabView()
{
	fBar.Destroy();
}

int32_t ewTabView::QueryInterface(const char* name, void** out)
{
	if (name == nullptr || out == nullptr || std::strcmp(name, "ewTabView_XI") != 0)
		return eTabView_pi::QueryInterface(name, out);
	AddRef();
	*out = static_cast<ewTabView_XI*>(this);
	return 0;
}

int32_t ewTabView::SelectItem(int32_t index)
{
	if (index < 0 || index >= ChildViewCount() || !UserCanSeeTab(index))
		return -1;
	SetCurrentTab(index);
	return 0;
}

int32_t ewTabView::EnableItem(int32_t index, bool enabled)
{
	if (index < 0 || index >= ChildViewCount())
		return -1;
	// The list grows only as needed: disabling tab 3 first makes four entries, with 0 to 2 left
	// enabled.
	if (fDisabled.size() <= size_t(index))
		fDisabled.resize(size_t(index) + 1, false);
	fDisabled[size_t(index)] = !enabled;
	TabsChanged();
	return 0;
}

bool ewTabView::IsItemEnabled(int32_t index)
{
	if (index < 0 || index >= ChildViewCount())
		return false;
	// An index past the end of the list was never set, which counts as enabled.
	return size_t(index) >= fDisabled.size() || !fDisabled[size_t(index)];
}

void ewTabView::AttachToWindow()
{
	eOSData data;
	if (eView::GetOSData_Parent(&data) == 0 && data.IsInWindow()) {
		auto* window = reinterpret_cast<QWidget*>(data.words[0]);
		QWidget* parent = eMacControl::NativeParent(data);
		auto* bar = new QTabBar(parent);
		bar->setDrawBase(true);
		bar->setShape(shape_of(GetTabDirection()));
		QObject::connect(bar, &QTabBar::currentChanged, bar, [this](int index) { clicked(index); });
		// Made before TabsChanged, which passes it to on_bar. It goes with the bar, so detaching
		// only clears the pointer.
		fMailbox = new eQtMailbox(bar);
		if (fBar.SetMacControl(bar, parent, window) == 0) {
			TabsChanged();
			// Measured after the tabs are filled in, because the size hint depends on their
			// titles. Side bars take up width, the others height.
			fBarThickness = across(GetTabDirection()) ? bar->sizeHint().width() : bar->sizeHint().height();
			fBar.SetVisible(IsVisible(true));
			fBar.SetGhosted(IsGhosted(true));
		}
	}
	eTabView_pi::AttachToWindow();
}

void ewTabView::DetachFromWindow()
{
	fMailbox = nullptr;
	fBar.Destroy();
	eTabView_pi::DetachFromWindow();
}

void ewTabView::SetFrame(const zRect& frame)
{
	eTabView_pi::SetFrame(frame);
	// Edges are inclusive: a thickness of 30 on a frame whose top is 0 gives the bar rows 0 to 29,
	// and TabContentArea starts the content at 30. The two switches must agree, or bar and content
	// overlap.
	const int32_t t = fBarThickness;
	switch (GetTabDirection()) {
	case kSouth: fBar.SetFrame(zRect(frame.left, frame.bottom - t + 1, frame.right, frame.bottom)); break;
	case kEast: fBar.SetFrame(zRect(frame.right - t + 1, frame.top, frame.right, frame.bottom)); break;
	case kWest: fBar.SetFrame(zRect(frame.left, frame.top, frame.left + t - 1, frame.bottom)); break;
	default: fBar.SetFrame(zRect(frame.left, frame.top, frame.right, frame.top + t - 1)); break;
	}
}

void ewTabView::VisibilityChanged()
{
	eTabView_pi::VisibilityChanged();
	fBar.SetVisible(IsVisible(true));
}

void ewTabView::GhostedChanged()
{
	eTabView_pi::GhostedChanged();
	fBar.SetGhosted(IsGhosted(true));
}

void ewTabView::TabContentArea(zRect& rect)
{
	switch (GetTabDirection()) {
	case kSouth: rect.bottom -= fBarThickness; break;
	case kEast: rect.right -= fBarThickness; break;
	case kWest: rect.left += fBarThickness; break;
	default: rect.top += fBarThickness; break;
	}
}

void ewTabView::TabsChanged()
{
	std::vector<Tab> tabs;
	for (int32_t i = 0; i < ChildViewCount(); i++) {
		// With tab 1 of three hidden, child 2 stands at bar index 1.
		if (!UserCanSeeTab(i))
			continue;
		const char* key = ChildView(i)->AsCString(kTovarTitle, "");
		// The title is a key to look up; without a dictionary or a translation the key itself is
		// shown.
		const char* text = key[0] != '\0' && ePatois::Default() != nullptr ? ePatois::Default()->Lookup(key) : key;
		tabs.push_back({QString::fromUtf8(text != nullptr ? text : key), IsItemEnabled(i)});
	}
	// Read here, as the work may run later on another thread.
	const int32_t current = get_current_os_idx();
	on_bar(fBar.GetMacControl(), fMailbox, [tabs, current](QTabBar* bar) {
		// Removing and adding tabs moves the bar's own selection. on_bar's blocked signals keep
		// that from reaching clicked, and setCurrentIndex at the end restores the right tab.
		while (bar->count() > 0)
			bar->removeTab(0);
		for (const Tab& tab : tabs)
			bar->setTabEnabled(bar->addTab(tab.title), tab.enabled);
		bar->setCurrentIndex(current);
	});
}

void ewTabView::variable_changing(zVarID id, bool before, bool changed)
{
	eTabView_pi::variable_changing(id, before, changed);
	// Only the call with before false for the current tab moves the bar.
	if (id != kRukCurrentTab || before)
		return;
	const int32_t current = get_current_os_idx();
	on_bar(fBar.GetMacControl(), fMailbox, [current](QTabBar* bar) { bar->setCurrentIndex(current); });
}

void ewTabView::clicked(int nativeIndex)
{
	GUI_LockWrite();
	set_current_tab_by_os_idx(nativeIndex);
	GUI_UnlockWrite();
}
