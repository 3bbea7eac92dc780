#include "cMinsel.h"

#include "cFirewall.h"
#include "cMultipartRecord.h"
#include "zBoot.h"
#include "zQuon.h"
#include "zStringID.h"
#include "zXML.h"

namespace {

zBoot gMinselBoot(cMinsel::boot_Startup, cMinsel::boot_Shutdown, 'MNSL');

}  // namespace

void cMinsel::boot_Startup()
{
	zBoot::Depends('quon', zQuon::boot_Module);
	zBoot::Depends('zxml', zXML::boot_Module);  // the XML-RPC documents
	cFirewall::Startup();
	zErrCodeManager::RegisterCodeRange(-21000, -8999, "minsel errors");
	zStringID* names = zStringID::Default();
	names->Add(kMultipartContentTypeID, "Content-Type");
	names->Add(kMultipartBoundaryID, "__tolv_mime_boundry");
	names->Add(kMultipartDataOffsetID, "__data_offset");
	names->Add(kMultipartDataSizeID, "__data_size");
}

void cMinsel::boot_Shutdown()
{
	cFirewall::Shutdown();
}

void cMinsel::boot_Module()
{
}
