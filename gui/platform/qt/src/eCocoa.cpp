/*
 * Supplies the application-level services on Qt: start-up, the displayed name, opening URLs and
 * the window icon. Scripts are not run here: both ExecuteAppleScript forms end in the one that
 * empties the result and returns -1.
 */
#include "eCocoa.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QUrl>

#include "eBundleImage_qt.h"
#include "eGuiPlatform.h"
#include "eOSA.h"

int32_t eCocoa::Initialize(int& argc, char** argv)
{
	return eGuiPlatform::Initialize(argc, argv);
}

void eCocoa::ChangeInfoPlistBundleName(const char* name)
{
	const QString text = QString::fromUtf8(name != nullptr ? name : "");
	QCoreApplication::setApplicationName(text);
	QGuiApplication::setApplicationDisplayName(text);
}

// A URL without a scheme is refused: handed to the opener it could read
// as one of its options.
bool eCocoa::OpenURL(const char* url)
{
	if (url == nullptr || url[0] == '\0')
		return false;
	// Strict parsing rejects malformed text instead of repairing it, so what is opened is what was
	// passed in.
	const QUrl parsed(QString::fromUtf8(url), QUrl::StrictMode);
	if (!parsed.isValid() || parsed.scheme().isEmpty())
		return false;
	if (QDesktopServices::openUrl(parsed))
		return true;
	// A platform without desktop services (offscreen) still has the opener.
	return QProcess::startDetached(QStringLiteral("xdg-open"), {parsed.toString(QUrl::FullyEncoded)});
}

int32_t eCocoa::SetApplicationIconImage(ePurse& purse, const char* name)
{
	const QImage image = eBundleImage_qt(&purse, name);
	if (image.isNull())
		return -1;
	// The icon is forced to a square; a picture of other proportions is stretched to fit.
	const QImage scaled = image.scaled(kIconSide, kIconSide, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
	QGuiApplication::setWindowIcon(QIcon(QPixmap::fromImage(scaled)));
	return 0;
}

int32_t eOSA::ExecuteAppleScript(const char*, long, zString& result)
{
	result = zString("");
	return -1;
}

int32_t eOSA::ExecuteAppleScript(const zString& script, zString& result)
{
	return ExecuteAppleScript(script.String(), long(script.Length()), result);
}
