/*
 * Finds one record by a path such as "/a/b[@id='7']", going down from a given record. Each round
 * parses one step into views of the path and then moves to the first child that matches by tag
 * and, if asked, by one attribute. Nothing is changed or registered, and a malformed step gives
 * null just as a missing record does.
 */
#include "zXPath.h"

#include <cstring>
#include <string_view>

#include "zQuonStrings.h"
#include "zRecord.h"
#include "zStringID.h"

namespace {

// read_step enforces this, and matches relies on it for its fixed name buffer.
constexpr size_t kMaxPart = 127;  // bytes of a step name or a predicate

// The views point into the caller's path, so a step must not outlive it.
struct Step {
	std::string_view name;
	std::string_view attribute;  // empty without a predicate
	std::string_view value;
};

bool tag_is(const zRecord* record, std::string_view name, const char* untagged)
{
	zVariable::TextBuffer buffer;
	return std::string_view(record->AsCString(kVarXMLTag, untagged, &buffer)) == name;
}

// Reads the step that follows a "/" and moves path past it; false for a
// malformed or oversized step.
bool read_step(const char*& path, Step* step)
{
	// The search ignores quotes, so a predicate's value cannot contain a "/".
	const char* end = std::strchr(path, '/');
	if (end == nullptr)
		end = path + std::strlen(path);
	std::string_view text(path, static_cast<size_t>(end - path));
	path = end;
	size_t open = text.find('[');
	step->name = text.substr(0, open);
	if (step->name.size() > kMaxPart)
		return false;
	if (open == std::string_view::npos)
		return true;
	std::string_view predicate = text.substr(open + 1);
	predicate = predicate.substr(0, predicate.find(']'));
	// "[]" counts as no predicate.
	if (predicate.empty())
		return true;
	if (predicate.size() > kMaxPart || predicate[0] != '@')
		return false;
	size_t equals = predicate.find('=');
	size_t firstQuote = predicate.find('\'');
	size_t secondQuote = firstQuote == std::string_view::npos ? firstQuote : predicate.find('\'', firstQuote + 1);
	if (equals == std::string_view::npos || secondQuote == std::string_view::npos)
		return false;
	// For @id='7' the "=" is at 3 and the quotes at 4 and 6, giving "id" and "7". The "@" at 0
	// keeps equals at 1 or more, so the subtraction cannot wrap.
	step->attribute = predicate.substr(1, equals - 1);
	step->value = predicate.substr(firstQuote + 1, secondQuote - firstQuote - 1);
	// An empty attribute would read as "no predicate" in matches, so it is refused here.
	return !step->attribute.empty() && !step->value.empty();
}

// The attribute's name is looked up without registering it: a name nobody
// registered is on no record.
bool matches(const zRecord* record, const Step& step)
{
	if (step.name != "*" && !tag_is(record, step.name, ""))
		return false;
	if (step.attribute.empty())
		return true;
	char name[kMaxPart + 1];
	step.attribute.copy(name, step.attribute.size());
	// string_view::copy adds no terminator.
	name[step.attribute.size()] = 0;
	zVarID id = zStringID::Default()->IDForString(name, true);
	zVariable::TextBuffer buffer;
	const char* value = id != 0 ? record->AsCString(id, nullptr, &buffer) : nullptr;
	return value != nullptr && std::string_view(value) == step.value;
}

}  // namespace

const zRecord* zXPath::Exact(const zRecord* record, const char* path)
{
	if (record == nullptr || path == nullptr)
		return record;
	bool first = true;
	// A path without a leading "/", or an empty one, returns the starting record.
	while (*path == '/') {
		path++;
		Step step;
		if (!read_step(path, &step))
			return nullptr;
		if (first && (step.name == "*" || tag_is(record, step.name, "xx"))) {
			first = false;
			continue;
		}
		first = false;
		const zRecord* next = nullptr;
		for (const zRecord* child : record->Children()) {
			if (matches(child, step)) {
				next = child;
				// No going back: if the first <b> has no <c>, "/b/c" fails even when a later <b>
				// has one.
				break;
			}
		}
		if (next == nullptr)
			return nullptr;
		record = next;
	}
	return record;
}

zRecord* zXPath::Exact(zRecord* record, const char* path)
{
	return const_cast<zRecord*>(Exact(static_cast<const zRecord*>(record), path));
}
