#include "bOutputPasswords.h"

#include <string>

#include "zRecord.h"
#include "zSecrets.h"
#include "zTrace.h"

namespace {

constexpr zVarID kKeyURL = 'mURL';
constexpr zVarID kKeyUser = 'musr';
constexpr zVarID kKeyPassword = 'mpas';

bool store(const zRecord& output)
{
	const char* url = output.AsCString(kKeyURL, "");
	const int32_t err = zSecrets::Store(url, output.AsCString(kKeyUser, ""), output.AsCString(kKeyPassword, ""));
	if (err != 0)
		zTrace::Default()->TraceNote("bOutputPasswords -- the password of the output at %s is not kept (%d)\n", url, err);
	return err == 0;
}

}  // namespace

int32_t bPutAwayOutputPasswords(zRecord* outputs)
{
	if (outputs == nullptr)
		return 0;
	int32_t lost = 0;
	for (zRecord* output : outputs->Children()) {
		if (!output->ExistsID(kKeyPassword))
			continue;
		if (*output->AsCString(kKeyPassword, "") != '\0' && !store(*output))
			lost++;
		output->RemoveID(kKeyPassword);
	}
	return lost;
}

bool bBringBackOutputPasswords(zRecord* outputs)
{
	if (outputs == nullptr)
		return false;
	bool held = false;
	for (zRecord* output : outputs->Children()) {
		if (output->ExistsID(kKeyPassword)) {
			held = true;
			if (*output->AsCString(kKeyPassword, "") != '\0')
				store(*output);
			continue;
		}
		std::string password;
		if (zSecrets::Lookup(output->AsCString(kKeyURL, ""), output->AsCString(kKeyUser, ""), &password) == 0)
			output->SetCString(kKeyPassword, password.c_str());
	}
	return held;
}
