/*
 * Builds a window's toolbar from a description record and runs the commands of its buttons.
 * AttachToWindow copies the record and build turns its children into identifiers, then into
 * separators, spacers and actions. Each action carries its child's index, which Trigger uses to
 * find the command and an optional pop-up menu. fItems maps commands to actions for changing
 * images and selection. Other code reaches these two operations through Interface, which can
 * outlive the bar and sends calls from other threads through a mailbox owned by the current
 * toolbar.
 */
#include "eWindowBar_qt.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QStyle>
#include <QThread>
#include <QToolBar>
#include <QToolButton>
#include <cstring>
#include <mutex>
#include <optional>

#include "clTovar.h"
#include "eBundleImage_qt.h"
#include "eOSMenu_qt.h"
#include "ePatois.h"
#include "eQtMailbox.h"
#include "eRukVocabulary.h"
#include "eWindowBar.h"
#include "xCUnknown.h"
#include "zQuonStrings.h"
#include "zRecord.h"

namespace {

constexpr const char* kUntitled = "windowbar_Untitled";
constexpr const char* kOpen = "open";
constexpr const char* kSystemIcon = "mac_icon";
constexpr const char* kMenuElement = "menu";

bool is_flexible_space(const char* name)
{
	return name[0] == '*';
}

bool is_separator(const char* name)
{
	return name[0] == '-';
}

// A nameless item gives an empty string, so the tests on the first character can read it.
const char* item_name(const zRecord& item)
{
	return item.AsCString(kRukName, "");
}

// Only the first child tagged as a menu counts; null means the button has no menu.
const zRecord* menu_of(const zRecord& item)
{
	for (int32_t i = 0; i < item.ChildCount(); i++) {
		const zRecord* child = item.Child(uint32_t(i));
		if (std::strcmp(child->AsCString(kVarXMLTag, ""), kMenuElement) == 0)
			return child;
	}
	return nullptr;
}

// The bundle's PNG of that name as an icon; a null icon when it does not
// load.
QIcon bundle_icon(ePurse* purse, const char* name)
{
	const QImage image = eBundleImage_qt(purse, name);
	return image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
}

// The system icons the descriptions name, as the style's own; the generic
// icon for any other code.
QStyle::StandardPixmap standard_icon(const char* code)
{
	struct Known {
		const char* code;
		QStyle::StandardPixmap pixmap;
	};
	static constexpr Known kKnown[] = {
		{"fldr", QStyle::SP_DirIcon},
		{"docu", QStyle::SP_FileIcon},
		{"trsh", QStyle::SP_TrashIcon},
		{"help", QStyle::SP_MessageBoxQuestion},
		{"note", QStyle::SP_MessageBoxInformation},
		{"caut", QStyle::SP_MessageBoxWarning},
		{"stop", QStyle::SP_MessageBoxCritical},
	};
	if (code != nullptr && std::strlen(code) == 4) {
		for (const Known& known : kKnown)
			if (std::strcmp(known.code, code) == 0)
				return known.pixmap;
	}
	return QStyle::SP_DesktopIcon;
}

bool on_main_thread()
{
	// Without an application object there is no main thread to compare with, and the answer is
	// false.
	return QCoreApplication::instance() != nullptr && QThread::currentThread() == QCoreApplication::instance()->thread();
}

}  // namespace

// "eWindowBar_XI" for glasses. The link to the bar is cleared when the
// bar goes; calls from other threads are queued to the toolbar's thread.
class eWindowBar_qt::Interface : public xCObject<eWindowBar_XI> {
public:
	explicit Interface(eWindowBar_qt* bar) : fBar(bar) {}

