/*
 * Lets scripts find, read and change the layers of a document and the shots in them. A layer
 * travels in its token as a four-character code, a shot as its asset id, both next to the session
 * id. The layers and shots accessors build these tokens, and the base class turns them back into a
 * session before get, set or Count runs. Shot ids that come in from a script are checked by
 * is_shot before they are selected or deleted, because an id can outlive its shot. Media and shots
 * are added and deleted through events, which resolve their own objects.
 */
#include <sys/stat.h>

#include <cstring>

#include "bAssetManager.h"
#include "bKeys.h"
#include "qoAEClasses.h"
#include "qoActions.h"
#include "qoApp.h"
#include "qoDocument.h"
#include "qoDocumentSession.h"
#include "zRecord.h"

// Layers of a document and shots of a layer or of a document: their
// accessors, properties and the suite's events on layers.

namespace {

constexpr uint32_t kLayerClassDocument = 'docu';
constexpr uint32_t kLayerClassProperty = 'prop';
constexpr uint32_t kClassObject = 'cobj';
constexpr uint32_t kClassItem = 'citm';
constexpr uint32_t kLayerFormIndex = 'indx';
constexpr uint32_t kLayerFormName = 'name';
constexpr uint32_t kLayerFormID = 'ID  ';

constexpr uint32_t kLayerPropertyName = 'pnam';
constexpr uint32_t kLayerPropertyID = 'ID  ';
constexpr uint32_t kPropertyVisible = 'pVis';
constexpr uint32_t kPropertyShot = 'pSht';

struct LayerAlias {
	const char* name;
	uint32_t code;
};
// Other names scripts may use for two layers.
constexpr LayerAlias kLayerAliases[] = { { "foreground", 'over' }, { "background", 'undr' } };

int32_t layer_by_name(const char* name, uint32_t* code)
{
	// Aliases are tried before the document's own layer names, so "foreground" gives 'over'
	// without asking qoDocument. The comparison is exact, including case.
	for (const LayerAlias& alias : kLayerAliases)
		if (std::strcmp(name, alias.name) == 0) {
			*code = alias.code;
			return 0;
		}
	return qoDocument::LayerCodeFromName(code, name);
}

bool is_document_container(uint32_t type)
{
	return type == qoAEToken::kDocument || type == kLayerClassDocument;
}

int32_t property_of(uint32_t propertyType, bool needsText, const eAEDesc& container, const eAEDesc& keyData,
	eAEDesc& token, void* refcon)
{
	return static_cast<qoAEClassBase*>(refcon)->PropertyOf(container, keyData, propertyType, needsText, token);
}

int32_t layer_property(uint32_t, const eAEDesc& container, uint32_t, uint32_t, const eAEDesc& keyData, eAEDesc& token,
	void* refcon)
{
	// The true makes PropertyOf also require key data that converts to text; shot properties do
	// without that test.
	return property_of(qoAEToken::kLayerProperty, true, container, keyData, token, refcon);
}

int32_t shot_property(uint32_t, const eAEDesc& container, uint32_t, uint32_t, const eAEDesc& keyData, eAEDesc& token,
	void* refcon)
{
	return property_of(qoAEToken::kShotProperty, false, container, keyData, token, refcon);
}

// Whether id names a shot of the document and, with a layer code, one
// made for that layer.
bool is_shot(qoDocument* document, int32_t id, uint32_t layer)
{
	zRecord asset;
	// Shots share the asset manager with other media, so finding the id is not enough: the asset's
	// media type must be that of a shot. An asset without a type reads as 0.
	if (id == 0 || document->AssetManager()->GetAsset(id, &asset) != 0
		|| asset.AsInt32(kKeyMediaType, 0) != kMediaShot)
		return false;
	if (layer == 0)
		return true;
	// Membership is found by walking the layer's list. With shots 12, 15 and 19 in the layer, id
	// 15 matches at i = 1, while id 20 passes all three and gives false. An entry that cannot be
	// read is skipped.
	const int32_t count = document->LayerShotCount(layer);
	for (int32_t i = 0; i < count; ++i) {
		int32_t at = 0;
		if (document->LayerShotAt(&at, layer, i) == 0 && at == id)
			return true;
	}
	return false;
}

// The session of a container token; -1728 when it has gone.
int32_t container_session(qoApp& app, const eAEDesc& container, qoAEToken* read, qoDocumentSession** session)
{
	if (qoAEToken::Read(container, read) != 0 || app.SessionById(read->session, session) != 0)
		return eAEClass::kErrNoSuchObject;
	return 0;
}

}  // namespace

