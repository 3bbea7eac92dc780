// Layout of one window's view tree beside Qt's layouts, in one program.
//
// The tree (about 300 views): a vertical flow holding a toolbar flow of
// 30 views and a horizontal splitter; the splitter's first pane is a flow
// of flows three deep, its second a vertical splitter over a 20 × 5 table
// and a flow of 45 views. Argument 1 runs the same tree with 16 views in
// each of those two flows, within the flows' in-place working entries. The same tree as Qt widgets: box layouts for the
// flows, a grid layout for the table, QSplitter for the splitters, every
// leaf with the same minimum size, shown on the offscreen platform.
//
// Each side is laid out at widths swept from 600 to 1,400 px (step 8) and
// 500 high: our side by the root's SetFrame, Qt's by the root layout's
// QLayout::setGeometry. Reported per layout: the median and 99th
// percentile in µs, and heap allocations (this program counts every
// operator new).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QSplitter>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "ePhoenix.h"
#include "ePurse.h"
#include "eRuk.h"
#include "eView.h"
#include "zBoot.h"

namespace {

std::atomic<int64_t> gAllocations{0};

}  // namespace

void* operator new(size_t size)
{
	gAllocations.fetch_add(1, std::memory_order_relaxed);
	if (void* block = std::malloc(size == 0 ? 1 : size))
		return block;
	throw std::bad_alloc();
}

void operator delete(void* block) noexcept
{
	std::free(block);
}

void operator delete(void* block, size_t) noexcept
{
	std::free(block);
}