	// Takes the same lock as post, so once this returns no further work can be queued. Work queued
	// earlier finds a null bar and does nothing.
	void Unlink()
	{
		std::lock_guard<std::mutex> lock(fLock);
		fBar = nullptr;
		fMailbox = nullptr;
	}
	// The mailbox of the toolbar now shown; null while none is.
	void SetMailbox(eQtMailbox* mailbox)
	{
		std::lock_guard<std::mutex> lock(fLock);
		fMailbox = mailbox;
	}
	int32_t Concrete_QueryInterface(const char* name, void** out) override
	{
		if (CompareInterfaceName(name, eWindowBar_XI::kName))
			return GetInterface(static_cast<eWindowBar_XI*>(this), out);
		return xCUnknown::Concrete_QueryInterface(name, out);
	}
	int32_t EnableByCommand(const char*, bool) override { return -1; }
	int32_t SetImageByCommand(const char* command, const char* image) override
	{
		if (!on_main_thread()) {
			// The strings are copied because the caller's pointers may be gone when the work runs.
			// The 0 returned here means only that the call was queued, not that an item has the
			// command.
			return post([command = std::string(command != nullptr ? command : ""),
							image = std::string(image != nullptr ? image : "")](eWindowBar_qt* bar) {
				bar->SetImageByCommand(command.c_str(), image.c_str());
			});
		}
		eWindowBar_qt* bar = linked();
		return bar != nullptr ? bar->SetImageByCommand(command, image) : -1;
	}
	void SelectByCommand(const char* command) override
	{
		if (!on_main_thread()) {
			// A null command clears the selection, so it must stay distinct from an empty one on
			// its way through the queue.
			std::optional<std::string> copy;
			if (command != nullptr)
				copy = command;
			post([copy](eWindowBar_qt* bar) { bar->SelectByCommand(copy ? copy->c_str() : nullptr); });
			return;
		}
		if (eWindowBar_qt* bar = linked())
			bar->SelectByCommand(command);
	}

private:
	// The bar is made and destroyed on the main thread, so reading the
	// link there needs no lock held across the call.
	eWindowBar_qt* linked()
	{
		std::lock_guard<std::mutex> lock(fLock);
		return fBar;
	}
	// 0 once queued; -1 when the bar is gone.
	int32_t post(std::function<void(eWindowBar_qt*)> work)
	{
		std::lock_guard<std::mutex> lock(fLock);
		if (fBar == nullptr || fMailbox == nullptr)
			return -1;
		// The queued work holds its own reference, so this object is still there when the work
		// runs, even if the caller has released it.
		xRef<Interface> self = xRef<Interface>::Retain(this);
		// fLock stays held during Post, so build cannot delete the mailbox in between: it must
		// first pass SetMailbox, which waits for the lock. The work itself checks the link again,
		// because the bar may go while it is queued.
		fMailbox->Post([self, work] {
			if (eWindowBar_qt* bar = self->linked())
				work(bar);
		});
		return 0;
	}

	std::mutex fLock;
	eWindowBar_qt* fBar;              // under fLock; null once the bar is gone
	eQtMailbox* fMailbox = nullptr;   // under fLock; a child of the toolbar
};

std::string eWindowBar_qt::ItemUniqueIDName(const zRecord& item)
{
	return std::string(kItemPrefix) + item_name(item);
}

std::vector<std::string> eWindowBar_qt::DefaultIdentifiers(const zRecord& description)
{
	std::vector<std::string> identifiers;
	for (int32_t i = 0; i < description.ChildCount(); i++) {
		const zRecord& item = *description.Child(uint32_t(i));
		const char* name = item_name(item);
		// One '*' item stands for two flexible spaces, so identifiers and children don't share an
		// index: the names "a", "*", "-" give four identifiers. make_item therefore looks the
		// index up by identifier.
		if (is_flexible_space(name)) {
			identifiers.emplace_back(kFlexibleSpaceID);
			identifiers.emplace_back(kFlexibleSpaceID);
		} else if (is_separator(name)) {
			identifiers.emplace_back(kSeparatorID);
		} else {
			identifiers.push_back(ItemUniqueIDName(item));
		}
	}
	return identifiers;
}

std::vector<std::string> eWindowBar_qt::AllowedIdentifiers(const zRecord& description)
{
	// Separator and flexible space are added even when the description has none; if it has them,
	// they appear more than once.
	std::vector<std::string> identifiers = DefaultIdentifiers(description);
	identifiers.emplace_back(kSeparatorID);
	identifiers.emplace_back(kFlexibleSpaceID);
	return identifiers;
}

