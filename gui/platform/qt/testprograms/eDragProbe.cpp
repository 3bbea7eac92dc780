// Framework controls on a real X display for the drag-and-drop tests. It
// prints "ready" once its window shows, then waits for a mouse the test
// drives with xdotool:
//   eDragProbe files <path>      a plain window at (0, 0), 200 x 200, that
//                                drags the file's URL as a file manager does,
//                                printing "dragging" as the drag begins;
//   eDragProbe sink <out>        a framework control at (300, 0), 200 x 200,
//                                whose sink writes what a drop brought into
//                                out and quits;
//   eDragProbe inside <out>      one window at (0, 0), 500 x 200, with a
//                                framework control dragging a record from
//                                (0, 0)-(199, 199) and one at (300, 0) taking
//                                drops as above.
// The drop is written as "content=<hex> file=<first path> record=<name>".
#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QTest>
#include <QUrl>
#include <QWidget>
#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>

#include "eCommon_qt.h"
#include "eDrag.h"
#include "eDragRecord.h"
#include "eGuiPlatform.h"
#include "eGuiPlatform_qt.h"
#include "eOSData.h"
#include "ePurse.h"
#include "eRuk.h"
#include "eRukVocabulary.h"
#include "eView.h"
#include "zBoot.h"
#include "zRecord.h"
#include "zTrace.h"

