#pragma once
#include <QIcon>
#include <string>

struct ePurse;

// The pictures of an icon group by state (normal, over, down, disabled,
// on, off), or, for a name no group knows, the resource picture of that
// name (as it stands or as a PNG); an empty icon when neither exists.
// Main thread: the icon groups belong to it.
QIcon ewIconOf(const ePurse& purse, const std::string& group);
