/*
 * Exercises the parts of the platform layer that reach outside the program: opening URLs, naming
 * the application and its icon, running scripts and registering a document type. Results are read
 * where they land, in a handler object, in a file written by another process, in Qt's application
 * properties and in files under a data folder. Tests that touch the desktop's folders point the
 * XDG variables at an eTestFolder first, since the code under test and the tools it starts look
 * there. Application-wide Qt settings are put back at the end of the test that changes them.
 */
#include "eCocoa.h"

#include <QDesktopServices>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QProcess>
#include <QUrl>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <sys/stat.h>

#include "eOSA.h"
#include "eOSFileExtn.h"
#include "ePurse.h"
#include "eQtTestKit.h"
#include "eResources.h"
#include "eTestFolder.h"

namespace {

// Notes the URLs handed to it for one scheme while it lives.
class UrlCatcher : public QObject {
	Q_OBJECT

public:
	explicit UrlCatcher(const char* scheme) : fScheme(QString::fromUtf8(scheme))
	{
		// Qt calls the handler by name through the meta-object, so Catch must stay invokable and
		// take one QUrl, and the class needs Q_OBJECT.
		QDesktopServices::setUrlHandler(fScheme, this, "Catch");
	}
	// Handlers are registered for the whole process by scheme, so one left in place would still be
	// consulted after this test.
	~UrlCatcher() override { QDesktopServices::unsetUrlHandler(fScheme); }
	Q_INVOKABLE void Catch(const QUrl& url) { fUrls.append(url); }

