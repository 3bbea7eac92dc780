/*
 * Asks a registered judge function what a path can mean, and gives back an empty list when there
 * is no answer.
 */
#include "eFileType.h"

#include <atomic>

namespace {

std::atomic<eFileType::Judge> gJudge{nullptr};

}  // namespace

void eFileType::SetJudge(Judge judge)
{
	gJudge.store(judge);
}

bool eFileType::Meanings(const char* path, Basis basis, std::vector<Kinds>* meanings)
{
	if (meanings == nullptr)
		return false;
	meanings->clear();
	const Judge judge = gJudge.load();
	if (judge == nullptr || path == nullptr)
		return false;
	if (judge(path, basis, meanings))
		return true;
	// The judge may have added entries before it refused.
	meanings->clear();
	return false;
}
