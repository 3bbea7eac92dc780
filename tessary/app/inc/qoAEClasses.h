#pragma once
#include <cstdint>

#include "eAEClass.h"
#include "eAEManager.h"

class qoApp;
class qoCommandTarget;
class zString;
class qoDocumentSession;

// The application's scripting: the application, its documents (open
// sessions), their five layers and their shots, as scriptable classes of
// the GUI framework, with the events of the suite 'Kbrt'. Scripts reach
// them through the door's Send on the session bus. Tokens carry the
// session id and codes, never pointers, and every use looks the session
// up again: a token whose session has gone answers -1728. Whatever a
// script changes goes through the session's actions and the main window's
// commands, as the user's clicks do. Main thread.

// The suite's event class, its events and their parameters.
namespace qoAESuite {
constexpr uint32_t kClass = 'Kbrt';
constexpr uint32_t kBroadcastStart = 'BrN+';
constexpr uint32_t kBroadcastStop = 'BrN-';
constexpr uint32_t kRecordStart = 'BrD+';
constexpr uint32_t kRecordStop = 'BrD-';
constexpr uint32_t kTutorial = 'Tuto';
constexpr uint32_t kExternalReference = 'ERef';
constexpr uint32_t kSnapshot = 'SSnp';
constexpr uint32_t kRemoveMedia = 'Med-';
constexpr uint32_t kGoLive = 'Gogo';
constexpr uint32_t kAddMedia = 'ShM+';
constexpr uint32_t kDeleteShot = 'Sht-';
constexpr uint32_t kKeyDirectObject = '----';
constexpr uint32_t kKeyReference = 'HREF';
constexpr uint32_t kKeySnapshotPath = 'Toto';
constexpr uint32_t kKeyPath = 'Path';
constexpr uint32_t kKeyShot = 'Shot';
}  // namespace qoAESuite

// A token of one of the three classes: the session id, the object's code
// (none for a document: the layer code or the shot asset id) and a
// property code (0: the object itself).
struct qoAEToken {
	static constexpr uint32_t kDocument = 'wDoc';
	static constexpr uint32_t kDocumentProperty = 'wDPr';
	static constexpr uint32_t kLayer = 'wLay';
	static constexpr uint32_t kLayerProperty = 'wLPr';
	static constexpr uint32_t kShot = 'wSht';
	static constexpr uint32_t kShotProperty = 'wSPr';

	uint32_t type = 0;  // one of the six
	uint32_t session = 0;
	uint32_t object = 0;
	uint32_t property = 0;

	void Store(eAEDesc& out) const;
	// -1728 unless desc is a token of one of the types of the right size.
	static int32_t Read(const eAEDesc& desc, qoAEToken* out);
	bool IsDocument() const { return type == kDocument || type == kDocumentProperty; }
	bool IsLayer() const { return type == kLayer || type == kLayerProperty; }
	bool IsShot() const { return type == kShot || type == kShotProperty; }
};

// What the four classes share: the application, the command target, and
// the lookup of a token's session.
class qoAEClassBase : public eAEClass {
public:
	qoAEClassBase(qoApp& app, qoCommandTarget* target) : fApp(app), fTarget(target) {}

	bool HandlesClassID(uint32_t descriptorType) override;
	int32_t GetData(const eAEDesc& specifier, const eAEDesc& token, eAEDesc& result) override;
	int32_t SetData(eAEDesc& token, const eAEDesc& value) override;
	int32_t Save(eAEDesc& token, const eAEDesc& data) override;
	int32_t Close(eAEDesc& token, const eAEDesc& data) override;
	int32_t Exists(const eAEDesc& token, eAEDesc& result) override;

	// The live session of a token of the kinds the class handles; -1728.
	int32_t Resolve(const eAEDesc& token, qoAEToken* read, qoDocumentSession** session);
	// Runs the command for the session's main window, as its menus do.
	void RunWindowCommand(qoDocumentSession* session, const char* command);
	// The object specifiers scripts get back: the document's by session id,
	// a shot's inside it by asset id.
	static eAEDesc DocumentSpecifier(uint32_t sessionID);
	static eAEDesc ShotSpecifier(uint32_t sessionID, int32_t shotID);
	// The property accessor of a container token of a live session: the
	// key data read as a property code (and, with needsText, as text).
	int32_t PropertyOf(const eAEDesc& container, const eAEDesc& keyData, uint32_t propertyType, bool needsText,
		eAEDesc& token);
	// The event's direct object resolved to a token of a live session:
	// -1715 when missing, -1703 when it is no object specifier, -1728 when
	// it names nothing (or the resolver's own code).
	int32_t DirectObject(const eAEDesc& event, qoAEToken* read, qoDocumentSession** session);
	// The event's parameter under key as text: -1715 when missing, -1700
	// when it is not text.
	static int32_t TextParameter(const eAEDesc& event, uint32_t key, zString* text);
	// A value that could not be read as its type answers -1700, also a
	// descriptor whose data does not fit its type (a 'long' holding text).
	static int32_t ValueError(int32_t err) { return err == eAEDesc::kErrWrongSize ? eAEDesc::kErrCoercion : err; }

