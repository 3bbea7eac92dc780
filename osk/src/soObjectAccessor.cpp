/*
 * Defines the destructor out of line with its default body.
 */
#include "soObjectAccessor.h"

soObjectAccessor::~soObjectAccessor() = default;