int32_t eWindowBar_qt::ItemIndexForIdentifier(const zRecord& description, const std::string& identifier)
{
	// The loop runs to the end, so of several items with the same name the last is found; -1 means
	// none.
	int32_t found = -1;
	for (int32_t i = 0; i < description.ChildCount(); i++) {
		if (ItemUniqueIDName(*description.Child(uint32_t(i))) == identifier)
			found = i;
	}
	return found;
}

eWindowBar_qt::eWindowBar_qt(QMainWindow* window, ePurse* purse, CommandRunner runCommand)
	: fWindow(window), fPurse(purse), fRunCommand(std::move(runCommand)), fDescription(std::make_unique<zRecord>()),
	  fInterface(new Interface(this))
{
}

// Glasses keep the interface: it answers -1 from now on.
eWindowBar_qt::~eWindowBar_qt()
{
	// Unlinking comes first, so no other thread can post to the mailbox that is deleted with the
	// toolbar.
	fInterface->Unlink();
	fItems.clear();
	delete fToolBar.data();
}

int32_t eWindowBar_qt::QueryInterface(const char* name, void** out)
{
	return fInterface->QueryInterface(name, out);
}

void eWindowBar_qt::AttachToWindow(const zRecord& description)
{
	// The copy is kept because the actions hold only indexes into it. Without a window the record
	// is stored but no toolbar is made.
	fDescription = std::make_unique<zRecord>(description);
	if (fWindow == nullptr)
		return;
	build();
}

void eWindowBar_qt::build()
{
	// The mailbox is a child of the toolbar, so it is withdrawn before the toolbar is deleted;
	// until the new one is set, calls from other threads get -1.
	fInterface->SetMailbox(nullptr);
	fItems.clear();
	delete fToolBar.data();
	const QString name = QString::fromUtf8(kBarPrefix) + QString::fromUtf8(fDescription->AsCString(kRukName, ""));
	fToolBar = new QToolBar(fWindow);
	fToolBar->setObjectName(name);
	fToolBar->setMovable(false);
	fToolBar->setFloatable(false);
	fToolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
	fToolBar->toggleViewAction()->setVisible(false);  // no customising
	fInterface->SetMailbox(new eQtMailbox(fToolBar));
	// From the loop: the command or its menu may close the window, which
	// must not happen inside the button's own event.
	QObject::connect(
		fToolBar, &QToolBar::actionTriggered, fToolBar, [this](QAction* action) { Trigger(action); },
		Qt::QueuedConnection);
	for (const std::string& identifier : DefaultIdentifiers(*fDescription)) {
		if (identifier == kSeparatorID) {
			fToolBar->addSeparator();
		} else if (identifier == kFlexibleSpaceID) {
			// An expanding empty widget takes up the free width and pushes the items after it to
			// the right.
			auto* spacer = new QWidget(fToolBar);
			spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
			fToolBar->addWidget(spacer);
		} else {
			make_item(identifier);
		}
	}
	fWindow->addToolBar(Qt::TopToolBarArea, fToolBar);
	// A description that doesn't say whether the bar is open shows it.
	fToolBar->setVisible(fDescription->AsBool(kOpen, true));
}

// The last item registered for a command wins.
QAction* eWindowBar_qt::make_item(const std::string& identifier)
{
	const int32_t index = ItemIndexForIdentifier(*fDescription, identifier);
	if (index < 0)
		return nullptr;
	const zRecord& item = *fDescription->Child(uint32_t(index));
	const char* title = item.AsCString(kTovarTitle, kUntitled);
	const char* text = ePatois::Default() != nullptr ? ePatois::Default()->Lookup(title) : nullptr;
	QAction* action = fToolBar->addAction(icon_for(item), QString::fromUtf8(text != nullptr ? text : title));
	// Trigger subtracts the same base again: index 2 is stored as kCommandBase + 2. Separators and
	// spacers get no data, which is how Trigger tells them apart.
	action->setData(QVariant::fromValue<uint>(kCommandBase + uint32_t(index)));
	const std::string command = item.AsCString(kRukCommand, "");
	// Dropping an earlier entry keeps one action per command. The earlier button stays on the bar
	// but is no longer reached by SetImageByCommand or SelectByCommand.
	std::erase_if(fItems, [&](const Entry& entry) { return entry.command == command; });
	fItems.push_back(Entry{command, action});
	return action;
}

