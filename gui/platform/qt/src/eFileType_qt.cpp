#include "eFileType_qt.h"

#include <QFileInfo>
#include <QMimeDatabase>
#include <QMimeType>
#include <QString>

#include "eFileType.h"

void eFileType_qt::Install()
{
	eFileType::SetJudge(MimeTypes);
}

namespace {

void add_type(const QMimeType& type, std::vector<std::string>* types)
{
	if (!type.isValid())
		return;
	types->push_back(type.name().toStdString());
	for (const QString& ancestor : type.allAncestors())
		types->push_back(ancestor.toStdString());
	for (const QString& alias : type.aliases())
		types->push_back(alias.toStdString());
}

}  // namespace

bool eFileType_qt::MimeTypes(const char* path, eFileType::Basis basis, std::vector<std::string>* types)
{
	if (path == nullptr || types == nullptr)
		return false;
	const QMimeDatabase database;
	const QString name = QString::fromUtf8(path);
	if (basis == eFileType::Basis::kName) {
		add_type(database.mimeTypeForFile(name, QMimeDatabase::MatchExtension), types);
		return !types->empty();
	}
	const QFileInfo file(name);
	if (!file.isFile() || !file.isReadable())
		return false;
	add_type(database.mimeTypeForFile(file, QMimeDatabase::MatchContent), types);
	return !types->empty();
}
