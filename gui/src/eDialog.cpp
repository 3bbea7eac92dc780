#include "eDialog.h"

namespace {

eDialog* gDefault = nullptr;  // main thread: boot and shutdown only

}  // namespace

void eDialog::Startup()
{
	if (gDefault == nullptr)
		gDefault = new eDialog();
}

void eDialog::Shutdown()
{
	delete gDefault;
	gDefault = nullptr;
}

eDialog* eDialog::Default()
{
	return gDefault;
}
