/*
 * Keeps the passwords of a document's outputs in the secrets service and out of the saved file.
 * PutAway runs before a save, stores the passwords and strips them from the records; Written
 * follows once the file is written and clears entries no longer wanted; BringBack fills the
 * passwords in after loading. An entry is a pair of URL and user, and fKnown holds those this
 * document stands for. Because clearing waits for Written, a save that fails takes nothing out of
 * the service.
 */
#include "bOutputPasswords.h"

#include "moOutputAccessor.h"
#include "zErrors.h"
#include "zRecord.h"
#include "zSecrets.h"
#include "zTrace.h"
#include "zURLString.h"

namespace {

constexpr zVarID kKeyURL = 'mURL';
constexpr zVarID kKeyUser = 'musr';
constexpr zVarID kKeyPassword = 'mpas';

// Every list of every open document, to keep one from clearing an entry
// that another still stands for. Main thread only.
std::set<const bOutputPasswords*>& open_lists()
{
	static std::set<const bOutputPasswords*> lists;
	return lists;
}

std::pair<std::string, std::string> entry_of(const zRecord& output)
{
	return { output.AsCString(kKeyURL, ""), output.AsCString(kKeyUser, "") };
}

bool has_password(const zRecord& output)
{
	return *output.AsCString(kKeyPassword, "") != '\0';
}

const char* shown_url(zString& shown, const zRecord& output)
{
	// A URL may carry a user and a key of its own.
	return zURLString::RemoveUserInfo(shown, output.AsCString(kKeyURL, ""));
}

bool store(const zRecord& output)
{
	const char* url = output.AsCString(kKeyURL, "");
	const int32_t err = zSecrets::Store(url, output.AsCString(kKeyUser, ""), output.AsCString(kKeyPassword, ""));
	if (err != 0) {
		zString shown;
		zTrace::Default()->TraceNote("bOutputPasswords -- the password of the output at %s is not kept (%d)\n",
			shown_url(shown, output), err);
	}
	return err == 0;
}

}  // namespace

bOutputPasswords::bOutputPasswords() { open_lists().insert(this); }

bOutputPasswords::~bOutputPasswords() { open_lists().erase(this); }

bool bOutputPasswords::named_elsewhere(const Entry& entry) const
{
	for (const bOutputPasswords* list : open_lists()) {
		if (list != this && list->fKnown.count(entry) != 0)
			return true;
	}
	return false;
}

int32_t bOutputPasswords::PutAway(zRecord* outputs)
{
	fSaving.clear();
	// Starts with every known entry; Written passes over those that are also in fSaving. If an
	// output's URL changed, the old pair is left over and gets cleared.
	fUnwanted = fKnown;
	int32_t lost = 0;
	if (outputs != nullptr) {
		for (zRecord* output : outputs->Children()) {
			if (!output->ExistsID(kKeyPassword))
				continue;
			const Entry entry = entry_of(*output);
			const auto fromFile = fFromFile.find(entry);
			// An empty password asks for clearing. One that came from the file and is unchanged is
			// not stored, so the service keeps its differing one. Any other is stored, and a
			// failure is counted for the caller.
			if (!has_password(*output))
				fUnwanted.insert(entry);
			else if (fromFile != fFromFile.end() && fromFile->second == output->AsCString(kKeyPassword, ""))
				fSaving.insert(entry);
			else if (store(*output))
				fSaving.insert(entry);
			else
				lost++;
			// Removed even if storing failed, so the password does not reach the file either way.
			output->RemoveID(kKeyPassword);
		}
	}
	return lost;
}

void bOutputPasswords::Written()
{
	fKnown = fSaving;
	for (const Entry& entry : fUnwanted) {
		if (fSaving.count(entry) != 0 || named_elsewhere(entry))
			continue;
		// An entry the service could not forget is tried again next time.
		if (zSecrets::Clear(entry.first.c_str(), entry.second.c_str()) != 0)
			fKnown.insert(entry);
	}
	fSaving.clear();
	fUnwanted.clear();
}

// True if at least one output carried a password in the record itself, whether or not the service
// took it.
bool bOutputPasswords::BringBack(zRecord* outputs)
{
	fKnown.clear();
	fFromFile.clear();
	if (outputs == nullptr)
		return false;
	bool held = false;
	for (zRecord* output : outputs->Children()) {
		output->RemoveID(kMoOutReplaceFile);
		// An empty password in memory means the operator cleared it, and
		// the next save clears the service's entry: a file may not say so.
		if (output->ExistsID(kKeyPassword) && !has_password(*output))
			output->RemoveID(kKeyPassword);
		const Entry entry = entry_of(*output);
		std::string password;
		const int32_t found = zSecrets::Lookup(entry.first.c_str(), entry.second.c_str(), &password);
		if (output->ExistsID(kKeyPassword)) {
			held = true;
			if (found == 0) {
				fKnown.insert(entry);
				if (password != output->AsCString(kKeyPassword, "")) {
					// Remembered so that PutAway can tell this password from one typed later,
					// which does replace the service's.
					fFromFile[entry] = output->AsCString(kKeyPassword, "");
					zString shown;
					zTrace::Default()->TraceNote("bOutputPasswords -- the file's password of the output at %s "
						"is used for this session only: the service keeps its own\n", shown_url(shown, *output));
				}
			} else if (found == zerr_not_found && store(*output)) {
				fKnown.insert(entry);
			}
			continue;
		}
		if (found == 0) {
			output->SetCString(kKeyPassword, password.c_str());
			fKnown.insert(entry);
		}
	}
	return held;
}
