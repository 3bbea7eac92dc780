#include "eCommon_qt.h"

#include <QEvent>
#include <QFont>
#include <QThread>
#include <QWidget>
#include <algorithm>

#include "clATSU.h"
#include "clFont.h"
#include "clFontManager.h"
#include "clTovar.h"
#include "eEventProtection.h"
#include "ePatois.h"
#include "ePurse.h"
#include "eRukVocabulary.h"

namespace {

constexpr int32_t kNoFontHeight = 20;
constexpr int32_t kDefaultTitleLimit = 600;
constexpr const char* kEmptyTitleSample = "W";

const char* localized_title(eView* view)
{
	const char* title = view->AsCString(kTovarTitle, "");
	if (title[0] == '\0')
		return "";
	const char* text = ePatois::Default()->Lookup(title);
	return text != nullptr ? text : "";
}

// The view's font when the purse's font manager knows its id; null else.
const clMacFont* known_font(eView* view)
{
	clFontManager* fonts = view->Purse().fontManager;
	const char* fontID = view->FindFontID();
	if (fonts == nullptr || fontID == nullptr)
		return nullptr;
	zRecord variant;
	if (fonts->GetFontRecord(fontID, variant) < 0)
		return nullptr;
	return fonts->MacFont_ByID(fontID);
}

}  // namespace

class eCommon_qt::Filter : public QObject {
public:
	explicit Filter(eCommon_qt* view) : fView(view) {}

protected:
	bool eventFilter(QObject* target, QEvent* event) override
	{
		if (target == fView->fControl.GetMacControl() && fView->route_event(event))
			return true;
		return QObject::eventFilter(target, event);
	}

private:
	eCommon_qt* fView;
};

eCommon_qt::eCommon_qt(ePurse& purse, const zRecord& description) : eView(purse, description)
{
}

eCommon_qt::~eCommon_qt()
{
	// The subclass is gone: no event may reach its handler any more.
	fFilter.reset();
	fControl.Destroy();
}

zString eCommon_qt::LocalizedTitle()
{
	return zString(localized_title(this));
}

void eCommon_qt::AttachToWindow()
{
	MakeWindow();
	for (int32_t i = 0; i < ChildViewCount(); i++)
		if (eView* child = ChildView(i))
			child->AttachToWindow();
	compute_min_max();
}

void eCommon_qt::DetachFromWindow()
{
	fFilter.reset();
	fControl.Destroy();
	for (int32_t i = 0; i < ChildViewCount(); i++)
		if (eView* child = ChildView(i))
			child->DetachFromWindow();
}

void eCommon_qt::MakeWindow()
{
	eOSData data;
	if (eView::GetOSData_Parent(&data) < 0 || !data.IsInWindow())
		return;
	QWidget* window = reinterpret_cast<QWidget*>(data.words[0]);
	QWidget* parent = data.words[1] != 0 ? reinterpret_cast<QWidget*>(data.words[1]) : window;
	zRect frame = Frame();
	frame.bottom = std::max(frame.bottom, frame.top);
	frame.right = std::max(frame.right, frame.left);

	QWidget* widget = Qt_CreateWidget(parent);
	if (widget == nullptr || fControl.SetMacControl(widget, parent, window) < 0)
		return;
	fControl.SetTitle(LocalizedTitle().String());
	apply_font(widget);
	fControl.SetFrame(frame);
	if (Qt_WantsEvents()) {
		fFilter = std::make_unique<Filter>(this);
		widget->installEventFilter(fFilter.get());
		widget->setMouseTracking(true);
		widget->setAcceptDrops(true);
	}
	fControl.SetGhosted(IsGhosted(true));
	fControl.SetVisible(IsVisible(true));
}

void eCommon_qt::apply_font(QWidget* widget)
{
	const clMacFont* font = known_font(this);
	if (font == nullptr)
		return;
	QFont qfont(QString::fromUtf8(font->FamilyName().String()));
	qfont.setPixelSize(font->Size() > 0 ? font->Size() : clMacFont::kDefaultSize);
	qfont.setBold((font->Face() & 1) != 0);
	qfont.setItalic((font->Face() & 2) != 0);
	qfont.setUnderline((font->Face() & 4) != 0);
	widget->setFont(qfont);
}

int32_t eCommon_qt::GetOSData_Parent(eOSData* data)
{
	if (int32_t err = eView::GetOSData_Parent(data); err < 0)
		return err;
	if (QWidget* widget = fControl.GetMacControl())
		data->words[1] = reinterpret_cast<uintptr_t>(widget);
	return 0;
}