qoAELayerClass::qoAELayerClass(qoApp& app, qoCommandTarget* target) : qoAEClassBase(app, target)
{
	// Layers are reached through a document token and layer properties through a layer token, so
	// the container is resolved before either accessor runs.
	fAccessors[0].Install(qoAEToken::kLayer, qoAEToken::kDocument, &layers, this);
	fAccessors[1].Install(kLayerClassProperty, qoAEToken::kLayer, &layer_property, this);
	fHandlers[0].Install(qoAESuite::kClass, qoAESuite::kGoLive, &on_event<qoAESuite::kGoLive>, this);
	fHandlers[1].Install(qoAESuite::kClass, qoAESuite::kAddMedia, &on_event<qoAESuite::kAddMedia>, this);
	fHandlers[2].Install(qoAESuite::kClass, qoAESuite::kDeleteShot, &on_event<qoAESuite::kDeleteShot>, this);
}

int32_t qoAELayerClass::layers(uint32_t desiredClass, const eAEDesc& container, uint32_t containerClass,
	uint32_t form, const eAEDesc& keyData, eAEDesc& token, void* refcon)
{
	auto* self = static_cast<qoAELayerClass*>(refcon);
	// The general object and item classes are taken to mean a layer as well.
	if ((desiredClass != qoAEToken::kLayer && desiredClass != kClassObject && desiredClass != kClassItem)
		|| !is_document_container(containerClass))
		return kErrWrongClass;
	qoAEToken read;
	qoDocumentSession* session = nullptr;
	if (int32_t err = container_session(self->App(), container, &read, &session); err != 0)
		return err;
	uint32_t code = 0;
	if (form == kLayerFormIndex) {
		int32_t index = 0;
		// Positions are measured against the fixed number of layers, whatever the document
		// contains.
		if (int32_t err = PositionFromSelectionData(keyData, qoDocument::kLayerCodeCount, index, nullptr); err != 0)
			return err;
		if (qoDocument::LayerCodeAt(&code, index) != 0)
			return kErrNoSuchObject;
	} else if (form == kLayerFormName) {
		zString name;
		if (int32_t err = keyData.GetString(&name); err != 0)
			return err;
		if (layer_by_name(name.String(), &code) != 0)
			return kErrNoSuchObject;
	} else {
		// Layers are found by position or by name; the id form is refused here.
		return kErrKeyForm;
	}
	// The object field carries the layer's code: "foreground" in session 3 is stored as { 3,
	// 'over', 0 }.
	qoAEToken{ qoAEToken::kLayer, read.session, code, 0 }.Store(token);
	return 0;
}

int32_t qoAELayerClass::get(qoDocumentSession& session, const qoAEToken& token, const eAEDesc& specifier,
	eAEDesc& result)
{
	qoDocument* document = session.Document();
	switch (token.property) {
	case 0:
		// The script gets its own specifier back. One built by id, as for documents and shots,
		// could not be resolved again, because layers takes no id form.
		return result.Copy(specifier);
	case kLayerPropertyName: {
		zString name;
		if (qoDocument::LayerName(token.object, name) != 0)
			return kErrNoSuchObject;
		result.CreateString(name);
		return 0;
	}
	case kLayerPropertyID:
		result.SetInt32(int32_t(token.object));
		return 0;
	case kPropertyVisible:
		// Visibility is that of the preview, and set writes it to the same place; the live output
		// is not asked.
		result.SetBoolean(session.Actions()->IsLayerVisible(token.object, qoActions::kPlacePreview));
		return 0;
	case kPropertyShot: {
		int32_t first = 0;
		// The layer's first shot serves as the fallback for a layer with no stored selection. In a
		// layer without shots it stays 0, and the script is told there is no such object.
		document->LayerShotAt(&first, token.object, 0);
		const int32_t selected = document->LayerSelection(zVarID(token.object), first);
		if (selected == 0)
			return kErrNoSuchObject;
		result = ShotSpecifier(session.SessionId(), selected);
		return 0;
	}
	default:
		return kErrNoSuchObject;
	}
}

int32_t qoAELayerClass::select_shot(qoDocumentSession& session, const qoAEToken& layer, const eAEDesc& value)
{
	// The value is itself a reference to a shot, so it has to be resolved to a token before its id
	// can be read.
	eAEDesc resolved;
	if (int32_t err = eAEManager::AEResolve(value, resolved); err != 0)
		return err;
	qoAEToken shot;
	if (int32_t err = qoAEToken::Read(resolved, &shot); err != 0)
		return err;
	qoDocument* document = session.Document();
	// A shot of another document or of another layer changes nothing: a
	// stale id would otherwise be taken live as an empty program.
	if (!shot.IsShot() || shot.session != layer.session || !is_shot(document, int32_t(shot.object), layer.object))
		return kErrNoSuchObject;
	// Neither RestorePreviewSlots nor Switch is handed the shot, so both selections have to be
	// stored before these calls for the new shot to show.
	document->SetSelectedShot(int32_t(shot.object));
	document->SetLayerSelection(zVarID(layer.object), int32_t(shot.object));
	session.Actions()->RestorePreviewSlots();
	// With auto-live on, the layer is switched at once; otherwise the choice stays in the preview
	// until a go-live event or the user sends it.
	if (document->IsAutoLive())
		session.Actions()->Switch(layer.object, false, 0, qoActions::kModeAsync, -1);
	return 0;
}