QIcon eWindowBar_qt::icon_for(const zRecord& item) const
{
	// The bundle's own image comes first, and the style's icon only fills in when that doesn't
	// load. The toolbar must already exist, since its style supplies the icon.
	QIcon icon = bundle_icon(fPurse, item.AsCString(kRukIcon, nullptr));
	if (!icon.isNull())
		return icon;
	return fToolBar->style()->standardIcon(standard_icon(item.AsCString(kSystemIcon, nullptr)));
}

QAction* eWindowBar_qt::ActionForCommand(const char* command) const
{
	// A null command matches nothing. The result can also be null for a known command whose action
	// has been deleted.
	for (const Entry& entry : fItems)
		if (command != nullptr && entry.command == command)
			return entry.action.data();
	return nullptr;
}

bool eWindowBar_qt::Trigger(QAction* action)
{
	if (action == nullptr || !action->data().isValid())
		return false;
	// Signed 64-bit arithmetic makes data below the base negative instead of wrapping round to a
	// large index, so the range check catches it.
	const int64_t index = int64_t(action->data().toUInt()) - int64_t(kCommandBase);
	if (index < 0 || index >= fDescription->ChildCount())
		return false;
	const zRecord& item = *fDescription->Child(uint32_t(index));
	// An item without a command does nothing, even if it has a menu.
	const char* command = item.AsCString(kRukCommand, nullptr);
	if (command == nullptr)
		return false;
	fRunCommand(command);
	if (const zRecord* menu = menu_of(item))
		show_menu(action, *menu);
	return true;
}

// Under the item's button, as the button's own menu would show; a chosen
// item's command runs in the window like the bar's own.
void eWindowBar_qt::show_menu(QAction* action, const zRecord& menu)
{
	// The local guard can be read after exec without touching this bar, which may be destroyed
	// while the menu is open. The destructor deletes the toolbar, so a guard that is still set
	// means fRunCommand may be used.
	QPointer<QToolBar> toolBar(fToolBar);
	QWidget* button = toolBar != nullptr ? toolBar->widgetForAction(action) : nullptr;
	if (button == nullptr)
		return;
	std::string chosen;
	// The chooser only notes the command; it runs after exec has returned and the menu is closed.
	// An empty string means that nothing was chosen or that the item has no command.
	eOSMenu_qt popup([&chosen](QAction* item) { chosen = item->data().toByteArray().toStdString(); }, nullptr);
	popup.FromRecord(menu, nullptr, 0, 0);
	popup.Menu()->exec(button->mapToGlobal(QPoint(0, button->height())));
	// The window may have closed while the menu was open.
	if (toolBar != nullptr && !chosen.empty())
		fRunCommand(chosen.c_str());
}

int32_t eWindowBar_qt::SetImageByCommand(const char* command, const char* image)
{
	QAction* action = ActionForCommand(command);
	if (action == nullptr)
		return -1;
	// An image that doesn't load leaves the old icon in place and still returns 0; -1 is only for
	// a command without an item.
	const QIcon icon = bundle_icon(fPurse, image);
	if (!icon.isNull())
		action->setIcon(icon);
	return 0;
}

void eWindowBar_qt::SelectByCommand(const char* command)
{
	for (const Entry& entry : fItems) {
		if (entry.action == nullptr)
			continue;
		// At most one command is selected: a match is checked and the other items are unchecked.
		// With a null or unknown command they all end up unchecked.
		const bool selected = command != nullptr && entry.command == command;
		entry.action->setCheckable(true);
		entry.action->setChecked(selected);
	}
}