void eCommon_qt::SetFrame(const zRect& frame)
{
	zRect clamped = frame;
	pin_minmax(clamped);
	zRect adjusted = clamped;
	Qt_AdjustFrame(adjusted);
	fControl.SetFrame(adjusted);
	set_frame(clamped);
	Layout(clamped);
}

void eCommon_qt::VisibilityChanged()
{
	fControl.SetVisible(IsVisible(true));
	eView::VisibilityChanged();
}

void eCommon_qt::GhostedChanged()
{
	fControl.SetGhosted(IsGhosted(true));
	eView::GhostedChanged();
}

int32_t eCommon_qt::TakeFocus(int32_t)
{
	if (QWidget* widget = fControl.GetMacControl())
		widget->setFocus(Qt::TabFocusReason);
	return 1;
}

void eCommon_qt::SwitchLanguage(const char* language)
{
	eView::SwitchLanguage(language);
	fControl.SetTitle(LocalizedTitle().String());
}

void eCommon_qt::NeedsRedraw()
{
	fControl.HIView_SetNeedsDisplay();
}

bool eCommon_qt::Qt_HandleEvent(QEvent*)
{
	return false;
}

bool eCommon_qt::Qt_HandleDragSink(QEvent*)
{
	return false;
}

bool eCommon_qt::route_event(QEvent* event)
{
	switch (event->type()) {
	case QEvent::DragEnter:
	case QEvent::DragMove:
	case QEvent::DragLeave:
	case QEvent::Drop:
		if (DragSink() != nullptr && Qt_HandleDragSink(event))
			return true;
		break;
	case QEvent::Leave:
		if (QWidget* widget = fControl.GetMacControl())
			widget->setCursor(Qt::ArrowCursor);
		break;
	default:
		break;
	}
	eEventProtection::Enter();
	const bool handled = Qt_HandleEvent(event);
	eEventProtection::Exit();
	return handled;
}

void eCommon_qt::calculate_os_widget_min_max(zRect* widget)
{
	QWidget* control = fControl.GetMacControl();
	if (control == nullptr || QThread::currentThread() != control->thread())
		return;
	const QSize hint = control->minimumSizeHint();
	widget->left = std::max(widget->left, int32_t(hint.width()));
	widget->top = std::max(widget->top, int32_t(hint.height()));
}

void eCommon_qt::GetStringSize(eView* view, const char* text, int32_t* width, int32_t* height, int32_t maxWidth)
{
	if (width != nullptr)
		*width = 0;
	if (height != nullptr)
		*height = kNoFontHeight;
	if (view == nullptr || text == nullptr || (width == nullptr && height == nullptr))
		return;
	const clMacFont* macFont = known_font(view);
	if (macFont == nullptr)
		return;
	clFont font;
	macFont->ToTovar(font);
	if (font.Size() == 0)
		font.SetRequiredUTF8(font.Family(), font.Style(), clMacFont::kDefaultSize);
	const int32_t lineWidth = maxWidth - font.Size();
	clATSU atsu;
	zRect bounds;
	if (atsu.StringBounds(nullptr, font, text, &bounds, std::max(lineWidth, 0)) < 0)
		return;
	const int32_t measuredWidth = bounds.right - bounds.left + 1;
	if (height != nullptr)
		*height = bounds.bottom - bounds.top + 2;
	if (width != nullptr)
		*width = lineWidth > 0 && measuredWidth > lineWidth ? lineWidth : measuredWidth + 1;
}

void eCommon_qt::GetTitleWidth(eView* view, int32_t* width, int32_t maxWidth)
{
	GetStringSize(view, view != nullptr ? localized_title(view) : nullptr, width, nullptr, maxWidth);
}

void eCommon_qt::GetTitleBasedMinMax(eView* view, int32_t* minWidth, int32_t* minHeight, int32_t extraWidth,
	int32_t extraHeight)
{
	if (view == nullptr)
		return;
	int32_t limit = std::max(view->AsInt32(kRukMaxWidth, 0), view->AsInt32(kRukWidth, 0));
	if (limit == 0)
		limit = kDefaultTitleLimit;
	const char* title = localized_title(view);
	int32_t width = 0;
	int32_t height = 0;
	GetStringSize(view, title[0] != '\0' ? title : kEmptyTitleSample, &width, &height, limit);
	if (minWidth != nullptr)
		*minWidth = AddSizes(extraWidth, width);
	if (minHeight != nullptr)
		*minHeight = AddSizes(extraHeight, height);
	if (const int32_t fixed = view->AsInt32(kRukMinWidth, 0); fixed != 0 && minWidth != nullptr)
		*minWidth = fixed;
}
