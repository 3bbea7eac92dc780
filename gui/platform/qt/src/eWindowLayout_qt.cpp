/*
 * Writes a text file of screen rectangles for one window, so that an outside program can find its
 * views, grid cells, menu items and bar buttons. eWriteWindowLayout builds the whole text in one
 * string: write_views walks the view tree and calls write_cells for named views, then write_bar
 * adds the tool bar. The text reaches disk only after both are done, and nothing is written unless
 * the environment variable names a folder.
 */
#include "eWindowLayout_qt.h"

#include <QAction>
#include <QToolBar>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "clTovar.h"
#include "eCommon_qt.h"
#include "eRukVocabulary.h"
#include "eView.h"
#include "ewGridInterfaces.h"
#include "zPoint.h"

namespace {

constexpr const char* kLayoutFolderVariable = "RUK_LAYOUT_DIR";
// A cell narrower or lower than this can fall between two points and be left out.
constexpr int kCellProbeStep = 4;  // pixels between the points a grid is asked about

std::string frame_text(const QRect& r)
{
	return std::to_string(r.left()) + "\t" + std::to_string(r.top()) + "\t" + std::to_string(r.width()) + "\t"
		+ std::to_string(r.height());
}

QRect to_qt(const zRect& r)
{
	// A zRect includes its right and bottom edges, hence the added one: left 10 and right 19 make
	// a width of 10.
	return QRect(r.left, r.top, r.right - r.left + 1, r.bottom - r.top + 1);
}

// The cells of a flow grid in sight, by index: the grid is asked about
// points across its frame.
void write_cells(std::string& out, eView& view, QWidget* content)
{
	ewGridFlow_XI* grid = nullptr;
	if (view.QueryInterface("ewGridFlow_XI", reinterpret_cast<void**>(&grid)) != 0 || grid == nullptr)
		return;
	// Many points hit the same cell. The map keeps the first rectangle found for an index and puts
	// the lines in index order.
	std::map<int32_t, zRect> cells;
	for (int32_t y = 0; y < view.Height(); y += kCellProbeStep) {
		for (int32_t x = 0; x < view.Width(); x += kCellProbeStep) {
			int32_t index = -1;
			zRect rect;
			if (grid->CellAtPoint(zPoint(x, y), &index, &rect) == 0)
				cells.emplace(index, rect);
		}
	}
	grid->Release();
	const zRect& frame = view.Frame();
	for (const auto& [index, rect] : cells) {
		// The cell's rectangle is relative to its view, so the view's corner is added before the
		// content maps it to the screen.
		QRect cell = to_qt(rect).translated(frame.left, frame.top);
		cell.moveTopLeft(content->mapToGlobal(cell.topLeft()));
		out += std::string("cell\t") + view.Name() + "\t" + std::to_string(index) + "\t" + frame_text(cell) + "\n";
	}
}

// A view's title on one line: an alert's message reads as it shows.
std::string one_line(const char* text)
{
	std::string line = text;
	for (char& c : line) {
		if (c == '\n' || c == '\r' || c == '\t')
			c = ' ';
	}
	return line;
}

void write_views(std::string& out, eView& view, QWidget* content)
{
	// A view without a name gets no lines of its own, but its children are still visited below.
	if (view.Name()[0] != '\0') {
		QRect frame = to_qt(view.Frame());
		frame.moveTopLeft(content->mapToGlobal(frame.topLeft()));
		out += std::string("view\t") + view.Name() + "\t" + frame_text(frame) + "\n";
		if (const char* title = view.AsCString(kTovarTitle, ""); title[0] != '\0')
			out += std::string("title\t") + view.Name() + "\t" + one_line(title) + "\n";
		write_cells(out, view, content);
		auto* common = dynamic_cast<eCommon_qt*>(&view);
		const std::vector<std::string> items = common != nullptr ? common->Qt_ItemTitles() : std::vector<std::string>();
		for (size_t i = 0; i < items.size(); i++)
			out += std::string("item\t") + view.Name() + "\t" + std::to_string(i) + "\t" + items[i] + "\n";
		if (!items.empty())
			out += std::string("selected\t") + view.Name() + "\t" + std::to_string(view.AsInt32(kRukSelected, 0))
				+ "\n";
	}
	for (int32_t i = 0; i < view.ChildViewCount(); i++)
		if (eView* child = view.ChildView(i))
			write_views(out, *child, content);
}

void write_bar(std::string& out, QToolBar* bar)
{
	const QList<QAction*> actions = bar->actions();
	for (int i = 0; i < actions.size(); i++) {
		QWidget* button = bar->widgetForAction(actions[i]);
		// The index counts separators although they get no line: a button, a separator and a
		// button are written as 0 and 2.
		if (button == nullptr || actions[i]->isSeparator())
			continue;
		QRect frame = button->rect();
		frame.moveTopLeft(button->mapToGlobal(QPoint(0, 0)));
		out += "bar\t" + std::to_string(i) + "\t" + frame_text(frame) + "\t" + actions[i]->text().toStdString()
			+ "\n";
	}
}

}  // namespace

bool eWindowLayoutWanted()
{
	const char* folder = std::getenv(kLayoutFolderVariable);
	return folder != nullptr && folder[0] != '\0';
}

void eWriteWindowLayout(int32_t windowID, QWidget* content, eView* root, QToolBar* bar)
{
	if (!eWindowLayoutWanted() || content == nullptr)
		return;
	QRect frame = content->rect();
	frame.moveTopLeft(content->mapToGlobal(QPoint(0, 0)));
	std::string out = "window\t" + std::to_string(windowID) + "\t" + frame_text(frame) + "\n";
	if (root != nullptr)
		write_views(out, *root, content);
	if (bar != nullptr)
		write_bar(out, bar);
	const std::string path =
		std::string(std::getenv(kLayoutFolderVariable)) + "/window-" + std::to_string(windowID) + ".txt";
	const std::string aside = path + ".part";
	FILE* file = std::fopen(aside.c_str(), "w");
	if (file == nullptr)
		return;
	const bool written = std::fwrite(out.data(), 1, out.size(), file) == out.size();
	// fclose comes first in the test so that the file is closed even after a short write. It also
	// flushes, so a full disk may show only here; the earlier layout file then stays as it was.
	if (std::fclose(file) == 0 && written)
		std::rename(aside.c_str(), path.c_str());
	else
		std::remove(aside.c_str());
}
