/*
 * Checks the base session glass through a minimal subclass: it hands out the session and document
 * it was built on, and one parameter change reaches ScreenToData exactly once. The session takes a
 * raw pointer to the clock controller, so the controller is made first.
 */
#include "qoSessionFixture.h"

#include <memory>

#include "ePurse.h"
#include "qoAssetIconService.h"
#include "qoDocument.h"
#include "qoSessionGlass.h"

namespace {

// A session glass that overrides nothing but what it must, counting how
// often the screen is moved into the data.
class PlainSessionGlass : public qoSessionGlass {
public:
	using qoSessionGlass::qoSessionGlass;
	void InstallHandlers() override {}
	void ScreenToData() override { fMoves++; }
	int fMoves = 0;
};

class qoSessionGlassTest : public qoSessionFixture {};

}  // namespace

TEST_F(qoSessionGlassTest, ReachesTheDocumentAndHandlesParameterChanges)
{
	fClocks = std::make_unique<qoClockController>(fGroup.Get(), nullptr, 0);
	fSession = std::make_unique<qoDocumentSession>(fClocks.get(), NewDocument<qoDocument>(), &fHandler,
		std::make_unique<qoAssetIconService>(), nullptr);
	ePurse purse;
	PlainSessionGlass glass(purse, fSession.get());
	EXPECT_EQ(glass.Session(), fSession.get());
	EXPECT_EQ(glass.GetDocument(), fSession->Document());
	EXPECT_TRUE(glass.ParamChanged('Rmod', nullptr, nullptr, nullptr));
	EXPECT_EQ(glass.fMoves, 1);

	// Without a session the glass must answer a null document instead of reaching through the null
	// pointer.
	const PlainSessionGlass alone(purse, nullptr);
	EXPECT_EQ(alone.GetDocument(), nullptr);
}
