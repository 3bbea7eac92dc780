/*
 * Decides whether an asset record satisfies a tree of criteria. bMatchesCriteria first goes down
 * the child criteria and combines their results by the node's operator, then compares the node's
 * own variables with the asset's variables of the same id. A node with neither children nor
 * variables to compare matches any asset.
 */
#include "bCriteriaMatch.h"

#include "bKeys.h"
#include "zBabel.h"
#include "zRecord.h"

namespace {

constexpr uint32_t kContainsFolded = kBabelContains | kBabelIgnoreCase | kBabelIgnoreDiacritics;

bool is_int32(zVariable::zVariableType type)
{
	return type == zVariable::kTypeInt32 || type == zVariable::kTypeUInt32;
}

bool variable_matches(const zRecord& asset, const zRecord& criteria, int32_t index, int32_t op)
{
	const zVarID id = criteria.VariableID(index);
	if (is_int32(criteria.VariableType(index))) {
		// A number the asset lacks counts as 0, so without negation a criterion of 0 also matches
		// an asset that has no such variable.
		const bool equal = asset.AsInt32(id, 0) == criteria.AsInt32(id, 0);
		return op == kFilterNot ? !equal : equal;
	}
	zVariable::TextBuffer assetBuffer;
	zVariable::TextBuffer criterionBuffer;
	const char* assetText = asset.AsCString(id, nullptr, &assetBuffer);
	const char* wanted = criteria.AsCString(id, nullptr, &criterionBuffer);
	const bool assetEmpty = assetText == nullptr || assetText[0] == '\0';
	const bool wantedEmpty = wanted == nullptr || wanted[0] == '\0';
	if (assetEmpty && wantedEmpty)
		return true;
	if (assetText == nullptr || wanted == nullptr)
		return false;
	return zBabel::Compare(assetText, wanted, kContainsFolded) == 0;
}

}  // namespace

int32_t bCriteriaOperator(const zRecord& criteria)
{
	// An operator held as text is judged by its first letter, so "or" and "OR" both give
	// kFilterOr.
	if (criteria.VariableTypeByID(kKeyFilterOperator) != zVariable::kTypeText)
		return criteria.AsInt32(kKeyFilterOperator, kFilterAnd);
	const char first = criteria.AsCString(kKeyFilterOperator, "")[0];
	if (first == 'N' || first == 'n')
		return kFilterNot;
	if (first == 'O' || first == 'o')
		return kFilterOr;
	return kFilterAnd;
}

bool bMatchesCriteria(const zRecord& asset, const zRecord& criteria)
{
	const int32_t op = bCriteriaOperator(criteria);
	int32_t children = 0;
	int32_t matched = 0;
	// Under kFilterOr one matching child out of three is enough; under any other operator the
	// first child that fails ends the test.
	for (const zRecord* child : criteria.Children()) {
		children++;
		if (bMatchesCriteria(asset, *child))
			matched++;
		else if (op != kFilterOr)
			return false;
	}
	if (op == kFilterOr && children > 0 && matched == 0)
		return false;
	const int32_t count = criteria.VariableCount();
	// These must all match even under kFilterOr, which loosens only the children.
	for (int32_t i = 0; i < count; i++) {
		const zVarID id = criteria.VariableID(i);
		if (id == kKeyRecordIndex || id == kKeyFilterOperator)
			continue;
		if (!variable_matches(asset, criteria, i, op))
			return false;
	}
	return true;
}
