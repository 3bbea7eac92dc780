// The GUI description store beside Qt's QUiLoader, in one program.
//
// Lookups: ePhoenix::BorrowDNA by "/app/gui/*[@name='gK']" over a loaded
// description set of 1,000 elements, beside QObject::findChild by name
// over a widget tree of the same 1,000 named widgets (both answer "the
// element of that name").
//
// Building: the same tree of N views (a 4-ary tree; columns and rows
// alternating by depth, every view with a minimum size) from text: as a
// GUI description through ePhoenix::NewGUIFromXML (parse, then one eView
// per element), and as a .ui file through QUiLoader::load (parse, then one
// QWidget and one box layout per element), on Qt's offscreen platform.
// Neither side lays out or shows anything.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QUiLoader>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ePhoenix.h"
#include "ePurse.h"
#include "eRuk.h"
#include "eView.h"
#include "zBoot.h"

namespace {

constexpr int kLookupElements = 1000;

zBootIncludeModule gRuk(eRuk::boot_Module);

// A description element and its children: children of view i are
// 4i+1 .. 4i+4 below count.
void description(std::string& out, int index, int count, int depth)
{
	const char* tag = depth % 2 == 0 ? "eCol" : "eRow";
	out += std::string("<") + tag + " name=\"v" + std::to_string(index) + "\" direction=\""
		+ (depth % 2 == 0 ? "v" : "h") + "\" min_width=\"" + std::to_string(5 + index % 7)
		+ "\" min_height=\"" + std::to_string(3 + index % 5) + "\"";
	if (4 * index + 1 >= count) {
		out += "/>";
		return;
	}
	out += ">";
	for (int child = 4 * index + 1; child <= 4 * index + 4 && child < count; child++)
		description(out, child, count, depth + 1);
	out += std::string("</") + tag + ">";
}

// The same tree as a .ui widget element.
void ui_widget(std::string& out, int index, int count, int depth)
{
	out += "<widget class=\"QWidget\" name=\"v" + std::to_string(index) + "\">"
		"<property name=\"minimumSize\"><size><width>" + std::to_string(5 + index % 7) + "</width><height>"
		+ std::to_string(3 + index % 5) + "</height></size></property>";
	if (4 * index + 1 < count) {
		out += std::string("<layout class=\"") + (depth % 2 == 0 ? "QVBoxLayout" : "QHBoxLayout")
			+ "\" name=\"l" + std::to_string(index) + "\">";
		for (int child = 4 * index + 1; child <= 4 * index + 4 && child < count; child++) {
			out += "<item>";
			ui_widget(out, child, count, depth + 1);
			out += "</item>";
		}
		out += "</layout>";
	}
	out += "</widget>";
}

void BM_PhoenixBuild(benchmark::State& state)
{
	const int count = int(state.range(0));
	std::string xml;
	description(xml, 0, count, 0);
	const zString text(xml.c_str());
	ePhoenix phoenix;
	phoenix.RegisterBuiltInViews();
	phoenix.RegisterView("eCol", [](ePurse& purse, const char*, const zRecord& d) -> eView* { return new eView(purse, d); });
	phoenix.RegisterView("eRow", [](ePurse& purse, const char*, const zRecord& d) -> eView* { return new eView(purse, d); });
	ePurse purse;
	for (auto _ : state) {
		eView* view = nullptr;
		if (phoenix.NewGUIFromXML(purse, text, &view) != 0) {
			state.SkipWithError("the description did not build");
			delete view;
			break;
		}
		delete view;
	}
	state.counters["views"] = count;
	state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_PhoenixBuild)->Arg(50)->Arg(200)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_QUiLoaderBuild(benchmark::State& state)
{
	const int count = int(state.range(0));
	std::string ui = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ui version=\"4.0\"><class>Form</class>";
	ui_widget(ui, 0, count, 0);
	ui += "</ui>";
	const QByteArray bytes(ui.data(), qsizetype(ui.size()));
	QUiLoader loader;
	for (auto _ : state) {
		QBuffer buffer;
		buffer.setData(bytes);
		buffer.open(QIODevice::ReadOnly);
		std::unique_ptr<QWidget> widget(loader.load(&buffer));
		if (widget == nullptr) {
			state.SkipWithError("the .ui file did not load");
			break;
		}
	}
	state.counters["views"] = count;
	state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_QUiLoaderBuild)->Arg(50)->Arg(200)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_PhoenixLookup(benchmark::State& state)
{
	char folder[] = "/tmp/ruk_bench_phoenix.XXXXXX";
	if (mkdtemp(folder) == nullptr) {
		state.SkipWithError("no temporary folder");
		return;
	}
	const std::string path = std::string(folder) + "/descriptions.xml";
	{
		std::ofstream file(path);
		file << "<app menu_bar=\"m\" keymap=\"k\">\n<windows/>\n<gui>\n";
		for (int i = 0; i < kLookupElements; i++)
			file << "\t<eView name=\"g" << i << "\" min_width=\"" << i % 9 << "\"/>\n";
		file << "</gui>\n</app>\n";
	}
	ePhoenix phoenix;
	const int32_t loaded = phoenix.Load(zString(path.c_str()), nullptr);
	std::filesystem::remove_all(folder);
	if (loaded != 0) {
		state.SkipWithError("the descriptions did not load");
		return;
	}
	std::vector<zString> paths;
	for (int i = 0; i < kLookupElements; i++)
		paths.emplace_back((std::string("/app/gui/*[@name='g") + std::to_string((i * 7919) % kLookupElements) + "']").c_str());
	size_t i = 0;
	for (auto _ : state) {
		zRecord* found = phoenix.BorrowDNA(paths[i++ % paths.size()]);
		benchmark::DoNotOptimize(found);
		if (found == nullptr) {
			state.SkipWithError("an element was not found");
			break;
		}
	}
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PhoenixLookup);

void BM_QtFindChildLookup(benchmark::State& state)
{
	QWidget root;
	for (int i = 0; i < kLookupElements; i++)
		(new QWidget(&root))->setObjectName(QString("g%1").arg(i));
	std::vector<QString> names;
	for (int i = 0; i < kLookupElements; i++)
		names.push_back(QString("g%1").arg((i * 7919) % kLookupElements));
	size_t i = 0;
	for (auto _ : state) {
		QWidget* found = root.findChild<QWidget*>(names[i++ % names.size()]);
		benchmark::DoNotOptimize(found);
	}
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_QtFindChildLookup);

}  // namespace

int main(int argc, char** argv)
{
	qputenv("QT_QPA_PLATFORM", "offscreen");
	QApplication application(argc, argv);
	zBoot::Startup();
	benchmark::Initialize(&argc, argv);
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	zBoot::Shutdown();
	return 0;
}