int32_t qoAELayerClass::set(qoDocumentSession& session, const qoAEToken& token, const eAEDesc& value)
{
	switch (token.property) {
	// Setting a layer's name is accepted and changes nothing.
	case kLayerPropertyName:
		return 0;
	case kPropertyVisible: {
		bool visible = false;
		if (int32_t err = value.GetBoolean(&visible); err != 0)
			return err;
		session.Actions()->SetLayerVisible(token.object, visible, qoActions::kPlacePreview);
		return 0;
	}
	case kPropertyShot:
		return select_shot(session, token, value);
	default:
		return kErrNoSuchObject;
	}
}

int32_t qoAELayerClass::Count(eAEDesc& container, uint32_t elementClass, int32_t* count)
{
	*count = 0;
	qoAEToken read;
	qoDocumentSession* session = nullptr;
	if (int32_t err = Resolve(container, &read, &session); err != 0)
		return err;
	// Shots are the only elements a layer has; asking for another class fails with the count at 0.
	if (elementClass != qoAEToken::kShot)
		return kErrNoSuchObject;
	*count = session->Document()->LayerShotCount(read.object);
	return 0;
}

template <uint32_t Event>
int32_t qoAELayerClass::on_event(const eAEDesc& event, eAEDesc&, void* refcon)
{
	return static_cast<qoAELayerClass*>(refcon)->handle_event(Event, event);
}

int32_t qoAELayerClass::handle_event(uint32_t eventID, const eAEDesc& event)
{
	qoAEToken read;
	qoDocumentSession* session = nullptr;
	if (int32_t err = DirectObject(event, &read, &session); err != 0)
		return err;
	qoActions* actions = session->Actions();
	const bool isLayer = read.type == qoAEToken::kLayer;
	const bool isDocument = read.type == qoAEToken::kDocument;
	switch (eventID) {
	// A document switches 'norm' with the second argument true, a layer its own code with false.
	// Any other direct object, such as a shot, switches nothing and is still answered with 0.
	case qoAESuite::kGoLive:
		if (isDocument)
			actions->Switch('norm', true, 0, qoActions::kModeAsync, -1);
		else if (isLayer)
			actions->Switch(read.object, false, 0, qoActions::kModeAsync, -1);
		return 0;
	case qoAESuite::kAddMedia: {
		zString text;
		if (int32_t err = TextParameter(event, qoAESuite::kKeyPath, &text); err != 0)
			return err;
		if (!isLayer)
			return kErrWrongClass;
		struct stat info {};
		// The path must be absolute, as a relative one would depend on the application's working
		// directory, and must lead to a regular file. stat follows links, so a link to a file
		// passes, while a folder is refused.
		if (text.String()[0] != '/' || stat(text.String(), &info) != 0 || !S_ISREG(info.st_mode))
			return eAEDesc::kErrNoFile;
		// The switch comes after the checks, so a bad path leaves the layer as it was.
		actions->Switch(read.object, true, 0, qoActions::kModeAsync, -1);
		int32_t added = 0;
		return session->Document()->AddMediaToLayer(read.object, text.String(), &added);
	}
	case qoAESuite::kDeleteShot: {
		eAEDesc specifier;
		if (eAEManager::GetParamDesc(event, qoAESuite::kKeyShot, specifier) != 0)
			return eAEManager::kErrParameterMissed;
		if (!isLayer && !isDocument)
			return kErrWrongClass;
		eAEDesc resolved;
		if (int32_t err = eAEManager::AEResolve(specifier, resolved); err != 0)
			return err;
		qoAEToken shot;
		// Asset ids belong to one document, so the sessions are compared first: id 15 may be a
		// different shot in another document. With a layer as the direct object the shot must be
		// one of that layer's; with a document the 0 lets any of its shots through.
		if (qoAEToken::Read(resolved, &shot) != 0 || !shot.IsShot() || shot.session != read.session
			|| !is_shot(session->Document(), int32_t(shot.object), isLayer ? read.object : 0))
			return kErrNoSuchObject;
		return session->Document()->DeleteShotAsset(int32_t(shot.object));
	}
	default:
		return 0;
	}
}

