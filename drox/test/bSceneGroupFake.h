#pragma once
#include <atomic>
#include <string>

#include "roBufferGroup.h"
#include "roOGLInterfaces.h"
#include "soObjectLibrary.h"

// A buffer group that offers a scene library, or answers nothing.
class bFakeSceneGroup : public roBufferGroup {
public:
	explicit bFakeSceneGroup(bool answers) : fAnswers(answers) {}

	int32_t QueryInterface(const char* name, void** out) override
	{
		if (!fAnswers || std::string(name) != kroXIOskAssets)
			return roBufferGroup::QueryInterface(name, out);
		fLibrary.AddRef();
		*out = static_cast<roXIOskAssets*>(&fLibrary);
		return 0;
	}

private:
	class Library : public roXIOskAssets {
	public:
		int32_t QueryInterface(const char*, void**) override { return -1; }
		int32_t AddRef() override { return ++fCount; }
		int32_t Release() override { return --fCount; }
		soOGLObjectLibrary* GetObjectLibrary() override { return &fObjects; }
		soOGLTextureSet* GetTextureSet() override { return fObjects.GetTextureSet(); }

		soOGLObjectLibrary fObjects{ true };
		std::atomic<int32_t> fCount{ 1 };
	};

	bool fAnswers;
	Library fLibrary;
};