namespace {

constexpr int kFirstWidth = 600;
constexpr int kLastWidth = 1400;
constexpr int kStep = 8;
constexpr int kHeight = 500;
constexpr int kSweeps = 20;

zBootIncludeModule gRuk(eRuk::boot_Module);

std::string leaf()
{
	return "<eView min_width=\"6\" min_height=\"4\"/>";
}

std::string flow(const char* direction, int children, const std::string& child)
{
	std::string text = std::string("<eFlow direction=\"") + direction + "\" gap=\"2\">";
	for (int i = 0; i < children; i++)
		text += child;
	return text + "</eFlow>";
}

// The toolbar's and the list's child counts: 30 and 45 give about 300
// views; 16 and 16 keep every flow within its in-place entries.
struct TreeShape {
	int toolbar;
	int list;
};

TreeShape shape_of(const benchmark::State& state)
{
	return state.range(0) == 0 ? TreeShape{30, 45} : TreeShape{16, 16};
}

std::string description(TreeShape shape)
{
	std::string table = "<eTable gap=\"1\" weight=\"1\">";
	for (int r = 0; r < 20; r++) {
		table += "<eRow>";
		for (int c = 0; c < 5; c++)
			table += leaf();
		table += "</eRow>";
	}
	table += "</eTable>";
	const std::string deep = flow("v", 3, flow("h", 4, flow("v", 5, leaf())));
	const std::string bar = "<eView min_width=\"4\" min_height=\"4\" value=\"0.4\"/>";
	const std::string inner = "<eSplitter direction=\"v\">" + table + bar + flow("v", shape.list, leaf()) + "</eSplitter>";
	const std::string outer = "<eSplitter direction=\"h\" weight=\"1\">" + deep + bar + inner + "</eSplitter>";
	return "<eFlow direction=\"v\">" + flow("h", shape.toolbar, leaf()) + outer + "</eFlow>";
}

int count_views(eView* view)
{
	int count = 1;
	for (int32_t i = 0; i < view->ChildViewCount(); i++)
		count += count_views(view->ChildView(i));
	return count;
}

QWidget* qt_leaf(QWidget* parent)
{
	auto* widget = new QWidget(parent);
	widget->setMinimumSize(6, 4);
	return widget;
}

// A box of children made by make, in the given direction.
template <class Make>
QWidget* qt_flow(QWidget* parent, bool vertical, int children, Make make)
{
	auto* widget = new QWidget(parent);
	QBoxLayout* layout = vertical ? static_cast<QBoxLayout*>(new QVBoxLayout(widget)) : new QHBoxLayout(widget);
	layout->setContentsMargins(0, 0, 0, 0);
	layout->setSpacing(2);
	for (int i = 0; i < children; i++)
		layout->addWidget(make(widget));
	return widget;
}

std::unique_ptr<QWidget> qt_tree(TreeShape shape, int* count)
{
	auto root = std::make_unique<QWidget>();
	auto* main = new QVBoxLayout(root.get());
	main->setContentsMargins(0, 0, 0, 0);
	main->addWidget(qt_flow(root.get(), false, shape.toolbar, qt_leaf));
	auto* outer = new QSplitter(Qt::Horizontal, root.get());
	outer->addWidget(qt_flow(outer, true, 3, [](QWidget* p) {
		return qt_flow(p, false, 4, [](QWidget* q) { return qt_flow(q, true, 5, qt_leaf); });
	}));
	auto* inner = new QSplitter(Qt::Vertical, outer);
	auto* table = new QWidget(inner);
	auto* grid = new QGridLayout(table);
	grid->setContentsMargins(0, 0, 0, 0);
	grid->setSpacing(1);
	for (int r = 0; r < 20; r++)
		for (int c = 0; c < 5; c++)
			grid->addWidget(qt_leaf(table), r, c);
	inner->addWidget(table);
	inner->addWidget(qt_flow(inner, true, shape.list, qt_leaf));
	outer->addWidget(inner);
	main->addWidget(outer, 1);
	root->setAttribute(Qt::WA_DontShowOnScreen);
	root->show();
	*count = int(root->findChildren<QWidget*>().size()) + 1;
	return root;
}

// Runs the sweeps through layout_at and reports its figures.
template <class LayoutAt>
void sweep(benchmark::State& state, int views, LayoutAt layout_at)
{
	std::vector<double> micros;
	int64_t allocations = 0;
	int64_t layouts = 0;
	for (auto _ : state) {
		for (int s = 0; s < kSweeps; s++) {
			for (int width = kFirstWidth; width <= kLastWidth; width += kStep) {
				const int64_t before = gAllocations.load(std::memory_order_relaxed);
				const auto start = std::chrono::steady_clock::now();
				layout_at(width);
				const auto end = std::chrono::steady_clock::now();
				allocations += gAllocations.load(std::memory_order_relaxed) - before;
				layouts++;
				micros.push_back(std::chrono::duration<double, std::micro>(end - start).count());
			}
		}
	}
	std::sort(micros.begin(), micros.end());
	state.counters["views"] = views;
	state.counters["median_us"] = micros[micros.size() / 2];
	state.counters["p99_us"] = micros[micros.size() * 99 / 100];
	state.counters["allocs_per_layout"] = double(allocations) / double(layouts);
}

void BM_RukLayout(benchmark::State& state)
{
	ePurse purse;
	ePhoenix phoenix;
	phoenix.RegisterBuiltInViews();
	eView* tree = nullptr;
	if (phoenix.NewGUIFromXML(purse, zString(description(shape_of(state)).c_str()), &tree) != 0) {
		delete tree;
		state.SkipWithError("the tree did not build");
		return;
	}
	eRootView root(purse);
	root.AddChildView(tree);
	root.AttachToWindow();
	root.SetFrame(zRect(0, 0, kLastWidth - 1, kHeight - 1));  // every frame variable exists from here on
	sweep(state, count_views(&root), [&root](int width) { root.SetFrame(zRect(0, 0, width - 1, kHeight - 1)); });
}
BENCHMARK(BM_RukLayout)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_QtLayout(benchmark::State& state)
{
	int views = 0;
	std::unique_ptr<QWidget> root = qt_tree(shape_of(state), &views);
	root->layout()->setGeometry(QRect(0, 0, kLastWidth, kHeight));
	sweep(state, views, [&root](int width) { root->layout()->setGeometry(QRect(0, 0, width, kHeight)); });
}
BENCHMARK(BM_QtLayout)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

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
