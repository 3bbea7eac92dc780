/*
 * Shows a modal dialog with one labelled slider per setting and waits for the user. The settings
 * are read to set up the sliders and written back only after OK, so Cancel or closing the dialog
 * leaves them unchanged and returns false.
 */
#include "eSliderDialog_qt.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>

bool eRunSliderDialog_qt(const char* title, std::vector<eSliderSetting>* settings)
{
	if (settings == nullptr)
		return false;
	QDialog dialog;
	dialog.setObjectName("eSliderDialog");
	dialog.setWindowTitle(QString::fromUtf8(title != nullptr ? title : ""));
	dialog.setModal(true);
	auto* form = new QFormLayout;
	std::vector<QSlider*> sliders;
	for (const eSliderSetting& setting : *settings) {
		auto* slider = new QSlider(Qt::Horizontal);
		// The limits may come in either order, and std::clamp needs low <= high: minimum 10,
		// maximum 0 and value 15 give the range 0 to 10 with the slider at 10.
		const int32_t low = std::min(setting.minimum, setting.maximum);
		const int32_t high = std::max(setting.minimum, setting.maximum);
		slider->setRange(low, high);
		slider->setValue(std::clamp(setting.value, low, high));
		auto* shown = new QLabel(QString::number(slider->value()));
		shown->setMinimumWidth(48);
		QObject::connect(slider, &QSlider::valueChanged, shown, [shown](int value) { shown->setNum(value); });
		auto* row = new QHBoxLayout;
		row->addWidget(slider, 1);
		row->addWidget(shown);
		form->addRow(QString::fromStdString(setting.name), row);
		sliders.push_back(slider);
	}
	auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
	QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
	QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
	auto* column = new QVBoxLayout(&dialog);
	column->addLayout(form);
	column->addWidget(buttons);
	if (dialog.exec() != QDialog::Accepted)
		return false;
	// The sliders were added in the order of the settings, so the index pairs them.
	for (size_t i = 0; i < sliders.size(); i++)
		(*settings)[i].value = sliders[i]->value();
	return true;
}
