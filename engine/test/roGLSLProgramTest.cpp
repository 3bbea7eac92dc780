/*
 * Checks how named shader texts are looked up in a parsed program file, assembled, compiled and
 * linked, and how uniforms and a set of four chroma key programs behave afterwards. The fixture
 * parses an in-memory program file before each of its tests; the text tests work on that record
 * alone, while those that compile first make a GL context current. GL programs are let go before
 * the context is unbound.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "roChromaKeyPrograms.h"
#include "roGLSLProgram.h"
#include "zGLContext.h"
#include "zRecord.h"
#include "zTestPaths.h"
#include "zXML.h"

namespace {

constexpr uint32_t kProgramFileOptions = zXML::kOptAttributes | zXML::kOptText;

const char kProgramFile[] = R"(<programs name="root_text">
  <group>
    <p name="vertex">void main() { gl_Position = ftransform(); gl_TexCoord[0] = gl_MultiTexCoord0; }</p>
  </group>
  <p name="fragment">uniform float level; void main() { gl_FragColor = vec4(level); }</p>
  <p name="fragment">the second of a name is never read</p>
  <p name="texel">c.TOLV_Y0_COMPONENT c.TOLV_Y1_COMPONENT c.TOLV_CB_COMPONENT c.TOLV_CR_COMPONENT</p>
  <p name="broken">void main() { gl_FragColor = undeclared; }</p>
  <p name="needs_varying">varying vec4 tint; void main() { gl_FragColor = tint; }</p>
  <p name="headed" head="head">uniform float level;</p>
  <p name="head">#version 120
</p>
  <p name="headless" head="nowhere">uniform float level;</p>
</programs>)";

class roGLSLProgramTest : public ::testing::Test {
protected:
	// A parse failure here is fatal, so GoogleTest skips the test body rather than running it on
	// an empty record.
	void SetUp() override
	{
		ASSERT_EQ(zXML::ParseBuffer(kProgramFileOptions, &fFile, kProgramFile,
			int32_t(std::strlen(kProgramFile))), 0);
	}

	// Called by the tests that compile. A failed assertion leaves this helper but not the calling
	// test.
	void MakeContext()
	{
		zGLContext* context = nullptr;
		ASSERT_EQ(zGLContext::Create(&context), 0);
		fContext.reset(context);
		ASSERT_EQ(fContext->MakeCurrent(), 0);
	}

	void TearDown() override
	{
		// The fixture's members are destroyed after TearDown, so the context is unbound before it
		// is deleted.
		if (fContext)
			zGLContext::ClearCurrent();
	}

	zRecord fFile;
	std::unique_ptr<zGLContext> fContext;
};

TEST_F(roGLSLProgramTest, TextsAreFoundDepthFirstWithTheTexelComponentsReplaced)
{
	std::string text;
	ASSERT_EQ(roGLSLProgram::PrepareText(fFile, "fragment", &text), 0);
	EXPECT_NE(text.find("uniform float level"), std::string::npos);
	ASSERT_EQ(roGLSLProgram::PrepareText(fFile, "vertex", &text), 0);
	EXPECT_NE(text.find("ftransform"), std::string::npos);
	// Y0 is w and Y1 is y in a BGRA texel; Cb z, Cr x.
	ASSERT_EQ(roGLSLProgram::PrepareText(fFile, "texel", &text), 0);
	// The whole string is compared, so leftovers of the vertex text read before would show: the
	// call must replace what the string held.
	EXPECT_EQ(text, "c.w c.y c.z c.x");
	ASSERT_EQ(roGLSLProgram::PrepareText(fFile, "fragment", &text), 0);
	EXPECT_EQ(roGLSLProgram::PrepareText(fFile, "missing", &text), -1);
	// A text naming a head comes after it; a head that is not there fails.
	ASSERT_EQ(roGLSLProgram::PrepareText(fFile, "headed", &text), 0);
	// The head's own line break is kept, which puts the #version directive on a line of its own
	// ahead of the code.
	EXPECT_EQ(text, "#version 120\nuniform float level;");
	EXPECT_EQ(roGLSLProgram::PrepareText(fFile, "headless", &text), -1);
}

// A program file is read after the shared one beside it, and not at all
// without it.
TEST_F(roGLSLProgramTest, AFileIsReadAfterTheSharedOneBesideIt)
{
	const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / "roGLSLProgramTest";
	// An earlier run that stopped midway may have left textured_quad.glsl here, and the first read
	// must fail for want of it.
	std::filesystem::remove_all(folder);
	ASSERT_TRUE(std::filesystem::create_directories(folder));
	const std::string own = (folder / "own.glsl").string();
	std::ofstream(own) << R"(<programs><p name="fragment" head="head">own</p></programs>)";
	zRecord file;
	EXPECT_NE(roGLSLProgram::ReadFile(own.c_str(), &file), 0);

	// The temporary stream is closed at the end of the statement, so the file is complete before
	// it is read.
	std::ofstream(folder / "textured_quad.glsl")
		<< R"(<programs><p name="vertex">shared</p><p name="head">head </p></programs>)";
	ASSERT_EQ(roGLSLProgram::ReadFile(own.c_str(), &file), 0);
	std::string text;
	ASSERT_EQ(roGLSLProgram::PrepareText(file, "vertex", &text), 0);
	EXPECT_EQ(text, "shared");
	// The head is found although it stands in the shared file and the text naming it in the other.
	ASSERT_EQ(roGLSLProgram::PrepareText(file, "fragment", &text), 0);
	EXPECT_EQ(text, "head own");
	std::filesystem::remove_all(folder);
}

TEST_F(roGLSLProgramTest, CompileAndLinkResultsAreChecked)
{
	MakeContext();
	struct Case {
		const char* vertex;
		const char* fragment;
		int32_t result;
	};
	const Case cases[] = {
		{"vertex", "fragment", 0},
		{"vertex", "broken", -1},         // does not compile
		{"vertex", "needs_varying", -1},  // does not link
		{"vertex", "missing", -1},
	};
	for (const Case& c : cases) {
		roGLSLProgram program;
		ASSERT_NE(program.Program(), 0u);
		EXPECT_EQ(program.Load(fFile, c.vertex, c.fragment), c.result) << c.fragment;
		EXPECT_EQ(program.IsLinked(), c.result == 0) << c.fragment;
	}
	roGLSLProgram empty;
	EXPECT_EQ(empty.Link(), -29);
	EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(roGLSLProgramTest, UniformsReachTheProgram)
{
	MakeContext();
	roGLSLProgram program;
	ASSERT_EQ(program.Load(fFile, "vertex", "fragment"), 0);
	program.SetUniform1f("level", 0.25f);
	program.SetUniform1f("no_such_uniform", 1.0f);  // ignored
	GLfloat level = 0.0f;
	glGetUniformfv(program.Program(), glGetUniformLocation(program.Program(), "level"), &level);
	EXPECT_FLOAT_EQ(level, 0.25f);
	program.Release();
	EXPECT_EQ(program.Program(), 0u);
	EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

}  // namespace

namespace {

TEST(roChromaKeyPrograms, TheProgramFileBuildsAllFourAndAMissingFileKeepsThem)
{
	zGLContext* raw = nullptr;
	ASSERT_EQ(zGLContext::Create(&raw), 0);
	std::unique_ptr<zGLContext> context(raw);
	ASSERT_EQ(context->MakeCurrent(), 0);
	roChromaKeyPrograms programs;
	ASSERT_EQ(LoadShaderPrograms(&programs, zTestPath("Z_TEST_BINARY_DIR", "tamb.dat").c_str()), 0);
	for (const auto* program : {&programs.rgbToAYUV, &programs.yuv411ToAYUV, &programs.yuv422ToAYUV,
			 &programs.ayuvToARGB}) {
		ASSERT_NE(*program, nullptr);
		EXPECT_TRUE((*program)->IsLinked());
	}
	const roGLSLProgram* kept = programs.ayuvToARGB.get();
	// A failed load must leave the old programs in place; comparing pointers also catches a
	// rebuild with equal contents.
	EXPECT_NE(LoadShaderPrograms(&programs, zTestPath("Z_TEST_BINARY_DIR", "no-such-tamb.dat").c_str()), 0);
	EXPECT_EQ(programs.ayuvToARGB.get(), kept);
	// Dropped while the context is still current, since GL can delete programs only with one.
	programs = roChromaKeyPrograms();
	zGLContext::ClearCurrent();
}

}  // namespace
