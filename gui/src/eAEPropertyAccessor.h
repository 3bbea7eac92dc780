#pragma once
#include <cstdint>

#include "eAEDesc.h"
#include "zString.h"

// The property accessor of a token type ('prop' in one of its tokens): the
// container read by Token::Read, the key data's property code given to its
// Property, the result stored as a Token::kProperty token. Key data that
// reads as no code, or as no string, is refused with its code.
template <typename Token>
int32_t eAEPropertyAccessor(uint32_t, const eAEDesc& container, uint32_t, uint32_t, const eAEDesc& keyData,
	eAEDesc& token, void*)
{
	Token object;
	if (int32_t err = Token::Read(container, &object); err != 0)
		return err;
	uint32_t code = 0;
	if (int32_t err = keyData.GetProperty(&code); err != 0)
		return err;
	zString text;
	if (int32_t err = keyData.GetString(&text); err != 0)
		return err;
	object.Property(code).Store(token, Token::kProperty);
	return 0;
}
