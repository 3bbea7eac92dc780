// A window of its own that drags one file: a press in it starts a drag of
// the file's URL, as a file manager would. The grid's X11 drop test runs
// it beside the grid and drives it with xdotool.
#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QUrl>
#include <QWidget>
#include <cstdio>

namespace {

class FileSource : public QWidget {
public:
	explicit FileSource(const QString& path) : fPath(path) { setWindowTitle("ewDragSource"); }

protected:
	void mousePressEvent(QMouseEvent*) override
	{
		auto* drag = new QDrag(this);
		auto* data = new QMimeData;
		data->setUrls({QUrl::fromLocalFile(fPath)});
		drag->setMimeData(data);
		drag->exec(Qt::CopyAction);
	}

private:
	QString fPath;
};

}  // namespace

int main(int argc, char** argv)
{
	QApplication application(argc, argv);
	const QStringList arguments = QApplication::arguments();
	if (arguments.size() != 4) {
		std::fprintf(stderr, "usage: ewDragSource FILE X Y (the window's top-left corner)\n");
		return 2;
	}
	FileSource window(arguments[1]);
	window.setGeometry(arguments[2].toInt(), arguments[3].toInt(), 100, 100);
	window.show();
	return application.exec();
}
