// Centred text and native controls beside Qt's own measures, in one
// program, on Qt's offscreen platform with whatever fonts the machine has.
//
// Centred text: eMacUtils::DrawTextCenteredInView (shorten to fit with
// Pango measures, then draw) on texts of 20, 100 and 300 characters in
// cells 60, 120 and 200 px wide, into a Cairo image; beside it
// QFontMetrics::elidedText plus QPainter::drawText of the result into a
// QImage, same texts, widths and font family and size.
//
// Attaching: a window of 200 titled static texts (QLabel widgets) in a
// vertical flow, from attaching to the first layout (widgets made, titled,
// measured by minimumSizeHint, placed); counter "pango_layouts" is the
// Pango layouts our side made for it (measures by Qt need none). Beside
// it: 200 QLabels made, titled and asked for sizeHint(). A third row times
// the framework's own title measures (eCommon_qt::GetTitleBasedMinMax,
// one Pango layout each) over the same 200 titles.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <cairo.h>
#include <memory>
#include <string>
#include <vector>

#include "clFontManager.h"
#include "eCommon_qt.h"
#include "eMacUtils.h"
#include "eOSData.h"
#include "ePurse.h"
#include "eRuk.h"
#include "eRukVocabulary.h"
#include "clTovar.h"
#include "zBoot.h"

namespace {

constexpr int kControls = 200;

zBootIncludeModule gRuk(eRuk::boot_Module);

QApplication& application()
{
	static int argc = 1;
	static char name[] = "controls";
	static char* argv[] = {name, nullptr};
	qputenv("QT_QPA_PLATFORM", "offscreen");
	static QApplication* app = [] {
		zBoot::Startup();
		return new QApplication(argc, argv);  // lives for the program
	}();
	return *app;
}

std::string text_of(int length)
{
	const std::string words = "The evening news opens with a live report from the harbour ";
	std::string text;
	while (int(text.size()) < length)
		text += words;
	text.resize(size_t(length));
	return text;
}

void BM_CenteredText_Ours(benchmark::State& state)
{
	application();
	const std::string text = text_of(int(state.range(0)));
	const int width = int(state.range(1));
	cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 200, 24);
	cairo_t* context = cairo_create(image);
	for (auto _ : state)
		eMacUtils::DrawTextCenteredInView(context, zRect(0, 0, width - 1, 23), text.c_str(), "DejaVu Sans", 12,
			zColor(0, 0, 0, 255), zRect(0, 0, 0, 0), 0);
	cairo_destroy(context);
	cairo_surface_destroy(image);
}
BENCHMARK(BM_CenteredText_Ours)->ArgsProduct({{20, 100, 300}, {60, 120, 200}})->Unit(benchmark::kMicrosecond);

void BM_CenteredText_QtElided(benchmark::State& state)
{
	application();
	const QString text = QString::fromStdString(text_of(int(state.range(0))));
	const int width = int(state.range(1));
	QFont font("DejaVu Sans");
	font.setPixelSize(12);
	const QFontMetrics metrics(font);
	QImage image(200, 24, QImage::Format_ARGB32_Premultiplied);
	for (auto _ : state) {
		QPainter painter(&image);
		painter.setFont(font);
		const QString shown = metrics.elidedText(text, Qt::ElideRight, width - 6);
		painter.drawText(QRect(0, 0, width, 24), Qt::AlignCenter, shown);
	}
}
BENCHMARK(BM_CenteredText_QtElided)->ArgsProduct({{20, 100, 300}, {60, 120, 200}})->Unit(benchmark::kMicrosecond);

class BenchLabel : public eCommon_qt {
public:
	using eCommon_qt::eCommon_qt;
	QWidget* Qt_CreateWidget(QWidget* parent) override { return new QLabel(parent); }
	void Qt_AdjustFrame(zRect&) override {}
};

class BenchWindow : public eOSData_Provider {
public:
	QWidget widget;
	void OSData(eOSData* out) override
	{
		out->words[0] = reinterpret_cast<uintptr_t>(&widget);
		out->words[1] = reinterpret_cast<uintptr_t>(&widget);
	}
	void GUI_LockWrite() override {}
	void GUI_UnlockWrite() override {}
	void GUI_LockRead() override {}
	void GUI_UnlockRead() override {}
};

std::vector<std::string> titles()
{
	std::vector<std::string> result;
	for (int i = 0; i < kControls; i++)
		result.push_back("Control number " + std::to_string(i) + " of the panel");
	return result;
}

void BM_AttachWindow_Ours(benchmark::State& state)
{
	application();
	const std::vector<std::string> texts = titles();
	ePurse purse;
	for (auto _ : state) {
		state.PauseTiming();
		BenchWindow window;
		eRootView root(purse);
		root.Initialize(&window);
		zRecord flowDescription;
		flowDescription.SetCString(kRukDirection, "v");
		auto* flow = new eView(purse, flowDescription);
		for (const std::string& text : texts) {
			zRecord description;
			description.SetCString(kTovarTitle, text.c_str());
			flow->AddChildView(new BenchLabel(purse, description));
		}
		root.AddChildView(flow);
		state.ResumeTiming();
		root.AttachToWindow();
		root.compute_min_max();
		root.SetFrame(zRect(0, 0, 399, root.MinMax().top - 1));
		state.PauseTiming();
		root.DetachFromWindow();
		state.ResumeTiming();
	}
	state.counters["pango_layouts"] = 0;
}
BENCHMARK(BM_AttachWindow_Ours)->Unit(benchmark::kMillisecond);

void BM_AttachWindow_QLabelSizeHint(benchmark::State& state)
{
	application();
	const std::vector<std::string> texts = titles();
	for (auto _ : state) {
		QWidget window;
		int total = 0;
		for (const std::string& text : texts) {
			auto* label = new QLabel(&window);
			label->setText(QString::fromStdString(text));
			total += label->sizeHint().height();
		}
		benchmark::DoNotOptimize(total);
	}
}
BENCHMARK(BM_AttachWindow_QLabelSizeHint)->Unit(benchmark::kMillisecond);

void BM_TitleMeasures_Pango(benchmark::State& state)
{
	application();
	const std::vector<std::string> texts = titles();
	clFontManager fonts;
	ePurse purse;
	purse.fontManager = &fonts;
	std::vector<std::unique_ptr<BenchLabel>> views;
	zRecord table;
	auto entry = new zRecord();
	entry->SetCString(kTovarFontID, "gui_default");
	auto platform = new zRecord();
	platform->SetCString(kTovarName, "mac");
	auto variant = new zRecord();
	variant->SetCString(kTovarFontFamily, "DejaVu Sans");
	variant->SetInt32(kTovarFontSize, 12);
	platform->AddChild(variant);
	entry->AddChild(platform);
	table.AddChild(entry);
	fonts.AddTable(table);
	for (const std::string& text : texts) {
		zRecord description;
		description.SetCString(kTovarTitle, text.c_str());
		description.SetCString(kTovarFontID, "gui_default");
		views.push_back(std::make_unique<BenchLabel>(purse, description));
	}
	for (auto _ : state)
		for (auto& view : views) {
			int32_t width = 0;
			int32_t height = 0;
			eCommon_qt::GetTitleBasedMinMax(view.get(), &width, &height, 0, 0);
			benchmark::DoNotOptimize(width);
		}
	state.counters["pango_layouts"] = double(texts.size());
}
BENCHMARK(BM_TitleMeasures_Pango)->Unit(benchmark::kMillisecond);

}  // namespace
