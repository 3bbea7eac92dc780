#pragma once
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "clFontManager.h"
#include "ePhoenix.h"
#include "ePurse.h"
#include "eQtTestKit.h"
#include "eView.h"

// A kind whose views log every write of their attributes (after the
// change, with the value then), so tests see what a user action wrote.
template <class Kind>
class ewRecorded : public Kind {
public:
	using Kind::Kind;
	struct Write {
		zVarID id;
		std::string value;
	};
	std::vector<Write> writes;
	int32_t Count(zVarID id) const
	{
		int32_t count = 0;
		for (const Write& w : writes)
			count += w.id == id ? 1 : 0;
		return count;
	}

protected:
	void variable_changing(zVarID id, bool before, bool changed) override
	{
		Kind::variable_changing(id, before, changed);
		if (!before && fLogging)
			writes.push_back({id, this->AsCString(id, "")});
	}

public:
	bool fLogging = true;  // off when other threads write
};

// A window of the plug-in's kinds, built from a description, on the
// offscreen application; every kind is registered recorded.
class ewWindow : public ::testing::Test {
public:
	template <typename Widget>
	Widget* WidgetOf(const char* name)
	{
		auto* view = dynamic_cast<eCommon_qt*>(fRoot->ChildByName(name, true));
		return view != nullptr ? qobject_cast<Widget*>(view->Control().GetMacControl()) : nullptr;
	}

protected:
	ewWindow();
	~ewWindow() override;

	void Build(const char* xml);
	template <typename T>
	T* Find(const char* name)
	{
		return dynamic_cast<T*>(fRoot->ChildByName(name, true));
	}
	clFontManager fFonts;
	ePurse fPurse;
	ePhoenix fPhoenix;
	eTestWindow fWindow;
	std::unique_ptr<eRootView> fRoot;
};
