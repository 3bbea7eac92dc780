// What the scripting door answers for failures: each names what failed,
// and a refused change leaves the document as it was. Sent through the
// Apple-event dispatch the door's Send ends in.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "eAEClass.h"
#include "eAEClass_RukProxy.h"
#include "eAEDesc.h"
#include "eAEManager.h"
#include "eTestFolder.h"
#include "moErrors.h"
#include "qoAEClasses.h"
#include "qoAppTestKit.h"
#include "qoDocument.h"
#include "qoDocumentSession.h"

namespace {

namespace fs = std::filesystem;
using qoAppTestKit::FolderTree;
using qoAppTestKit::TestApp;

// Sends scripting events with missing, mistyped or unresolvable parameters to a running
// application and compares each returned code with the expected one. Small builders make
// descriptors and nested object specifiers, which send packs into a parameter record and
// dispatches. The scenario first adds one real shot, then runs a table of failing events against
// that same document. Afterwards it compares shot count, text layer selection and files with what
// it noted before the table, and finally deletes the shot and closes the document.
constexpr uint32_t kCoreSuite = 'core';
constexpr uint32_t kGetData = 'getd';
constexpr uint32_t kSetData = 'setd';
constexpr uint32_t kExists = 'doex';
constexpr uint32_t kClose = 'clos';
constexpr uint32_t kKeyData = 'data';
// The document's own methods take these layer codes, while the specifiers built by layer() find a
// layer by its name, such as "normal".
constexpr uint32_t kNormalLayer = 'norm';
constexpr uint32_t kTextLayer = 'text';
// The cases rely on no shot having this ID; a document that used it would make them fail.
constexpr int32_t kMissingShotID = 999999;

eAEDesc text(const std::string& value)
{
	eAEDesc desc;
	desc.CreateString(value.c_str(), int32_t(value.size()));
	return desc;
}

eAEDesc number(int32_t value)
{
	eAEDesc desc;
	desc.SetInt32(value);
	return desc;
}

// The index counts from 1, and the empty descriptor as container ends the chain: the document is
// looked up in the application itself.
eAEDesc first_document()
{
	return eAEDesc::ObjectSpecifier('docu', 'indx', number(1), eAEDesc());
}

eAEDesc layer(const char* name)
{
	return eAEDesc::ObjectSpecifier(qoAEToken::kLayer, 'name', text(name), first_document());
}

// The form code is padded with two spaces, since a four-character code needs all four bytes.
eAEDesc shot(int32_t id)
{
	return eAEDesc::ObjectSpecifier(qoAEToken::kShot, 'ID  ', number(id), first_document());
}

// The property code travels as the four bytes of a 'type' descriptor. Containers nest, so
// property('pSht', layer("text")) names a property of a layer of the first document.
eAEDesc property(uint32_t code, const eAEDesc& container)
{
	eAEDesc key;
	key.CreateDesc('type', &code, 4);
	return eAEDesc::ObjectSpecifier('prop', 'prop', key, container);
}

struct Parameter {
	uint32_t key;
	eAEDesc value;
};

// Returns the dispatch's own result code; the reply record is dropped, so the cases judge failures
// by that code alone.
int32_t send(uint32_t suite, uint32_t event, const std::vector<Parameter>& parameters)
{
	eAEDesc record;
	record.CreateRecord();
	for (const Parameter& p : parameters)
		record.PutKeyDesc(p.key, p.value);
	eAEDesc reply;
	return eAEManager::Dispatch(suite, event, record, reply);
}

// A 'long' whose data is text: a value of the wrong type.
eAEDesc long_holding_text()
{
	eAEDesc desc;
	// Eight bytes of letters under a type whose value takes four, so neither size nor content fits
	// the label.
	desc.CreateDesc('long', "abcdefgh", 8);
	return desc;
}

}  // namespace

