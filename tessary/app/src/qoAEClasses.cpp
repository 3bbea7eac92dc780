/*
 * Gives the scripting classes their common ground: tokens that carry a document, layer, shot or
 * property as plain numbers, and the base calls that turn such a token back into an open session.
 * GetData, SetData, Save and Close each decode the token, find its session by id and then hand
 * over to the subclass's get, set, save or close. A token holds a session id and no pointer, so
 * one that outlives its document is answered with kErrNoSuchObject. install_scripting_classes
 * hands the application, document, layer and shot classes to the class manager.
 */
#include "qoAEClasses.h"

#include <cstring>

#include "eWindowManager.h"
#include "qoApp.h"
#include "qoDocumentSession.h"

namespace {

constexpr uint32_t kClassWindow = 'cwin';
constexpr uint32_t kClassDocument = 'docu';
constexpr uint32_t kFormID = 'ID  ';
constexpr uint32_t kClassProperty = 'prop';

bool is_document_type(uint32_t type)
{
	return type == qoAEToken::kDocument || type == qoAEToken::kDocumentProperty;
}

}  // namespace

void qoAEToken::Store(eAEDesc& out) const
{
	uint32_t fields[3] = { session, object, property };
	if (is_document_type(type)) {
		// A document token has no object field, so the property moves into the second slot and 8
		// of the 12 bytes are stored: session 3 with 'pnam' becomes { 3, 'pnam' }. Read undoes
		// this by the same type test.
		fields[1] = property;
		out.CreateDesc(type, fields, 8);
		return;
	}
	out.CreateDesc(type, fields, sizeof fields);
}

int32_t qoAEToken::Read(const eAEDesc& desc, qoAEToken* out)
{
	const uint32_t type = desc.DescriptorType();
	const size_t size = desc.Data().size();
	const bool document = is_document_type(type);
	const bool other = type == kLayer || type == kLayerProperty || type == kShot || type == kShotProperty;
	// The size must fit the type exactly, which also keeps the copy below within the three fields.
	if ((!document && !other) || size != (document ? 8u : 12u))
		return eAEClass::kErrNoSuchObject;
	uint32_t fields[3] = {};
	std::memcpy(fields, desc.Data().data(), size);
	out->type = type;
	out->session = fields[0];
	out->object = document ? 0 : fields[1];
	out->property = document ? fields[1] : fields[2];
	return 0;
}

bool qoAEClassBase::HandlesClassID(uint32_t descriptorType)
{
	// The probe is given a type and nothing else, so handles has to decide from the type for this
	// to work.
	qoAEToken probe;
	probe.type = descriptorType;
	return handles(probe);
}

int32_t qoAEClassBase::Resolve(const eAEDesc& token, qoAEToken* read, qoDocumentSession** session)
{
	*session = nullptr;
	if (qoAEToken::Read(token, read) != 0 || !handles(*read) || fApp.SessionById(read->session, session) != 0)
		return kErrNoSuchObject;
	return 0;
}

int32_t qoAEClassBase::GetData(const eAEDesc& specifier, const eAEDesc& token, eAEDesc& result)
{
	qoAEToken read;
	qoDocumentSession* session = nullptr;
	if (int32_t err = Resolve(token, &read, &session); err != 0)
		return err;
	return get(*session, read, specifier, result);
}

int32_t qoAEClassBase::SetData(eAEDesc& token, const eAEDesc& value)
{
	qoAEToken read;
	qoDocumentSession* session = nullptr;
	if (int32_t err = Resolve(token, &read, &session); err != 0)
		return err;
	return ValueError(set(*session, read, value));
}

int32_t qoAEClassBase::Save(eAEDesc& token, const eAEDesc&)
{
	qoAEToken read;
	qoDocumentSession* session = nullptr;
	if (int32_t err = Resolve(token, &read, &session); err != 0)
		return err;
	return save(*session, read);
}

int32_t qoAEClassBase::Close(eAEDesc& token, const eAEDesc&)
{
	qoAEToken read;
	qoDocumentSession* session = nullptr;
	if (int32_t err = Resolve(token, &read, &session); err != 0)
		return err;
	return close(*session, read);
}

int32_t qoAEClassBase::Exists(const eAEDesc& token, eAEDesc& result)
{
	qoAEToken read;
	qoDocumentSession* session = nullptr;
	// A token that no longer resolves is the answer false, not an error.
	result.SetBoolean(Resolve(token, &read, &session) == 0);
	return 0;
}

