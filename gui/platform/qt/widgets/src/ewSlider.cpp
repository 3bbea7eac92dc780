/*
 * Shows a numeric value as a native slider that moves in whole steps. position_of and value_of
 * convert between the value and the step, using the range and tick count read afresh from the
 * view's variables. User moves arrive in moved, changed variables in Sync.
 */
#include <QSlider>
#include <algorithm>
#include <cmath>

#include "eRukVocabulary.h"
#include "ewKinds.h"

eView* ewSlider::Make(ePurse& purse, const char*, const zRecord& description)
{
	return new ewSlider(purse, description);
}

QWidget* ewSlider::Qt_CreateWidget(QWidget* parent)
{
	auto* slider = new QSlider(AsBool(kRukVertical, false) ? Qt::Vertical : Qt::Horizontal, parent);
	QObject::connect(slider, &QSlider::sliderPressed, slider, [this] { track(kRukTrackBegin); });
	QObject::connect(slider, &QSlider::sliderReleased, slider, [this] { track(kRukTrackEnd); });
	QObject::connect(slider, &QSlider::valueChanged, slider, [this](int position) { moved(position); });
	return slider;
}

int32_t ewSlider::steps() const
{
	const int32_t ticks = AsInt32(kRukRangeTicks, 0);
	// Five ticks enclose four intervals, hence 4 steps; fewer than two ticks mean a slider without
	// marks and with kFineSteps.
	return ticks >= 2 ? ticks - 1 : kFineSteps;
}

int ewSlider::position_of(double value) const
{
	const double low = AsDouble(kRukRangeMin, 0.0);
	const double high = AsDouble(kRukRangeMax, 1.0);
	// Written as a negation so that a NaN limit is caught along with an empty or reversed range.
	if (!(high > low) || !std::isfinite(value))
		return 0;
	const double fraction = std::clamp((value - low) / (high - low), 0.0, 1.0);
	// With range 0 to 10 and 5 ticks, value 6 gives 0.6 * 4 = 2.4, so position 2, which value_of
	// turns back into 5.
	return int(std::lround(fraction * steps()));
}

double ewSlider::value_of(int position) const
{
	const double low = AsDouble(kRukRangeMin, 0.0);
	const double high = AsDouble(kRukRangeMax, 1.0);
	if (!(high > low))
		return low;
	return low + (high - low) * double(position) / double(steps());
}

void ewSlider::track(zVarID id)
{
	// Stored before the notification below, so whoever hears it finds the current modifiers.
	SetInt32(kRukModifiers, CurrentModifiers());
	SetBool(id, true, kNotifyAlways);
}

void ewSlider::moved(int position)
{
	auto* slider = qobject_cast<QSlider*>(Control().GetMacControl());
	const bool dragging = slider != nullptr && slider->isSliderDown();
	if (dragging)
		SetInt32(kRukModifiers, CurrentModifiers());
	SetDouble(kRukValue, value_of(position));
	if (dragging)
		SetBool(kRukTrackPoint, true, kNotifyAlways);
}

void ewSlider::SyncAll()
{
	// This one branch sets range, ticks and position together, so the value needs no Sync of its
	// own.
	Sync(kRukRangeTicks);
}

void ewSlider::Sync(zVarID id)
{
	if (id == kRukRangeTicks || id == kRukRangeMin || id == kRukRangeMax) {
		const int32_t count = steps();
		const int position = position_of(AsDouble(kRukValue, 0.0));
		const bool ticks = AsInt32(kRukRangeTicks, 0) >= 2;
		OnWidget<QSlider>([count, position, ticks](QSlider* slider) {
			slider->setRange(0, count);
			// Integer division gives 0 below ten steps, hence the minimum of 1.
			slider->setPageStep(std::max(1, count / 10));
			slider->setTickPosition(ticks ? QSlider::TicksBelow : QSlider::NoTicks);
			slider->setValue(position);
		});
	} else if (id == kRukValue) {
		const int position = position_of(AsDouble(kRukValue, 0.0));
		OnWidget<QSlider>([position](QSlider* slider) { slider->setValue(position); });
	}
}