	QList<QUrl> fUrls;

private:
	QString fScheme;
};

TEST(eCocoa, OpenURLReachesTheHandlerOfItsScheme)
{
	UrlCatcher catcher("vantrelcaught");
	EXPECT_TRUE(eCocoa::OpenURL("vantrelcaught://clip/42?at=1"));
	// Stops the test before fUrls[0] is read from an empty list.
	ASSERT_EQ(catcher.fUrls.size(), 1);
	EXPECT_EQ(catcher.fUrls[0].toString(), "vantrelcaught://clip/42?at=1");
	EXPECT_FALSE(eCocoa::OpenURL(""));
	EXPECT_FALSE(eCocoa::OpenURL(nullptr));
	EXPECT_FALSE(eCocoa::OpenURL("--manual"));  // no scheme: never an option of the opener
	EXPECT_FALSE(eCocoa::OpenURL("relative/path"));
}

// With a desktop entry of its own registered for a scheme by xdg-mime, the
// desktop's opener starts it with the URL.
TEST(eCocoa, OpenURLStartsTheDesktopHandlerWithTheURL)
{
	eTestFolder folder;
	const std::string out = folder / "opened.txt";
	// The script writes to a ".part" name and then renames it. The final name thus appears with
	// its content complete, which matters because the test reads the file as soon as it exists.
	folder.Write("handler.sh", "#!/bin/sh\nprintf '%s' \"$1\" > '" + out + ".part' && mv '" + out + ".part' '" + out + "'\n");
	ASSERT_EQ(chmod((folder / "handler.sh").c_str(), 0755), 0);
	folder.Write("data/applications/vantrel-url-test.desktop",
		"[Desktop Entry]\nType=Application\nName=Vantrel URL test\nExec=" + (folder / "handler.sh")
			+ " %u\nMimeType=x-scheme-handler/vantrelopen;\n");
	// These must be set before xdg-mime starts, because a child process takes its environment at
	// its start. The data folder holds the desktop entry, and the config folder receives the
	// choice of default handler.
	eScopedVariable data("XDG_DATA_HOME", folder / "data");
	eScopedVariable config("XDG_CONFIG_HOME", folder / "config");
	eScopedVariable display("DISPLAY", ":vantrel-test");  // the opener looks for handlers only with a display
	QProcess mime;
	mime.start("xdg-mime", {"default", "vantrel-url-test.desktop", "x-scheme-handler/vantrelopen"});
	// QProcess notices the end of its child through events, so they have to run while waiting. The
	// exit code has a meaning only after that.
	ASSERT_TRUE(eProcessEventsUntil([&] { return mime.state() == QProcess::NotRunning; }));
	ASSERT_EQ(mime.exitCode(), 0) << mime.readAllStandardError().toStdString();

	// The '?', '&' and "%20" would show a change if the URL were split by a shell or decoded on
	// its way to the script.
	const char* url = "vantrelopen://clip/42?at=1&name=a%20b";
	EXPECT_TRUE(eCocoa::OpenURL(url));
	QFile opened(QString::fromStdString(out));
	// The handler is a separate process, so its file may turn up some time after OpenURL has
	// returned.
	ASSERT_TRUE(eProcessEventsUntil([&] { return opened.exists(); }));
	ASSERT_TRUE(opened.open(QIODevice::ReadOnly));
	EXPECT_EQ(opened.readAll().toStdString(), url);
}

TEST(eCocoa, NamesTheApplicationAndSetsItsIconFromTheBundle)
{
	// Both names belong to the whole process, so they are saved here and restored after the
	// checks.
	const QString oldName = QCoreApplication::applicationName();
	const QString oldDisplay = QGuiApplication::applicationDisplayName();
	eCocoa::ChangeInfoPlistBundleName("Vantrel Test");
	EXPECT_EQ(QCoreApplication::applicationName(), "Vantrel Test");
	EXPECT_EQ(QGuiApplication::applicationDisplayName(), "Vantrel Test");
	QCoreApplication::setApplicationName(oldName);
	QGuiApplication::setApplicationDisplayName(oldDisplay);

	eTestFolder folder;
	// Twice as wide as high, so the square icon asked for below cannot be a plain copy of the
	// picture.
	QImage red(20, 10, QImage::Format_ARGB32);
	red.fill(QColor(255, 0, 0));
	ASSERT_TRUE(red.save(QString::fromStdString(folder / "icon.png"), "PNG"));
	eResources resources;
	resources.SetBasePaths(zString(folder.Path().c_str()), zString());
	// The icon is looked up by file name through the purse's resources, whose base path is the
	// test folder. The resources are declared before the purse that points to them, so they
	// outlive it.
	ePurse purse;
	purse.resources = &resources;
	EXPECT_EQ(eCocoa::SetApplicationIconImage(purse, "missing.png"), -1);
	ASSERT_EQ(eCocoa::SetApplicationIconImage(purse, "icon.png"), 0);
	const QIcon icon = QGuiApplication::windowIcon();
	EXPECT_TRUE(icon.availableSizes().contains(QSize(eCocoa::kIconSide, eCocoa::kIconSide)));
	const QImage scaled = icon.pixmap(eCocoa::kIconSide).toImage();
	EXPECT_EQ(scaled.size(), QSize(eCocoa::kIconSide, eCocoa::kIconSide));
	EXPECT_EQ(scaled.pixelColor(64, 100), QColor(255, 0, 0));
	QGuiApplication::setWindowIcon(QIcon());
}

TEST(eOSA, HasNoScriptingHere)
{
	eOSA osa;
	// Starting with text in the result shows that a failing call empties it instead of leaving the
	// old value.
	zString result("stale");
	EXPECT_EQ(osa.ExecuteAppleScript(zString("return 1"), result), -1);
	EXPECT_STREQ(result.String(), "");
	// The overload taking a buffer gets its length: "return 1" has 8 characters.
	EXPECT_EQ(osa.ExecuteAppleScript("return 1", 8, result), -1);
}


// The document type reaches the user's data folder as a MIME type and a
// desktop entry, both whole; where the folder cannot be written, nothing.
TEST(eOSFileExtn, RegistersTheDocumentTypeInTheUsersDataFolder)
{
	eTestFolder folder;
	{
		eScopedVariable data("XDG_DATA_HOME", folder / "data");
		std::unique_ptr<eOSFileExtn> registrar(eOSFileExtn::Factory());
		ASSERT_NE(registrar, nullptr);
		EXPECT_EQ(registrar->AssociateToApp("Vantrel", "Document", ".hqtz"), 0);
		// The type is built from the application name in lower case and the extension without its
		// dot, and the XML file's name uses the same two pieces.
		const std::string type = eOSFileExtn::MimeType("Vantrel", ".hqtz");
		EXPECT_EQ(type, "application/x-vantrel-hqtz");
		QFile mime(QString::fromStdString(folder / "data/mime/packages/vantrel-hqtz.xml"));
		ASSERT_TRUE(mime.open(QIODevice::ReadOnly));
		const QByteArray mimeText = mime.readAll();
		EXPECT_TRUE(mimeText.contains("<glob pattern=\"*.hqtz\"/>")) << mimeText.constData();
		EXPECT_TRUE(mimeText.contains(("type=\"" + type + "\"").c_str()));
		QFile entry(QString::fromStdString(folder / "data/applications/vantrel.desktop"));
		ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
		const QByteArray entryText = entry.readAll();
		EXPECT_TRUE(entryText.contains(("MimeType=" + type + ";").c_str())) << entryText.constData();
		// The newline in the pattern checks that %F, which the desktop replaces by the list of
		// files, ends its line.
		EXPECT_TRUE(entryText.contains(" %F\n"));
		EXPECT_EQ(registrar->AssociateToApp("Vantrel", "Document", "hqtz"), -1) << "no dot";
		EXPECT_EQ(registrar->AssociateToApp(nullptr, "Document", ".hqtz"), -1);
	}
	// An ordinary file in the folder's place makes creating anything below it fail even for a
	// superuser, whom permission bits would not stop.
	folder.Write("blocked", "a file where the data folder should be");
	eScopedVariable data("XDG_DATA_HOME", folder / "blocked");
	std::unique_ptr<eOSFileExtn> registrar(eOSFileExtn::Factory());
	EXPECT_EQ(registrar->AssociateToApp("Vantrel", "Document", ".hqtz"), -1);
	EXPECT_FALSE(QFile::exists(QString::fromStdString(folder / "blocked/mime")));
}

}  // namespace

#include "eCocoaTest.moc"
