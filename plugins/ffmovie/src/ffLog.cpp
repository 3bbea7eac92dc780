#include "ffLog.h"

#include <cctype>

namespace {

// Where the authority of the URL starting at schemeEnd ("://" + 3) ends.
size_t authority_end(const std::string& text, size_t start)
{
	size_t at = start;
	while (at < text.size() && text[at] != '/' && text[at] != '?' && text[at] != '#' &&
		!std::isspace(static_cast<unsigned char>(text[at])) && text[at] != '"' && text[at] != '\'')
		at++;
	return at;
}

}  // namespace

std::string ffRemoveUserInfo(const std::string& text)
{
	std::string out;
	size_t copied = 0;
	for (size_t scheme = text.find("://"); scheme != std::string::npos; scheme = text.find("://", scheme + 3)) {
		const size_t start = scheme + 3;
		const size_t end = authority_end(text, start);
		const size_t at = text.rfind('@', end == 0 ? 0 : end - 1);
		if (at == std::string::npos || at < start || at >= end)
			continue;
		out.append(text, copied, start - copied);
		copied = at + 1;
	}
	out.append(text, copied, std::string::npos);
	return out;
}
