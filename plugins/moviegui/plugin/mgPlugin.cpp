// The export settings plug-in's object and its three entry points. The
// movie plug-in loads this bundle from its own PlugIns folder and hands the
// object's export settings part to whoever asks its movies for them.
#include <memory>

#include "ePhoenix.h"
#include "eView.h"
#include "jigPlugin.h"
#include "mgCodecCatalogue.h"
#include "mgDestinationGlass.h"
#include "mgErrors.h"
#include "mgExportGlass.h"
#include "mgQTUtils.h"
#include "moMovie.h"
#include "moUtils.h"
#include "xCUnknown.h"
#include "zRecord.h"

namespace {

// Where an editor is while it lives. The host window deletes the editors
// it embeds; each clears its own slot as it goes, so the object, which
// keeps the slot of the editor it made last, finds it empty.
template <typename Editor>
struct EditorSlot {
	Editor* editor = nullptr;
};

template <typename Editor>
class Watched : public Editor {
public:
	template <typename... Arguments>
	explicit Watched(Arguments&&... arguments)
		: Editor(std::forward<Arguments>(arguments)...), fSlot(std::make_shared<EditorSlot<Editor>>())
	{
		fSlot->editor = this;
	}
	~Watched() override { fSlot->editor = nullptr; }

	const std::shared_ptr<EditorSlot<Editor>>& Slot() const { return fSlot; }

private:
	const std::shared_ptr<EditorSlot<Editor>> fSlot;
};

// A view tree from the first element of a GUI description of the bundle's
// Resources; null when the file is missing, does not parse or builds no
// whole tree.
eView* create_view(ePhoenix& phoenix, ePurse& purse, const char* file)
{
	std::unique_ptr<zRecord> description(mgQTUtils::LoadGUI(file));
	const zRecord* gui = description != nullptr ? description->Child(0) : nullptr;
	const zRecord* element = gui != nullptr ? gui->Child(0) : nullptr;
	if (element == nullptr)
		return nullptr;
	eView* view = nullptr;
	if (phoenix.NewGUIFromXMLRecord(purse, *element, &view) != 0) {
		delete view;
		return nullptr;
	}
	return view;
}

// The order of the bases makes the object's address its information
// interface, the handle the entry points pass around.
class SettingsPlugin final : public jigXIPluginInfo, public xCUnknown, public moXIExportGUI {
public:
	int32_t QueryInterface(const char* name, void** out) override { return Concrete_QueryInterface(name, out); }
	int32_t AddRef() override { return Concrete_AddRef(); }
	int32_t Release() override { return Concrete_Release(); }
	int32_t Concrete_QueryInterface(const char* name, void** out) override
	{
		if (CompareInterfaceName(name, kjigXIPluginInfo))
			return GetInterface(static_cast<jigXIPluginInfo*>(this), out);
		if (CompareInterfaceName(name, kmoXIExportGUI))
			return GetInterface(static_cast<moXIExportGUI*>(this), out);
		return xCUnknown::Concrete_QueryInterface(name, out);
	}

	int32_t Info(const char** name, const char** maker, const char** notice) override
	{
		if (name != nullptr)
			*name = "moviegui";
		if (maker != nullptr)
			*maker = "Vantrel";
		if (notice != nullptr)
			*notice = "Export settings of QuickTime movies and streams";
		return 0;
	}
	int32_t Version(const char** text, uint32_t* major, uint32_t* minor, uint32_t* patch) override
	{
		if (text != nullptr)
			*text = "1.0.0";
		if (major != nullptr)
			*major = 1;
		if (minor != nullptr)
			*minor = 0;
		if (patch != nullptr)
			*patch = 0;
		return 0;
	}