namespace {

zBootIncludeModule gRuk(eRuk::boot_Module);

constexpr int kSide = 200;
constexpr int kSinkLeft = 300;
// Mapping comes late on a loaded machine: the probe waits this long, and
// its test longer still.
constexpr int kShowWaitMillis = 60000;

int fail(const char* what)
{
	std::fprintf(stderr, "drag probe: %s\n", what);
	return 1;
}

// A window the views fill, with a plain lock.
class ProbeWindow : public eOSData_Provider {
public:
	explicit ProbeWindow(QWidget* widget) : fWidget(widget) {}
	void OSData(eOSData* out) override
	{
		out->words[0] = reinterpret_cast<uintptr_t>(fWidget);
		out->words[1] = reinterpret_cast<uintptr_t>(fWidget);
	}
	void GUI_LockWrite() override { fLock.lock(); }
	void GUI_UnlockWrite() override { fLock.unlock(); }
	void GUI_LockRead() override { fLock.lock(); }
	void GUI_UnlockRead() override { fLock.unlock(); }

private:
	QWidget* fWidget;
	std::recursive_mutex fLock;
};

// A framework control showing a plain widget.
class ProbeControl : public eCommon_qt {
public:
	using eCommon_qt::eCommon_qt;
	QWidget* Qt_CreateWidget(QWidget* parent) override { return new QWidget(parent); }
	void Qt_AdjustFrame(zRect&) override {}
};

// Writes what the drop brought and ends the program.
class WritingSink : public eDragSink {
public:
	explicit WritingSink(std::string out) : fOut(std::move(out)) {}
	int32_t Drag_Enter(int32_t, zRecord*, int32_t*, const zPoint&, uint32_t, bool*) override { return 0; }
	int32_t Drag_Over(int32_t, zRecord*, int32_t*, const zPoint&, uint32_t, bool*) override { return 0; }
	int32_t Drag_Leave(int32_t, zRecord*, const zPoint&, uint32_t) override { return 0; }
	int32_t Drag_Drop(int32_t, zRecord* drag, int32_t* action, const zPoint&, uint32_t, int32_t) override
	{
		const zRecord* record = eDragRecord::GetRecord(*drag, nullptr);
		char content[16];
		std::snprintf(content, sizeof(content), "%x", eDragRecord::GetContents(*drag));
		const std::string part = fOut + ".part";
		std::ofstream(part) << "content=" << content << " file=" << eDragRecord::GetFile(*drag, 0, "")
							<< " record=" << (record != nullptr ? record->AsCString(kRukName, "") : "") << " text=" << eDragRecord::GetText(*drag, "");
		std::rename(part.c_str(), fOut.c_str());
		*action = kDragCopy;
		QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
		return 0;
	}

private:
	std::string fOut;
};

// Hands out one asset record.
class RecordSource : public eDragSource {
public:
	int32_t Drag_Begin(int32_t, const zPoint&, zPoint*, zRecord* dragRecords, clPicture**) override
	{
		zRecord asset;
		asset.SetCString(kRukName, "clip");
		asset.SetCString("path", "/tmp/clip.mov");
		eDragRecord::SetRecord(*dragRecords, asset);
		return 0;
	}
	int32_t Drag_End(int32_t, zRecord*, clPicture*, int32_t) override { return 0; }
};

// Drags a file URL, as a file manager does.
class FileWidget : public QWidget {
public:
	explicit FileWidget(const char* path) : fPath(QString::fromUtf8(path)) {}

protected:
	void mousePressEvent(QMouseEvent*) override { fPressed = true; }
	void mouseMoveEvent(QMouseEvent*) override
	{
		if (!fPressed)
			return;
		fPressed = false;
		auto* drag = new QDrag(this);
		auto* data = new QMimeData();
		data->setUrls({QUrl::fromLocalFile(fPath), QUrl("http://example.com/not-a-file")});
		drag->setMimeData(data);
		std::printf("dragging\n");
		std::fflush(stdout);
		drag->exec(Qt::CopyAction);
		QCoreApplication::quit();
	}

private:
	QString fPath;
	bool fPressed = false;
};

zRecord description(const char* name)
{
	zRecord record;
	record.SetCString(kRukName, name);
	return record;
}

bool show_and_wait(QWidget* window, int left, int width)
{
	window->setGeometry(left, 0, width, kSide);
	window->show();
	if (!QTest::qWaitForWindowExposed(window, kShowWaitMillis))
		return false;
	std::printf("ready\n");
	std::fflush(stdout);
	return true;
}

int run(const std::string& mode, const char* argument)
{
	if (mode == "files") {
		FileWidget window(argument);
		if (!show_and_wait(&window, 0, kSide))
			return fail("the window did not show");
		return QApplication::exec();
	}
	ePurse purse;
	QWidget window;
	window.setWindowFlag(Qt::FramelessWindowHint);
	ProbeWindow provider(&window);
	eRootView root(purse);
	root.Initialize(&provider);
	WritingSink sink(argument);
	auto* target = new ProbeControl(purse, description("sink"));
	target->DragSink_Register(&sink);
	root.AddChildView(target);
	RecordSource source;
	const bool inside = mode == "inside";
	if (inside) {
		auto* from = new ProbeControl(purse, description("source"));
		from->DragSource_Register(&source);
		root.AddChildView(from);
	}
	root.AttachToWindow();
	const int width = inside ? kSinkLeft + kSide : kSide;
	root.SetFrame(zRect(0, 0, width - 1, kSide - 1));
	if (inside) {
		root.ChildByName("source", false)->SetFrame(zRect(0, 0, kSide - 1, kSide - 1));
		target->SetFrame(zRect(kSinkLeft, 0, kSinkLeft + kSide - 1, kSide - 1));
	} else {
		target->SetFrame(zRect(0, 0, kSide - 1, kSide - 1));
	}
	if (!show_and_wait(&window, inside ? 0 : kSinkLeft, width))
		return fail("the window did not show");
	const int result = QApplication::exec();
	root.DetachFromWindow();
	return result;
}

}  // namespace

int main(int argc, char** argv)
{
	if (argc != 3)
		return fail("usage: eDragProbe files|sink|inside <argument>");
	const std::string mode = argv[1];
	if (mode != "files" && mode != "sink" && mode != "inside")
		return fail("unknown mode");
	const std::string trace = std::string(argv[2]) + ".trace";
	zTrace::Initialize(trace.c_str());
	zBoot::Startup();
	eGuiPlatform_qt::Install();
	int qtArgc = 1;
	if (eGuiPlatform::Initialize(qtArgc, argv) != 0)
		return fail("no Qt application");
	const int result = run(mode, argv[2]);
	eGuiPlatform_qt::Shutdown();
	eGuiPlatform::SetLayer(nullptr);
	zBoot::Shutdown();
	return result;
}
