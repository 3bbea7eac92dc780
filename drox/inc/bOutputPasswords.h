#pragma once
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>

class zRecord;

// Output passwords never reach a document file: each is kept in the
// desktop's Secret Service under its output's URL and user name. The
// outputs are the children of a document's output record; a password is
// their text 'mpas', the URL 'mURL' and the user 'musr'.
//
// A document keeps one of these for each of its output lists. It
// remembers which entries of the service the list stood for at its last
// load or save, so that a save leaves no entry behind that the list no
// longer needs, and no entry that another open list still stands for is
// cleared. A file never decides a password the service already keeps.
// Main thread only, as loads and saves are.
class bOutputPasswords {
public:
	bOutputPasswords();
	~bOutputPasswords();
	bOutputPasswords(const bOutputPasswords&) = delete;
	bOutputPasswords& operator=(const bOutputPasswords&) = delete;

	// Before a save, on the copy of the output record that goes into the
	// file (null when the file keeps no outputs): every password is put
	// into the Secret Service and taken out of the copy, except one that a
	// file brought while the service kept another (it stays the service's
	// until the operator gives another). An output without a password
	// whose entry was never known here is left alone: its look-up may only
	// have failed. Without a service a password is not kept anywhere, and
	// a trace line says so by the URL without its user information (never
	// the password). The count of passwords the service did not take.
	int32_t PutAway(zRecord* outputs);
	// Once the file of the last PutAway is written: an entry loses its
	// password in the service when its output's password was cleared
	// (empty), or when no output has its URL and user any more (deleted,
	// or given another URL or user), unless another open list stands for
	// it. A save that failed never calls this, and loses nothing.
	void Written();

	// After a load, on the document's output record (null when the file
	// had none): an output without a password, or with an empty one, gets
	// the one the service keeps for its URL and user: only the operator's
	// own edit clears an entry, never a file. A password the file still
	// held stays in the record for this session; it is put into the
	// service only when the service keeps none for that URL and user. What
	// only the operator decides (replacing a file at a recording's path) is
	// taken out. True when the file held any password (not an empty one),
	// so that the document is saved again without it.
	bool BringBack(zRecord* outputs);

private:
	using Entry = std::pair<std::string, std::string>;  // URL, user

	bool named_elsewhere(const Entry& entry) const;

	std::set<Entry> fKnown;  // the entries the service holds for the list
	std::set<Entry> fSaving;    // what fKnown becomes once the file is written
	std::set<Entry> fUnwanted;  // what the service forgets then
	// Passwords a file held for an entry the service already kept.
	std::map<Entry, std::string> fFromFile;
};