qoAEShotClass::qoAEShotClass(qoApp& app, qoCommandTarget* target) : qoAEClassBase(app, target)
{
	// The same accessor serves shots of a layer and of a whole document; the container's type
	// tells it which list to use.
	fAccessors[0].Install(qoAEToken::kShot, qoAEToken::kLayer, &shots, this);
	fAccessors[1].Install(qoAEToken::kShot, qoAEToken::kDocument, &shots, this);
	fAccessors[2].Install(kLayerClassProperty, qoAEToken::kShot, &shot_property, this);
}

int32_t qoAEShotClass::shots(uint32_t desiredClass, const eAEDesc& container, uint32_t containerClass,
	uint32_t form, const eAEDesc& keyData, eAEDesc& token, void* refcon)
{
	auto* self = static_cast<qoAEShotClass*>(refcon);
	const bool inLayer = containerClass == qoAEToken::kLayer;
	if (desiredClass != qoAEToken::kShot || (!inLayer && !is_document_container(containerClass)))
		return kErrWrongClass;
	qoAEToken read;
	qoDocumentSession* session = nullptr;
	if (int32_t err = container_session(self->App(), container, &read, &session); err != 0)
		return err;
	qoDocument* document = session->Document();
	int32_t shot = 0;
	if (form == kLayerFormIndex) {
		// A position counts within the container. If the document holds shots 10, 12 and 15 and
		// the layer 12 and 15, the second shot is 12 for the document and 15 for the layer.
		const int32_t count = inLayer ? document->LayerShotCount(read.object) : document->ShotCount();
		int32_t index = 0;
		if (int32_t err = PositionFromSelectionData(keyData, count, index, nullptr); err != 0)
			return err;
		if ((inLayer ? document->LayerShotAt(&shot, read.object, index) : document->ShotAt(&shot, index)) != 0)
			return kErrNoSuchObject;
	} else if (form == kLayerFormName) {
		zString name;
		if (int32_t err = keyData.GetString(&name); err != 0)
			return err;
		const int32_t found = inLayer ? document->FindLayerShotByName(&shot, read.object, name.String(), 0)
									  : document->FindShotByName(&shot, name.String(), 0);
		if (found != 0)
			return kErrNoSuchObject;
	} else if (form == kLayerFormID) {
		if (int32_t err = keyData.GetInt32(&shot); err != 0)
			return ValueError(err);
		// A position or a name is looked up in the container's own shots, but an id can be any
		// number, so it has to be checked against them here.
		if (!is_shot(document, shot, inLayer ? read.object : 0))
			return kErrNoSuchObject;
	} else {
		return kErrKeyForm;
	}
	// The layer is not kept: a shot reached through a layer gets the same token as one reached
	// through its document, and its later properties go by the asset id alone.
	qoAEToken{ qoAEToken::kShot, read.session, uint32_t(shot), 0 }.Store(token);
	return 0;
}

int32_t qoAEShotClass::get(qoDocumentSession& session, const qoAEToken& token, const eAEDesc&, eAEDesc& result)
{
	zRecord asset;
	// A token can outlive its shot, so the asset is looked up anew. The specifier and the name
	// need it to exist, while the id is answered from the token itself.
	const bool exists = token.object != 0
		&& session.Document()->AssetManager()->GetAsset(int32_t(token.object), &asset) == 0;
	switch (token.property) {
	case 0:
		if (!exists)
			return kErrNoSuchObject;
		result = ShotSpecifier(session.SessionId(), int32_t(token.object));
		return 0;
	case kLayerPropertyName:
		if (!exists)
			return kErrNoSuchObject;
		// A shot whose record has no name gives an empty string, not an error.
		result.CreateString(asset.AsCString(kKeyName, ""), -1);
		return 0;
	case kLayerPropertyID:
		result.SetInt32(int32_t(token.object));
		return 0;
	default:
		return kErrNoSuchObject;
	}
}

int32_t qoAEShotClass::set(qoDocumentSession& session, const qoAEToken& token, const eAEDesc& value)
{
	// The name is the only property of a shot that can be set; its id is fixed.
	if (token.property != kLayerPropertyName)
		return kErrNoSuchObject;
	zString name;
	if (int32_t err = value.GetString(&name); err != 0)
		return err;
	// Any failure to rename, as when the shot has been deleted meanwhile, is reported as
	// kErrNoSuchObject.
	return session.Document()->AssetManager()->SetAssetName(int32_t(token.object), name.String()) == 0
		? 0
		: kErrNoSuchObject;
}
