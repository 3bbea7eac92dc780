#include <QIcon>
#include <QPushButton>
#include <string>

#include "clTovar.h"
#include "eIconGroups.h"
#include "ePurse.h"
#include "eResources.h"
#include "eRukVocabulary.h"
#include "ewKinds.h"

namespace {

// The picture file of a resource name, tried as it stands and as a PNG;
// empty when neither exists.
QString picture_path(eResources* resources, const char* name)
{
	zString path;
	for (const std::string& candidate : {std::string(name), std::string(name) + ".png"})
		if (resources->GetResourcePath(candidate.c_str(), &path, false) == 0)
			return QString::fromUtf8(path.String());
	return QString();
}

// The group's pictures by state: normal, over, down, disabled, on, off.
QIcon icon_of(const ePurse& purse, const std::string& group)
{
	static const struct {
		int32_t state;
		QIcon::Mode mode;
		QIcon::State on;
	} kStates[] = {{0, QIcon::Normal, QIcon::Off}, {1, QIcon::Active, QIcon::Off}, {2, QIcon::Selected, QIcon::Off},
		{3, QIcon::Disabled, QIcon::Off}, {4, QIcon::Normal, QIcon::On}, {5, QIcon::Normal, QIcon::Off}};
	QIcon icon;
	if (purse.iconGroups == nullptr || purse.resources == nullptr || group.empty())
		return icon;
	for (const auto& s : kStates) {
		const char* name = purse.iconGroups->GetIconName(group.c_str(), s.state, nullptr);
		const QString path = name != nullptr ? picture_path(purse.resources, name) : QString();
		if (!path.isEmpty())
			icon.addFile(path, QSize(), s.mode, s.on);
	}
	// A name no group knows may name a picture of its own.
	if (icon.isNull()) {
		const QString path = picture_path(purse.resources, group.c_str());
		if (!path.isEmpty())
			icon.addFile(path);
	}
	return icon;
}

}  // namespace

eView* ewButton::Make(ePurse& purse, const char*, const zRecord& description)
{
	return new ewButton(purse, description);
}

QWidget* ewButton::Qt_CreateWidget(QWidget* parent)
{
	auto* button = new QPushButton(parent);
	QObject::connect(button, &QPushButton::clicked, button, [this] {
		SetInt32(kRukClicks, AsInt32(kRukClicks, 0) + 1, kNotifyAlways);
		SendCommand(AsCString(kRukCommand, ""));
	});
	return button;
}

void ewButton::SyncAll()
{
	Sync(kRukDefaultButton);
	Sync(kRukIcon);
}

void ewButton::Sync(zVarID id)
{
	if (id == kTovarTitle) {
		const QString text = QString::fromUtf8(LocalizedTitle().String());
		OnWidget<QPushButton>([text](QPushButton* button) { button->setText(text); });
	} else if (id == kRukDefaultButton) {
		const bool isDefault = AsBool(kRukDefaultButton, false);
		OnWidget<QPushButton>([isDefault](QPushButton* button) { button->setDefault(isDefault); });
	} else if (id == kRukIcon) {
		// The icon groups belong to the main thread: looked up there.
		const ePurse* purse = &Purse();
		const std::string group = AsCString(kRukIcon, "");
		OnWidget<QPushButton>([purse, group](QPushButton* button) { button->setIcon(icon_of(*purse, group)); });
	}
}
