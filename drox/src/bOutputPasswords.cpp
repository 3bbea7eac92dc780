#include "bOutputPasswords.h"

#include "zRecord.h"
#include "zSecrets.h"
#include "zTrace.h"
#include "zURLString.h"

namespace {

constexpr zVarID kKeyURL = 'mURL';
constexpr zVarID kKeyUser = 'musr';
constexpr zVarID kKeyPassword = 'mpas';

std::pair<std::string, std::string> entry_of(const zRecord& output)
{
	return { output.AsCString(kKeyURL, ""), output.AsCString(kKeyUser, "") };
}

bool has_password(const zRecord& output)
{
	return *output.AsCString(kKeyPassword, "") != '\0';
}

bool store(const zRecord& output)
{
	const char* url = output.AsCString(kKeyURL, "");
	const int32_t err = zSecrets::Store(url, output.AsCString(kKeyUser, ""), output.AsCString(kKeyPassword, ""));
	if (err != 0) {
		// A URL may carry a user and a key of its own.
		zString shown;
		zTrace::Default()->TraceNote("bOutputPasswords -- the password of the output at %s is not kept (%d)\n",
			zURLString::RemoveUserInfo(shown, url), err);
	}
	return err == 0;
}

}  // namespace

int32_t bOutputPasswords::PutAway(zRecord* outputs)
{
	std::set<Entry> stored;
	std::set<Entry> unwanted = fKnown;
	int32_t lost = 0;
	if (outputs != nullptr) {
		for (zRecord* output : outputs->Children()) {
			if (!output->ExistsID(kKeyPassword))
				continue;
			if (!has_password(*output))
				unwanted.insert(entry_of(*output));
			else if (store(*output))
				stored.insert(entry_of(*output));
			else
				lost++;
			output->RemoveID(kKeyPassword);
		}
	}
	fKnown = stored;
	for (const Entry& entry : unwanted) {
		// An entry the service could not forget is tried again next time.
		if (stored.count(entry) == 0 && zSecrets::Clear(entry.first.c_str(), entry.second.c_str()) != 0)
			fKnown.insert(entry);
	}
	return lost;
}

bool bOutputPasswords::BringBack(zRecord* outputs)
{
	fKnown.clear();
	if (outputs == nullptr)
		return false;
	bool held = false;
	for (zRecord* output : outputs->Children()) {
		if (output->ExistsID(kKeyPassword)) {
			held = true;
			if (has_password(*output) && store(*output))
				fKnown.insert(entry_of(*output));
			continue;
		}
		std::string password;
		const Entry entry = entry_of(*output);
		if (zSecrets::Lookup(entry.first.c_str(), entry.second.c_str(), &password) == 0) {
			output->SetCString(kKeyPassword, password.c_str());
			fKnown.insert(entry);
		}
	}
	return held;
}
