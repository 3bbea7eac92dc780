/*
 * Lists the kinds of view this widget set can build, pairing each kind's name with the function
 * that makes it.
 */
#include "ewAudioMeter.h"
#include "ewGridFlow.h"
#include "ewGridList.h"
#include "ewKinds.h"
#include "ewPlugin.h"
#include "ewPopup.h"
#include "ewScrollView.h"
#include "ewTabView.h"

// Two names may share one maker: radio buttons are made as check boxes and search fields as text
// fields.
const ewKind kewKinds[] = {
	{"eStaticText", &ewStaticText::Make},
	{"eButton", &ewButton::Make},
	{"eCheckBox", &ewCheckBox::Make},
	{"eRadioButton", &ewCheckBox::Make},
	{"eTabCheckBox", &ewTabCheckBox::Make},
	{"eLayerButton", &ewLayerButton::Make},
	{"eSlider", &ewSlider::Make},
	{"eTextField", &ewTextField::Make},
	{"eSearchField", &ewTextField::Make},
	{"ePopup", &ewPopup::Make},
	{"eScrollView", &ewScrollView::Make},
	{"eTabView", &ewTabView::Make},
	{"eGridList", &ewGridList::Make},
	{"eGridFlow", &ewGridFlow::Make},
	{"eAudioMeter", &ewAudioMeter::Make},
};
// Taken from the table, so a new row needs no other change.
const int32_t kewKindCount = int32_t(sizeof(kewKinds) / sizeof(kewKinds[0]));
