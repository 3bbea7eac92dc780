#include "ewAudioMeter.h"

#include <QPainter>
#include <cmath>
#include <cstring>

#include "eView.h"

namespace {

// The meter's widget paints the level its view holds.
class MeterWidget : public QWidget {
public:
	MeterWidget(QWidget* parent, const std::atomic<double>& level, uint32_t direction)
		: QWidget(parent), fLevel(level), fDirection(direction)
	{
		setAttribute(Qt::WA_OpaquePaintEvent);
	}

protected:
	void paintEvent(QPaintEvent*) override
	{
		QPainter painter(this);
		const QRect all = rect();
		painter.fillRect(all, QColor(0x20, 0x20, 0x20));
		const bool vertical = fDirection == eView::kVertical ||
			(fDirection != eView::kHorizontal && all.height() >= all.width());
		const int length = vertical ? all.height() : all.width();
		const int lit = int(std::lround((1.0 - fLevel.load()) * length));
		// Zones along the bar from its empty end: green, yellow, red.
		const struct {
			double from;
			double to;
			QColor color;
		} zones[] = {{0.0, 0.8, QColor(0x30, 0xc0, 0x40)}, {0.8, 0.9, QColor(0xe0, 0xc0, 0x20)},
			{0.9, 1.0, QColor(0xe0, 0x30, 0x20)}};
		for (const auto& zone : zones) {
			const int from = int(std::lround(zone.from * length));
			const int to = std::min(lit, int(std::lround(zone.to * length)));
			if (to <= from)
				continue;
			const QRect part = vertical ? QRect(0, length - to, all.width(), to - from)
										: QRect(from, 0, to - from, all.height());
			painter.fillRect(part, zone.color);
		}
	}

private:
	const std::atomic<double>& fLevel;
	uint32_t fDirection;
};

}  // namespace

ewAudioMeter::ewAudioMeter(ePurse& purse, const zRecord& description) : ewControl(purse, description) {}

eView* ewAudioMeter::Make(ePurse& purse, const char*, const zRecord& description)
{
	return new ewAudioMeter(purse, description);
}

QWidget* ewAudioMeter::Qt_CreateWidget(QWidget* parent)
{
	return new MeterWidget(parent, fLevel, DirectionAsEnum(0));
}

int32_t ewAudioMeter::QueryInterface(const char* name, void** out)
{
	if (name == nullptr || out == nullptr || std::strcmp(name, "ewAudioMeter_XI") != 0)
		return ewControl::QueryInterface(name, out);
	AddRef();
	*out = static_cast<ewAudioMeter_XI*>(this);
	return 0;
}

double ewAudioMeter::Clamp(double level)
{
	if (std::isnan(level))
		return 1.0;
	return std::clamp(level, 0.0, 1.0);
}

void ewAudioMeter::SetLevel(double level)
{
	fLevel.store(Clamp(level));
	if (fRepaintWaiting.exchange(true))
		return;
	if (Control().GetMacControl() == nullptr) {
		// No widget yet: the one made later paints the level kept.
		fRepaintWaiting.store(false);
		return;
	}
	// The flag drops before the repaint reads the level: a level stored
	// after it asks for a repaint of its own.
	OnWidget<QWidget>([this](QWidget* widget) {
		fRepaintWaiting.store(false);
		widget->update();
	});
}

void ewAudioMeter::SyncAll()
{
	fRepaintWaiting.store(false);
	if (QWidget* widget = Control().GetMacControl())
		widget->update();
}
