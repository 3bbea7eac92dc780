#pragma once

#include <cstdint>

class zRecord;

// Whether an asset record matches a criteria record. The criteria's
// operator 'bfop' (a number, or text: N... "not", O... "or", anything else
// "and") joins its child criteria and its own variables:
// - "and" and "not" need every child matched; "or" needs one matched when
//   there are children.
// - A 32-bit integer variable must equal the asset's (0 when absent), or
//   with "not" must differ.
// - Any other variable is compared as text: two absent or empty texts
//   pass; otherwise the criterion's text must occur in the asset's,
//   ignoring case and diacritics.
// 'ridx' and 'bfop' are never compared. An empty record matches all.
bool bMatchesCriteria(const zRecord& asset, const zRecord& criteria);

// The operator of a criteria record (kFilterAnd, kFilterOr, kFilterNot).
int32_t bCriteriaOperator(const zRecord& criteria);
