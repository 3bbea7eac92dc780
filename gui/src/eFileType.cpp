#include "eFileType.h"

#include <atomic>

namespace {

std::atomic<eFileType::Judge> gJudge{nullptr};

}  // namespace

void eFileType::SetJudge(Judge judge)
{
	gJudge.store(judge);
}

bool eFileType::MimeTypes(const char* path, Basis basis, std::vector<std::string>* types)
{
	if (types == nullptr)
		return false;
	types->clear();
	const Judge judge = gJudge.load();
	if (judge == nullptr || path == nullptr)
		return false;
	if (judge(path, basis, types))
		return true;
	types->clear();
	return false;
}
