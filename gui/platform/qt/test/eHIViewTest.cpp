/*
 * Checks two sides of eHIView: a table of widget makers kept by name, and the passing of a
 * widget's events to a view object attached to it. The first test registers, constructs and
 * unregisters in that order, because each step relies on the entry left by the one before. The
 * second counts the events that reach the view.
 */
#include "eHIView.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

QWidget* make_plain(QWidget* parent)
{
	return new QWidget(parent);
}

QWidget* make_named(QWidget* parent)
{
	auto* widget = new QWidget(parent);
	widget->setObjectName("named");
	return widget;
}

class CountingView : public eHIView {
public:
	using eHIView::eHIView;
	bool HandleEvent(QEvent* event) override
	{
		if (event->type() == QEvent::User)
			handled++;
		return event->type() == QEvent::User;
	}
	int handled = 0;
};

TEST(eHIView, RegistersClassesOnce)
{
	const eHIView::ClassEntry* first = nullptr;
	ASSERT_EQ(eHIView::RegisterSubclass("test.plain", &make_plain, &first), 0);
	ASSERT_NE(first, nullptr);
	const eHIView::ClassEntry* again = first;
	EXPECT_EQ(eHIView::RegisterSubclass("test.plain", &make_named, &again), 0);  // set already: nothing
	EXPECT_EQ(again, first);
	const eHIView::ClassEntry* second = nullptr;
	EXPECT_EQ(eHIView::RegisterSubclass("test.plain", &make_named, &second), 0);  // name taken: the first stays
	EXPECT_EQ(second, first);
	std::unique_ptr<QWidget> made(eHIView::Construct("test.plain", nullptr));
	ASSERT_NE(made, nullptr);
	// The empty object name shows that make_plain built the widget, so the two later calls with
	// make_named left the maker alone.
	EXPECT_TRUE(made->objectName().isEmpty());
	EXPECT_EQ(eHIView::Construct("test.unknown", nullptr), nullptr);
	EXPECT_EQ(eHIView::RegisterSubclass(nullptr, &make_plain, &second), -1);

	EXPECT_EQ(eHIView::UnregisterClass(&first), 0);
	EXPECT_EQ(first, nullptr);
	EXPECT_EQ(eHIView::Construct("test.plain", nullptr), nullptr);
	// With the entry already null, unregistering again still answers 0.
	EXPECT_EQ(eHIView::UnregisterClass(&first), 0);
}

TEST(eHIView, RoutesTheWidgetsEvents)
{
	QWidget widget;
	// sendEvent takes no ownership, so one event on the stack serves all three sends.
	QEvent user(QEvent::User);
	{
		CountingView view(&widget, true);
		QCoreApplication::sendEvent(&widget, &user);
		EXPECT_EQ(view.handled, 1);
		CountingView deaf(&widget, false);
		QCoreApplication::sendEvent(&widget, &user);
		EXPECT_EQ(deaf.handled, 0);
	}
	QCoreApplication::sendEvent(&widget, &user);  // the routing went with the object
}

}  // namespace
