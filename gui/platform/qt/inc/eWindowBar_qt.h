#pragma once
#include <QPointer>
#include <QToolBar>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "xRef.h"

class QAction;
class QIcon;
class QMainWindow;
class eOSMenu_qt;
class eQtMailbox;
class eWindowBar_XI;
class zRecord;
struct ePurse;

// A window's bar: a QToolBar in the window's QMainWindow, built once from
// its description (an entry of /app/windowbars) with its items in the
// default identifiers' order. An item runs its command in the window when
// triggered; an item with a "menu" element then shows that menu under
// itself. The bar offers glasses "eWindowBar_XI". Users cannot customise
// it. Main thread; the interface may be called from any thread.
class eWindowBar_qt {
public:
	using CommandRunner = std::function<void(const char* command)>;

	// The two identifier prefixes and what the toolbar calls its own
	// spacing items.
	static constexpr const char* kBarPrefix = "org.vantrel.windowbar.";
	static constexpr const char* kItemPrefix = "org.vantrel.windowbar.item.";
	static constexpr const char* kSeparatorID = "org.vantrel.windowbar.separator";
	static constexpr const char* kFlexibleSpaceID = "org.vantrel.windowbar.flexiblespace";
	// An item's action holds this plus the item's index (spaces and
	// separators counted) as its data.
	static constexpr uint32_t kCommandBase = 'ewb0';

	// The toolbar's identifier questions, as functions of the description:
	// its own identifiers (a name beginning with "*" is flexible space,
	// twice; with "-" a separator; any other the item prefix and the name);
	// those plus a separator and a flexible space; and the index of the
	// item an identifier makes (the last one that matches), -1 for none.
	static std::vector<std::string> DefaultIdentifiers(const zRecord& description);
	static std::vector<std::string> AllowedIdentifiers(const zRecord& description);
	static int32_t ItemIndexForIdentifier(const zRecord& description, const std::string& identifier);
	static std::string ItemUniqueIDName(const zRecord& item);

	// runCommand runs an item's command in the window; purse gives the
	// bundle's pictures (may be null: no pictures).
	eWindowBar_qt(QMainWindow* window, ePurse* purse, CommandRunner runCommand);
	~eWindowBar_qt();
	eWindowBar_qt(const eWindowBar_qt&) = delete;
	eWindowBar_qt& operator=(const eWindowBar_qt&) = delete;

	// Keeps a copy of the description and builds the toolbar from it,
	// replacing an earlier one.
	void AttachToWindow(const zRecord& description);
	// "eWindowBar_XI" with a reference the caller releases; -1 else.
	int32_t QueryInterface(const char* name, void** out);

	// Main thread.
	int32_t SetImageByCommand(const char* command, const char* image);
	void SelectByCommand(const char* command);
	int32_t EnableByCommand(const char*, bool) { return -1; }

	QToolBar* ToolBar() const { return fToolBar.data(); }
	// The action registered for a command; null for none.
	QAction* ActionForCommand(const char* command) const;
	// Runs the item of a triggered action (public for the tests): its
	// command, then its menu. False when the action names no item with a
	// command.
	bool Trigger(QAction* action);

private:
	class Interface;
	struct Entry {
		std::string command;
		QPointer<QAction> action;
	};

	void build();
	QAction* make_item(const std::string& identifier);
	QIcon icon_for(const zRecord& item) const;
	void show_menu(QAction* action, const zRecord& menu);

	QMainWindow* const fWindow;  // not owned
	ePurse* const fPurse;        // not owned; may be null
	const CommandRunner fRunCommand;
	std::unique_ptr<zRecord> fDescription;  // owned copy
	QPointer<QToolBar> fToolBar;             // a child of the window
	xRef<Interface> fInterface;              // cleared link on destruction
	std::vector<Entry> fItems;               // in making order; one per command
};
