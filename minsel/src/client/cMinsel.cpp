/*
 * Sets up the library's process-wide state through the static gMinselBoot: the modules it depends
 * on, cFirewall, libcurl, the error code range and the names behind the multipart record keys.
 * Shutdown ends libcurl before cFirewall, the reverse of startup.
 */
#include "cMinsel.h"

#include <curl/curl.h>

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
	curl_global_init(CURL_GLOBAL_DEFAULT);  // before any thread makes a session
	zErrCodeManager::RegisterCodeRange(-21000, -8999, "minsel errors");
	zStringID* names = zStringID::Default();
	names->Add(kMultipartContentTypeID, "Content-Type");
	names->Add(kMultipartBoundaryID, "__tolv_mime_boundry");
	names->Add(kMultipartDataOffsetID, "__data_offset");
	names->Add(kMultipartDataSizeID, "__data_size");
}

void cMinsel::boot_Shutdown()
{
	// Sessions must be gone by now: curl handles may not outlive this.
	curl_global_cleanup();
	cFirewall::Shutdown();
}

void cMinsel::boot_Module()
{
}