TEST(AppScriptingAnswers, FailuresAnswerWhatFailedAndChangeNothing)
{
	eTestFolder folder;
	FolderTree tree;
	const std::string still = folder / "still.png";
	fs::copy_file(fs::path(tree.Resources()) / "AppIcon128x128.png", still);
	const std::string existing = folder / "existing.png";
	// The temporary stream closes at the end of this statement, so the bytes are on disk before
	// any event is sent.
	std::ofstream(existing) << "keep";
	fs::create_directories(folder / "a_folder");
	TestApp app(tree);
	// Runs inside RunToLoop below. A failed ASSERT in here leaves only this lambda, not the whole
	// test.
	app.fScenario = [&](TestApp&) {
		qoDocumentSession* session = nullptr;
		ASSERT_EQ(app.SessionAt(0, &session), 0);
		qoDocument* document = session->Document();
		using namespace qoAESuite;
		const Parameter onDocument{ kKeyDirectObject, first_document() };
		const Parameter onNormal{ kKeyDirectObject, layer("normal") };
		// Taken before the setup adds its shot, so the final delete can be checked against it.
		const int32_t shotsBefore = document->LayerShotCount(kNormalLayer);
		ASSERT_EQ(send(kClass, kAddMedia, { onNormal, { kKeyPath, text(still) } }), 0);
		const int32_t shots = document->LayerShotCount(kNormalLayer);
		ASSERT_EQ(shots, shotsBefore + 1);
		int32_t added = 0;
		// Positions count from 0 and the new shot is taken to be the last: with 3 shots before,
		// shots is 4 and position 3 is read.
		ASSERT_EQ(document->LayerShotAt(&added, kNormalLayer, shots - 1), 0);
		const int32_t textBefore = document->LayerSelection(zVarID(kTextLayer), 0);

		// Built only after the setup, because one case puts the added shot's ID into its
		// parameters.
		const struct {
			const char* name;
			uint32_t suite;
			uint32_t event;
			std::vector<Parameter> parameters;
			int32_t answer;
		} cases[] = {
			{ "snapshot without its path", kClass, kSnapshot, { onDocument }, eAEManager::kErrParameterMissed },
			{ "snapshot to an existing file", kClass, kSnapshot, { onDocument, { kKeySnapshotPath, text(existing) } },
				eAEClass_RukProxy::kErrFileExists },
			{ "snapshot to a folder", kClass, kSnapshot,
				{ onDocument, { kKeySnapshotPath, text(folder / "a_folder") } }, eAEClass_RukProxy::kErrFileExists },
			{ "snapshot into a missing folder", kClass, kSnapshot,
				{ onDocument, { kKeySnapshotPath, text(folder / "none/s.png") } }, eAEDesc::kErrNoFile },
			{ "snapshot to a relative path", kClass, kSnapshot, { onDocument, { kKeySnapshotPath, text("s.png") } },
				eAEDesc::kErrNoFile },
			{ "snapshot into /proc", kClass, kSnapshot, { onDocument, { kKeySnapshotPath, text("/proc/s.png") } },
				eAEDesc::kErrNoFile },
			{ "snapshot path that is no text", kClass, kSnapshot,
				{ onDocument, { kKeySnapshotPath, first_document() } }, eAEDesc::kErrCoercion },
			{ "media without its path", kClass, kAddMedia, { onNormal }, eAEManager::kErrParameterMissed },
			{ "media from a missing file", kClass, kAddMedia, { onNormal, { kKeyPath, text(folder / "none.png") } },
				eAEDesc::kErrNoFile },
			{ "media path that is no text", kClass, kAddMedia, { onNormal, { kKeyPath, first_document() } },
				eAEDesc::kErrCoercion },
			{ "media path as a number, read as a relative path", kClass, kAddMedia,
				{ onNormal, { kKeyPath, number(3) } }, eAEDesc::kErrNoFile },
			{ "media onto a document", kClass, kAddMedia, { onDocument, { kKeyPath, text(still) } },
				eAEClass::kErrWrongClass },
			{ "delete a missing shot", kClass, kDeleteShot, { onNormal, { kKeyShot, shot(kMissingShotID) } },
				eAEClass::kErrNoSuchObject },
			{ "delete without a shot", kClass, kDeleteShot, { onNormal }, eAEManager::kErrParameterMissed },
			{ "record with no output set", kClass, kRecordStart, { onDocument }, moerr_no_output_of_type },
			{ "broadcast with no output set", kClass, kBroadcastStart, { onDocument }, moerr_no_output_of_type },
			{ "event without a direct object", kClass, kRecordStart, {}, eAEManager::kErrParameterMissed },
			{ "media without a direct object", kClass, kAddMedia, { { kKeyPath, text(still) } },
				eAEManager::kErrParameterMissed },
			{ "direct object that is text", kClass, kSnapshot,
				{ { kKeyDirectObject, text("document 1") }, { kKeySnapshotPath, text(folder / "t.png") } },
				eAEClass::kErrWrongClass },
			{ "missing shot exists?", kCoreSuite, kExists, { { kKeyDirectObject, shot(kMissingShotID) } },
				eAEClass::kErrNoSuchObject },
			{ "missing shot's id", kCoreSuite, kGetData,
				{ { kKeyDirectObject, property('ID  ', shot(kMissingShotID)) } }, eAEClass::kErrNoSuchObject },
			{ "text layer to the normal layer's shot", kCoreSuite, kSetData,
				{ { kKeyDirectObject, property('pSht', layer("text")) }, { kKeyData, shot(added) } },
				eAEClass::kErrNoSuchObject },
			{ "transition slot as a long holding text", kCoreSuite, kSetData,
				{ { kKeyDirectObject, property('wTPp', first_document()) }, { kKeyData, long_holding_text() } },
				eAEDesc::kErrCoercion },
		};
		// The cases share one document and run in table order. EXPECT lets the rest run after a
		// mismatch, and the name tells which case failed.
		for (const auto& c : cases)
			EXPECT_EQ(send(c.suite, c.event, c.parameters), c.answer) << c.name;
		// Checked once after the whole table, so a change here does not tell which case caused it.
		EXPECT_EQ(document->LayerShotCount(kNormalLayer), shots) << "no shot was added or deleted";
		EXPECT_EQ(document->LayerSelection(zVarID(kTextLayer), 0), textBefore);
		// Reads the file back whole: a refused snapshot must leave its bytes alone, not merely
		// answer the error.
		std::ifstream kept(existing);
		EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "keep");
		// Neither the missing media file nor the target of the snapshot with a text direct object
		// may have been created.
		EXPECT_FALSE(fs::exists(folder / "none.png"));
		EXPECT_FALSE(fs::exists(folder / "t.png"));

		// The same delete event now succeeds with a real shot, which shows that the earlier
		// refusals came from their parameters. The count returns to its value before the setup.
		EXPECT_EQ(send(kClass, kDeleteShot, { onNormal, { kKeyShot, shot(added) } }), 0);
		EXPECT_EQ(document->LayerShotCount(kNormalLayer), shotsBefore);
		// A scripted close never asks to save the shots added.
		EXPECT_EQ(send(kCoreSuite, kClose, { onDocument }), 0);
	};
	ASSERT_EQ(app.RunToLoop(), 0);
}
