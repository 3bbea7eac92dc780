#pragma once
#include <epoxy/gl.h>

#include <cstdint>
#include <memory>
#include <string>

#include "roCoreImageAccess.h"
#include "roGLSLProgram.h"
#include "roRenderer.h"

// 'RTog', "Blur Fade": a transition from picture A (input 0) to B (input
// 1). Pass 1 blurs A, more as the progress t grows, into an intermediate
// texture of A's size; pass 2 fades from the blurred A to B by t into the
// framebuffer bound when Render began (the output's, made current by the
// caller). The programs come from "blur.glsl" and are made in the drawing
// context at the first render; textures and programs are shared by every
// context of the display, so any of them may free them.
//
// Its one parameter, the Blur Scale (0..60, 15 by default), is parameter
// 0 of the transition event's "transition_data".
class roOGLSLRenderer : public roRenderer {
public:
	static constexpr uint32_t kType = 'RTog';
	static constexpr float kDefaultBlurScale = 15.0f;

	roOGLSLRenderer();

	int32_t QueryInterface(const char* name, void** out) override;
	roRenderer* Acquire() override;
	// 0; -1 with fewer than two inputs or an input without a texture; the
	// program file's error or the build error of a program (nothing drawn;
	// the next render tries again).
	int32_t Render(roFrameRef* inputs, int32_t inputCount, roFrameRef* outputs, int32_t outputCount,
		roRenderContext* context) override;
	int32_t GetFormat(zRecord* format, int32_t flags) override;
	uint32_t Type() override { return kType; }
	// The view's context goes away: the programs and the intermediate
	// texture go too; the next render makes them again.
	void ReleaseTargetResources(void* target) override;
	uint32_t GetFlags() override { return 2; }

	int32_t FilterCount() { return 1; }
	int32_t FilterName(int32_t index, zString& name);
	int32_t FilterDisplayName(int32_t index, zString& name);
	int32_t FilterParameters(int32_t index, zRecord& record);

	// The program file ("blur.glsl" of the resources unless set).
	void SetProgramPath(const char* path);
	bool HasPrograms() const;
	// The Blur Scale of a transition event: float parameter 0 of its
	// "transition_data" when there is one, else 15.
	static float BlurScale(const zRecord* transitionEvent);

protected:
	~roOGLSLRenderer() override;

private:
	class ro_access_part : public roXICoreImageAccess {
	public:
		explicit ro_access_part(roOGLSLRenderer* renderer) : fRenderer(renderer) {}
		int32_t QueryInterface(const char* name, void** out) override { return fRenderer->QueryInterface(name, out); }
		int32_t AddRef() override { return fRenderer->AddRef(); }
		int32_t Release() override { return fRenderer->Release(); }
		int32_t FilterCount() override { return fRenderer->FilterCount(); }
		int32_t FilterName(int32_t index, zString& name) override { return fRenderer->FilterName(index, name); }
		int32_t FilterDisplayName(int32_t index, zString& name) override
		{
			return fRenderer->FilterDisplayName(index, name);
		}
		int32_t FilterParameters(int32_t index, zRecord& record) override
		{
			return fRenderer->FilterParameters(index, record);
		}

	private:
		roOGLSLRenderer* fRenderer;
	};

	int32_t load_programs();
	int32_t size_target(int32_t width, int32_t height);
	void draw(GLuint a, GLuint b, int32_t width, int32_t height, float blurScale, float t);
	void release_locked();

	ro_access_part fAccessPart{ this };
	std::unique_ptr<roGLSLProgram> fFirst;   // under fLock
	std::unique_ptr<roGLSLProgram> fSecond;
	GLuint fTarget = 0;  // the blurred A, rectangle texture
	int32_t fTargetWidth = 0;
	int32_t fTargetHeight = 0;
	std::string fProgramPath;
};
