/*
 * Answers which kinds a file has from Qt's MIME database, by its name or by its content, as the
 * judge installed in eFileType.
 */
#include "eFileType_qt.h"

#include <QFileInfo>
#include <QMimeDatabase>
#include <QMimeType>
#include <QString>

#include "eFileType.h"

void eFileType_qt::Install()
{
	eFileType::SetJudge(Meanings);
}

namespace {

void add_meaning(const QMimeType& type, std::vector<eFileType::Kinds>* meanings)
{
	if (!type.isValid())
		return;
	// The type's own name comes first, followed by its ancestors and then its aliases.
	eFileType::Kinds kinds{type.name().toStdString()};
	for (const QString& ancestor : type.allAncestors())
		kinds.push_back(ancestor.toStdString());
	for (const QString& alias : type.aliases())
		kinds.push_back(alias.toStdString());
	meanings->push_back(std::move(kinds));
}

}  // namespace

bool eFileType_qt::Meanings(const char* path, eFileType::Basis basis, std::vector<eFileType::Kinds>* meanings)
{
	if (path == nullptr || meanings == nullptr)
		return false;
	const QMimeDatabase database;
	const QString name = QString::fromUtf8(path);
	if (basis == eFileType::Basis::kName) {
		// A name can match several types, and each becomes a meaning of its own.
		for (const QMimeType& type : database.mimeTypesForFileName(name))
			add_meaning(type, meanings);
		if (meanings->empty())
			add_meaning(database.mimeTypeForFile(name, QMimeDatabase::MatchExtension), meanings);
		return !meanings->empty();
	}
	const QFileInfo file(name);
	// Qt names a default type even for a file it cannot read, so such files are turned away first.
	if (!file.isFile() || !file.isReadable())
		return false;
	add_meaning(database.mimeTypeForFile(file, QMimeDatabase::MatchContent), meanings);
	return !meanings->empty();
}
