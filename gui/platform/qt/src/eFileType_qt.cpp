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

// The type by name and contents, then the type by contents alone with its
// own ancestors: a script named "clip.mov" answers both, so whoever
// refuses scripts sees one.
bool eFileType_qt::MimeTypes(const char* path, std::vector<std::string>* types)
{
	if (path == nullptr || types == nullptr)
		return false;
	const QFileInfo file(QString::fromUtf8(path));
	if (!file.isFile() || !file.isReadable())
		return false;
	const QMimeDatabase database;
	add_type(database.mimeTypeForFile(file, QMimeDatabase::MatchDefault), types);
	add_type(database.mimeTypeForFile(file, QMimeDatabase::MatchContent), types);
	return !types->empty();
}