void qoAEClassBase::RunWindowCommand(qoDocumentSession* session, const char* command)
{
	// Without a window manager or a main window the command is dropped, and the caller is not
	// told.
	if (fApp.WindowManager() != nullptr && session->MainWindowID() != 0)
		fApp.WindowManager()->Cmd_Execute(session->MainWindowID(), command);
}

eAEDesc qoAEClassBase::DocumentSpecifier(uint32_t sessionID)
{
	eAEDesc key;
	key.SetInt32(int32_t(sessionID));
	return eAEDesc::ObjectSpecifier(kClassDocument, kFormID, key, eAEDesc());
}

eAEDesc qoAEClassBase::ShotSpecifier(uint32_t sessionID, int32_t shotID)
{
	eAEDesc key;
	key.SetInt32(shotID);
	return eAEDesc::ObjectSpecifier(qoAEToken::kShot, kFormID, key, DocumentSpecifier(sessionID));
}

int32_t qoAEClassBase::PropertyOf(const eAEDesc& container, const eAEDesc& keyData, uint32_t propertyType,
	bool needsText, eAEDesc& token)
{
	qoAEToken read;
	qoDocumentSession* session = nullptr;
	// Any known token type may be the container here; handles is not asked.
	if (qoAEToken::Read(container, &read) != 0 || fApp.SessionById(read.session, &session) != 0)
		return kErrNoSuchObject;
	uint32_t code = 0;
	if (int32_t err = keyData.GetProperty(&code); err != 0)
		return err;
	// The text is thrown away: this only tests that the key data converts to a string.
	if (needsText) {
		zString text;
		if (int32_t err = keyData.GetString(&text); err != 0)
			return err;
	}
	// The container's session and object stay in place: a layer token { 3, 'over', 0 } asked for
	// 'pVis' becomes { 3, 'over', 'pVis' }.
	read.type = propertyType;
	read.property = code;
	read.Store(token);
	return 0;
}

int32_t qoAEClassBase::DirectObject(const eAEDesc& event, qoAEToken* read, qoDocumentSession** session)
{
	*session = nullptr;
	eAEDesc object;
	if (eAEManager::GetParamDesc(event, qoAESuite::kKeyDirectObject, object) != 0)
		return eAEManager::kErrParameterMissed;
	if (object.DescriptorType() != eAEDesc::kObjectSpecifier)
		return kErrWrongClass;
	eAEDesc token;
	if (int32_t err = eAEManager::AEResolve(object, token); err != 0)
		return err;
	// AEResolve can succeed without one of these tokens: the lookup of an unknown document name
	// answers 0 and stores none. Read refuses such a result.
	if (qoAEToken::Read(token, read) != 0 || fApp.SessionById(read->session, session) != 0)
		return kErrNoSuchObject;
	return 0;
}

int32_t qoAEClassBase::TextParameter(const eAEDesc& event, uint32_t key, zString* text)
{
	eAEDesc value;
	if (eAEManager::GetParamDesc(event, key, value) != 0)
		return eAEManager::kErrParameterMissed;
	return value.GetString(text) == 0 ? 0 : eAEDesc::kErrCoercion;
}

qoAEApplicationClass::qoAEApplicationClass(qoApp& app) : fApp(app)
{
	fProperty.Install(kClassProperty, eAEDesc::kNull, &property_of_nothing, this);
}

int32_t qoAEApplicationClass::property_of_nothing(uint32_t, const eAEDesc&, uint32_t, uint32_t, const eAEDesc&,
	eAEDesc& token, void*)
{
	// A property of the application resolves successfully, to an emptied token.
	token.Dispose();
	return 0;
}

int32_t qoAEApplicationClass::Count(eAEDesc&, uint32_t elementClass, int32_t* count)
{
	*count = 0;
	if (elementClass == kClassWindow) {
		// Having no window manager is an error, while having no open document is simply a count of
		// 0.
		if (fApp.WindowManager() == nullptr || fApp.WindowManager()->Hiero_WindowCount(*count) != 0)
			return kErrNoSuchObject;
		return 0;
	}
	if (elementClass == kClassDocument || elementClass == qoAEToken::kDocument) {
		*count = int32_t(fApp.SessionCount());
		return 0;
	}
	return kErrNoSuchObject;
}

void install_scripting_classes(qoApp& app)
{
	eAEClassManager* manager = eAEClassManager::Default(false);
	if (manager == nullptr)
		return;
	manager->AddClass(new qoAEApplicationClass(app));
	manager->AddClass(new qoAEDocumentClass(app, nullptr));
	manager->AddClass(new qoAELayerClass(app, nullptr));
	manager->AddClass(new qoAEShotClass(app, nullptr));
}
