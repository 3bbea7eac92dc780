#include <QLabel>
#include <cstring>

#include "clTovar.h"
#include "eRukVocabulary.h"
#include "zQuonStrings.h"
#include "ewKinds.h"

namespace {

Qt::Alignment alignment_of(const char* text)
{
	if (std::strcmp(text, "center") == 0)
		return Qt::AlignHCenter | Qt::AlignVCenter;
	if (std::strcmp(text, "right") == 0)
		return Qt::AlignRight | Qt::AlignVCenter;
	return Qt::AlignLeft | Qt::AlignVCenter;
}

}  // namespace

eView* ewStaticText::Make(ePurse& purse, const char*, const zRecord& description)
{
	return new ewStaticText(purse, description);
}

QWidget* ewStaticText::Qt_CreateWidget(QWidget* parent)
{
	return new QLabel(parent);
}

void ewStaticText::SyncAll()
{
	Sync(kRukJustification);
	Sync(kVarColor);
}

void ewStaticText::Sync(zVarID id)
{
	if (id == kTovarTitle) {
		const QString text = QString::fromUtf8(LocalizedTitle().String());
		OnWidget<QLabel>([text](QLabel* label) { label->setText(text); });
	} else if (id == kRukJustification) {
		const Qt::Alignment align = alignment_of(AsCString(kRukJustification, "left"));
		OnWidget<QLabel>([align](QLabel* label) { label->setAlignment(align); });
	} else if (id == kVarColor && ExistsID(kVarColor)) {
		const zColor c = AsColor(kVarColor, zColor(0, 0, 0, 255));
		const QColor color(c.red, c.green, c.blue, c.alpha);
		OnWidget<QLabel>([color](QLabel* label) {
			QPalette palette = label->palette();
			palette.setColor(QPalette::WindowText, color);
			label->setPalette(palette);
		});
	}
}