	void DestinationEncoderPresetChanged() override
	{
		if (mgDestinationGlass* editor = destination())
			editor->DestinationEncoderPresetChanged();
	}
	bool HasDestinationGUI() override { return true; }
	int32_t GetDestinationGUI(ePhoenix& phoenix, ePurse& purse, eView& container, moExportGUIHelperFunctions& helper,
		int32_t mode, const char*, eGlass** out) override
	{
		eView* view = create_view(phoenix, purse, "quicktime_gui_dest.xml");
		if (view == nullptr)
			return mgerr_no_gui;
		container.GUI_LockWrite();
		container.AddChildView(view);
		container.ForceReLayout(0, 0);
		container.GUI_UnlockWrite();
		auto* editor = new Watched<mgDestinationGlass>(purse, helper, mode);
		fDestination = editor->Slot();
		*out = editor;
		return 0;
	}
	// The host's modes: a broadcast adds a stream, a recording a file.
	int32_t GetDefaultDestinationSettings(zRecord& out, mo_output mode) override
	{
		mgDestinationGlass::GetDefaults(out, mode == kMoExportModeBroadcast ? kMoOutputNetworkStream
																		 : kMoOutputDiskFile);
		return 0;
	}
	int32_t GetDestinationSummary(const zRecord& settings, zString& out, const char* (*lookup)(const char*)) override
	{
		return moUtils::CreateEncoderSummary(settings, out, lookup);
	}
	int32_t GetDestinationSettings(zRecord& out) override
	{
		mgDestinationGlass* editor = destination();
		if (editor == nullptr)
			return mgerr_no_editor;
		editor->WriteSettingsTo(out);
		return 0;
	}
	int32_t ChangeDestinationSettings(const zRecord& settings) override
	{
		mgDestinationGlass* editor = destination();
		if (editor == nullptr)
			return mgerr_no_editor;
		editor->UpdateFormat(settings);
		return 0;
	}

	bool HasRukViewInterface() override { return true; }
	// A glass of another plug-in, or none, leaves no preset editor.
	void SetRukViewInterface(eView*, eGlass* glass) override
	{
		auto* editor = dynamic_cast<Watched<mgExportGlass>*>(glass);
		fPreset = editor != nullptr ? editor->Slot() : nullptr;
	}
	int32_t GetRukViewInterface(const zRecord& preset, int32_t flags, ePhoenix& phoenix, ePurse& purse,
		eView** outView, eGlass** outGlass) override
	{
		*outView = create_view(phoenix, purse, "quicktime_gui.xml");
		if (*outView == nullptr)
			return mgerr_no_gui;
		const int32_t output = (flags & kStreamFlag) != 0 ? mgExportGlass::kOutputStream : mgExportGlass::kOutputFile;
		const int32_t aspect = (flags & kWideFlag) != 0 ? mgExportGlass::kAspect16By9 : mgExportGlass::kAspect4By3;
		auto* editor = new Watched<mgExportGlass>(purse, preset, output, aspect, mgCodecCatalogue::Installed());
		fPreset = editor->Slot();
		*outGlass = editor;
		return 0;
	}
	int32_t GetRukViewSettings(zRecord& out) override
	{
		mgExportGlass* editor = preset();
		if (editor == nullptr)
			return mgerr_no_editor;
		editor->WriteSettingsTo(out);
		return 0;
	}
	int32_t ChangeRukViewSettings(const zRecord& settings) override
	{
		mgExportGlass* editor = preset();
		if (editor == nullptr)
			return mgerr_no_editor;
		editor->UpdateFormat(settings);
		return 0;
	}

private:
	static constexpr int32_t kStreamFlag = 4;
	static constexpr int32_t kWideFlag = 8;

	~SettingsPlugin() override = default;

	mgDestinationGlass* destination() const { return fDestination ? fDestination->editor : nullptr; }
	mgExportGlass* preset() const { return fPreset ? fPreset->editor : nullptr; }

	std::shared_ptr<EditorSlot<mgDestinationGlass>> fDestination;  // of the editor made last
	std::shared_ptr<EditorSlot<mgExportGlass>> fPreset;
};

xIUnknown* as_handle(void* object)
{
	return static_cast<xIUnknown*>(static_cast<jigXIPluginInfo*>(object));
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int32_t jigPlugin_Startup(void** object)
{
	*object = static_cast<jigXIPluginInfo*>(new SettingsPlugin);
	return 0;
}

extern "C" __attribute__((visibility("default"))) int32_t jigPlugin_QueryInterface(void* object,
	const char* name, void** out)
{
	return as_handle(object)->QueryInterface(name, out);
}

extern "C" __attribute__((visibility("default"))) int32_t jigPlugin_Shutdown(void* object)
{
	as_handle(object)->Release();
	return 0;
}
