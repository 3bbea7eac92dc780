#include <QLabel>
#include <QThread>
#include <algorithm>
#include <cstring>
#include <string>

#include "clTovar.h"
#include "ePurse.h"
#include "eRukVocabulary.h"
#include "zQuonStrings.h"
#include "ewKinds.h"
#include "ewPictures.h"

namespace {

// The largest picture an icon label shows: pictures are drawn at their own
// size up to this, which leaves room for a banner across a dialog.
constexpr int kLargestIconSide = 512;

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

// A label may show a reply's, a document's or a peer's text: as the text
// it is, never as a page whose links and pictures would load.
QWidget* ewStaticText::Qt_CreateWidget(QWidget* parent)
{
	auto* label = new QLabel(parent);
	label->setTextFormat(Qt::PlainText);
	return label;
}

void ewStaticText::SyncAll()
{
	Sync(kRukJustification);
	Sync(kVarColor);
	Sync(kRukMaxWidth);
	Sync(kRukIcon);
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
	} else if (id == kRukMaxWidth) {
		const bool wraps = AsInt32(kRukMaxWidth, 0) > 0;
		OnWidget<QLabel>([wraps](QLabel* label) { label->setWordWrap(wraps); });
	} else if (id == kRukIcon && ExistsID(kRukIcon)) {
		// The icon groups belong to the main thread: looked up there.
		const ePurse* purse = &Purse();
		const std::string group = AsCString(kRukIcon, "");
		OnWidget<QLabel>([purse, group](QLabel* label) {
			const QIcon icon = ewIconOf(*purse, group);
			label->setPixmap(icon.pixmap(QSize(kLargestIconSide, kLargestIconSide)));
		});
	}
}

// A wrapping label is as wide as its text on one line, up to its
// "max_width", and as high as the lines the text takes at that width.
void ewStaticText::calculate_os_widget_min_max(zRect* widget)
{
	const int32_t maxWidth = AsInt32(kRukMaxWidth, 0);
	auto* label = qobject_cast<QLabel*>(Control().GetMacControl());
	if (maxWidth <= 0 || label == nullptr || QThread::currentThread() != label->thread() || label->text().isEmpty()) {
		ewControl::calculate_os_widget_min_max(widget);
		return;
	}
	const QRect line = label->fontMetrics().boundingRect(QRect(0, 0, kUnlimited, kUnlimited), 0, label->text());
	const int width = std::min(line.width() + 1, int(maxWidth));
	widget->left = std::max(widget->left, int32_t(width));
	widget->top = std::max(widget->top, int32_t(label->heightForWidth(width)));
}
