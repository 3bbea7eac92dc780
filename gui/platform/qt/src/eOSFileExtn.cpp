/*
 * Registers a file type and its application with a Linux desktop by writing two files under the
 * user's generic data directory. AssociateToApp checks its arguments, builds one MIME type from
 * the application name and extension, and puts it in both a shared-mime-info package and a desktop
 * entry that starts the running program. That common type string ties the two files together.
 */
#include "eOSFileExtn.h"

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>
#include <QString>

#include <cstring>

namespace {

// The lower-case letters and digits of a name, for file and type names.
QString plain_name(const char* text)
{
	// Spaces and punctuation go too: "My App 2" gives "myapp2" and ".Abc" gives "abc". A name
	// without ASCII letters or digits gives an empty string, which AssociateToApp refuses.
	QString out;
	for (const QChar c : QString::fromUtf8(text))
		if (c.isLetterOrNumber() && c.unicode() < 128)
			out.append(c.toLower());
	return out;
}

// An argument of a desktop entry's Exec key, in double quotes with the
// characters freedesktop's Exec rules reserve escaped.
QString quoted_argument(const QString& argument)
{
	QString out = QStringLiteral("\"");
	for (const QChar c : argument) {
		if (c == '"' || c == '`' || c == '$' || c == '\\')
			out.append('\\');
		out.append(c);
	}
	out.append('"');
	return out;
}

// XML text with its five special characters escaped.
QString xml_text(const QString& text)
{
	// toHtmlEscaped leaves the apostrophe alone. Replacing it first would get the new ampersand
	// escaped as well.
	return text.toHtmlEscaped().replace('\'', QStringLiteral("&apos;"));
}

bool write_whole(const QString& path, const QByteArray& contents)
{
	if (!QDir().mkpath(path.left(path.lastIndexOf('/'))))
		return false;
	// QSaveFile replaces the target only at commit, so a failed open or write leaves an earlier
	// file as it was.
	QSaveFile file(path);
	return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size() && file.commit();
}

QString running_program()
{
	char path[4096];
	// readlink adds no terminator, so its returned length bounds the string; on failure it is -1
	// and the result is empty.
	const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
	return length > 0 ? QString::fromUtf8(path, int(length)) : QString();
}

}  // namespace

std::string eOSFileExtn::MimeType(const char* appName, const char* extension)
{
	return QStringLiteral("application/x-%1-%2").arg(plain_name(appName), plain_name(extension)).toStdString();
}

int32_t eOSFileExtn::AssociateToApp(const char* appName, const char* kind, const char* extension)
{
	if (appName == nullptr || kind == nullptr || extension == nullptr || extension[0] != '.'
		|| plain_name(appName).isEmpty() || plain_name(extension).isEmpty())
		return -1;
	const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
	const QString program = running_program();
	if (data.isEmpty() || program.isEmpty())
		return -1;
	const QString name = plain_name(appName);
	const QString type = QString::fromStdString(MimeType(appName, extension));
	const QString title = xml_text(QString::fromUtf8(appName) + ' ' + QString::fromUtf8(kind));
	const QByteArray mime = QStringLiteral(
		"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
		"<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
		"\t<mime-type type=\"%1\">\n\t\t<comment>%2</comment>\n\t\t<glob pattern=\"*%3\"/>\n\t</mime-type>\n"
		"</mime-info>\n").arg(type, title, xml_text(QString::fromUtf8(extension))).toUtf8();
	// %F is not a numbered place, so arg() leaves it in the Exec line for the desktop to fill with
	// the chosen files.
	const QByteArray entry = QStringLiteral(
		"[Desktop Entry]\nType=Application\nName=%1\nExec=%2 %F\nMimeType=%3;\nTerminal=false\n")
		.arg(QString::fromUtf8(appName).remove('\n'), quoted_argument(program), type).toUtf8();
	const QString mimePath = data + "/mime/packages/" + name + '-' + plain_name(extension) + ".xml";
	const QString entryPath = data + "/applications/" + name + ".desktop";
	if (!write_whole(mimePath, mime))
		return -1;
	if (!write_whole(entryPath, entry)) {
		// Without the desktop entry the type would have no application, so its package is taken
		// back.
		QFile::remove(mimePath);
		return -1;
	}
	return 0;
}