	qoApp& App() { return fApp; }
	qoCommandTarget* Target() { return fTarget; }

protected:
	virtual bool handles(const qoAEToken& token) const = 0;
	virtual int32_t get(qoDocumentSession&, const qoAEToken&, const eAEDesc& specifier, eAEDesc& result) = 0;
	virtual int32_t set(qoDocumentSession&, const qoAEToken&, const eAEDesc& value) = 0;
	virtual int32_t save(qoDocumentSession&, const qoAEToken&) { return 0; }
	virtual int32_t close(qoDocumentSession&, const qoAEToken&) { return 0; }

private:
	qoApp& fApp;
	qoCommandTarget* fTarget;  // may be null
};

// The application: it counts windows and documents. A document looked for
// by a name no document has resolves to nothing (the null token), and so
// does any property of it: getting that answers no value and no error.
class qoAEApplicationClass : public eAEClass {
public:
	explicit qoAEApplicationClass(qoApp& app);
	bool HandlesClassID(uint32_t descriptorType) override { return descriptorType == eAEDesc::kNull; }
	int32_t GetData(const eAEDesc&, const eAEDesc&, eAEDesc&) override { return 0; }
	int32_t SetData(eAEDesc&, const eAEDesc&) override { return kErrNoSuchObject; }
	int32_t Save(eAEDesc&, const eAEDesc&) override { return kErrNoSuchObject; }
	int32_t Close(eAEDesc&, const eAEDesc&) override { return kErrNoSuchObject; }
	int32_t Count(eAEDesc& container, uint32_t elementClass, int32_t* count) override;
	int32_t Exists(const eAEDesc&, eAEDesc&) override { return kErrNoSuchObject; }

private:
	static int32_t property_of_nothing(uint32_t desiredClass, const eAEDesc& container, uint32_t containerClass,
		uint32_t form, const eAEDesc& keyData, eAEDesc& token, void* refcon);

	qoApp& fApp;
	eAEAccessor fProperty;
};

class qoAEDocumentClass : public qoAEClassBase {
public:
	qoAEDocumentClass(qoApp& app, qoCommandTarget* target);
	int32_t Count(eAEDesc& container, uint32_t elementClass, int32_t* count) override;

protected:
	bool handles(const qoAEToken& token) const override { return token.IsDocument(); }
	int32_t get(qoDocumentSession&, const qoAEToken&, const eAEDesc& specifier, eAEDesc& result) override;
	int32_t set(qoDocumentSession&, const qoAEToken&, const eAEDesc& value) override;
	int32_t save(qoDocumentSession&, const qoAEToken&) override;
	int32_t close(qoDocumentSession&, const qoAEToken&) override;

private:
	static int32_t documents(uint32_t desiredClass, const eAEDesc& container, uint32_t containerClass,
		uint32_t form, const eAEDesc& keyData, eAEDesc& token, void* refcon);
	template <uint32_t Event>
	static int32_t on_event(const eAEDesc& event, eAEDesc& reply, void* refcon);
	int32_t handle_event(uint32_t eventID, const eAEDesc& event);
	int32_t toggle_outputs(qoDocumentSession* session, int32_t job, bool start, const char* toggle);

	eAEAccessor fAccessors[4];
	eAEEventHandler fHandlers[8];
};

class qoAELayerClass : public qoAEClassBase {
public:
	qoAELayerClass(qoApp& app, qoCommandTarget* target);
	int32_t Count(eAEDesc& container, uint32_t elementClass, int32_t* count) override;

protected:
	bool handles(const qoAEToken& token) const override { return token.IsLayer(); }
	int32_t get(qoDocumentSession&, const qoAEToken&, const eAEDesc& specifier, eAEDesc& result) override;
	int32_t set(qoDocumentSession&, const qoAEToken&, const eAEDesc& value) override;

private:
	static int32_t layers(uint32_t desiredClass, const eAEDesc& container, uint32_t containerClass, uint32_t form,
		const eAEDesc& keyData, eAEDesc& token, void* refcon);
	template <uint32_t Event>
	static int32_t on_event(const eAEDesc& event, eAEDesc& reply, void* refcon);
	int32_t handle_event(uint32_t eventID, const eAEDesc& event);
	int32_t select_shot(qoDocumentSession& session, const qoAEToken& layer, const eAEDesc& value);

	eAEAccessor fAccessors[2];
	eAEEventHandler fHandlers[3];
};

class qoAEShotClass : public qoAEClassBase {
public:
	qoAEShotClass(qoApp& app, qoCommandTarget* target);
	int32_t Count(eAEDesc&, uint32_t, int32_t*) override { return kErrNoSuchObject; }

protected:
	bool handles(const qoAEToken& token) const override { return token.IsShot(); }
	int32_t get(qoDocumentSession&, const qoAEToken&, const eAEDesc& specifier, eAEDesc& result) override;
	int32_t set(qoDocumentSession&, const qoAEToken&, const eAEDesc& value) override;

private:
	static int32_t shots(uint32_t desiredClass, const eAEDesc& container, uint32_t containerClass, uint32_t form,
		const eAEDesc& keyData, eAEDesc& token, void* refcon);

	eAEAccessor fAccessors[3];
};

// Adds the four classes to the class manager, in the order application,
// document, layer, shot; they live until the manager goes. Nothing
// without a manager.
void install_scripting_classes(qoApp& app);
