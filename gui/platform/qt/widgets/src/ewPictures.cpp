#include "ewPictures.h"

#include "eIconGroups.h"
#include "ePurse.h"
#include "eResources.h"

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

}  // namespace

QIcon ewIconOf(const ePurse& purse, const std::string& group)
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
