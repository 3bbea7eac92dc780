/*
 * Checks rectangle arithmetic on inclusive pixel edges, where right and bottom name the last
 * column and row, so a width is right - left + 1. The tests share nothing: most walk a table of
 * cases, build a rectangle or copy one, apply one operation and compare the four edges with
 * worked-out values. Validity is compared too where an operation can leave an empty rectangle. The
 * stream operator lets a failed comparison print those edges.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "zRect.h"

// Found by the failure messages through the argument's namespace.
static std::ostream& operator<<(std::ostream& out, const zRect& r)
{
	return out << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}

TEST(zRect, SizeConstructorMakesInclusiveEdges)
{
	struct Case { int32_t width, height; zRect expected; bool valid; };
	const Case kCases[] = {
		{1, 1, zRect(), true},
		{0, 0, {0, 0, -1, -1}, false},
		{640, 480, {0, 0, 639, 479}, true},
		{1, 0, {0, 0, 0, -1}, false},
	};
	for (const Case& c : kCases) {
		zRect r(c.width, c.height);
		EXPECT_EQ(r, c.expected) << c.width << "x" << c.height;
		EXPECT_EQ(r.Valid(), c.valid) << r;
	}
	EXPECT_EQ(zRect(), zRect(0, 0, 0, 0));
	EXPECT_EQ(zRect(640, 480).Width(), 640);
	EXPECT_EQ(zRect(640, 480).Height(), 480);
}

TEST(zRect, FloatRectangleIsTruncatedTowardZero)
{
	const float kNaN = std::numeric_limits<float>::quiet_NaN();
	struct Case { zFloatRect in; zRect expected; };
	// Each number is truncated before the edges are formed: 1.9 and 10.7 give 1 + 10 - 1 = 10,
	// while truncating their sum, 12.6, would give 11. NaN counts as 0, and values too large for
	// int32_t stop at its limits, so the last case has right = INT32_MIN + INT32_MAX - 1 = -2.
	const Case kCases[] = {
		{{1.9f, 2.9f, 10.7f, 20.2f}, {1, 2, 10, 21}},
		{{0, 0, 10, 10}, {0, 0, 9, 9}},
		{{-1.5f, -2.5f, 3.9f, 4.1f}, {-1, -2, 1, 1}},
		{{0.5f, 0.5f, 0.5f, 0.5f}, {0, 0, -1, -1}},
		{{kNaN, kNaN, 4, kNaN}, {0, 0, 3, -1}},
		{{-1e12f, 0, 1e12f, 1}, {INT32_MIN, 0, -2, 0}},
	};
	for (const Case& c : kCases) {
		zRect r(c.in);
		EXPECT_EQ(r, c.expected) << c.in.x << " " << c.in.y << " " << c.in.width << " " << c.in.height;
	}
}

TEST(zRect, IntersectsCountsTouchingEdges)
{
	const zRect base(10, 10, 19, 19);
	struct Case { zRect other; bool intersects; };
	const Case kCases[] = {
		{{19, 10, 30, 19}, true},   // shares the right column
		{{0, 0, 10, 10}, true},     // shares one corner pixel
		{{12, 12, 14, 14}, true},   // inside
		{{0, 0, 100, 100}, true},   // around
		{{20, 10, 30, 19}, false},  // one column to the right
		{{10, 20, 19, 30}, false},  // one row below
		{{0, 0, 9, 100}, false},    // one column to the left
		{{-5, -5, -1, -1}, false},
	};
	for (const Case& c : kCases) {
		EXPECT_EQ(base.Intersects(c.other), c.intersects) << c.other;
		// Asked both ways round, since the answer must not depend on which rectangle is the
		// caller.
		EXPECT_EQ(c.other.Intersects(base), c.intersects) << c.other;
	}
}

TEST(zRect, ContainsIncludesTheEdges)
{
	const zRect r(-2, 3, 4, 8);
	struct Case { zPoint p; bool inside; };
	const Case kCases[] = {
		{{-2, 3}, true}, {{4, 8}, true}, {{-2, 8}, true}, {{0, 5}, true},
		{{-3, 5}, false}, {{5, 5}, false}, {{0, 2}, false}, {{0, 9}, false},
	};
	for (const Case& c : kCases)
		EXPECT_EQ(r.Contains(c.p), c.inside) << c.p.x << "," << c.p.y;
}

TEST(zRect, UnionAndIntersection)
{
	struct Case { zRect a, b, unionOf, common; bool meet; };
	// Rectangles that don't meet leave crossed edges, not a fixed empty value: in the third case
	// left is max(0, 20) = 20 and right min(9, 29) = 9. Union gives an empty operand no special
	// treatment, as the last case shows.
	const Case kCases[] = {
		{{0, 0, 9, 9}, {5, 5, 14, 14}, {0, 0, 14, 14}, {5, 5, 9, 9}, true},
		{{0, 0, 9, 9}, {9, 0, 20, 9}, {0, 0, 20, 9}, {9, 0, 9, 9}, true},
		{{0, 0, 9, 9}, {20, 20, 29, 29}, {0, 0, 29, 29}, {20, 20, 9, 9}, false},
		{{-10, -10, -5, -5}, {0, 0, -1, -1}, {-10, -10, -1, -1}, {0, 0, -5, -5}, false},
	};
	for (const Case& c : kCases) {
		SCOPED_TRACE(testing::Message() << c.a << " " << c.b);
		zRect u = c.a;
		u.Union(c.b);
		EXPECT_EQ(u, c.unionOf);
		zRect i = c.a;
		i.Intersection(c.b);
		EXPECT_EQ(i, c.common);
		EXPECT_EQ(i.Valid(), c.meet);
	}
}

TEST(zRect, CenterInParentKeepsTheSize)
{
	struct Case { zRect r, parent, expected; };
	// Both halves are rounded before subtracting; (10 - 3) / 2 would give 3 in the first case. The
	// last one gives -10 + 10 / 2 - 5 / 2 = -7.
	const Case kCases[] = {
		{{0, 0, 2, 0}, {0, 0, 9, 0}, {4, 0, 6, 0}},            // 10 / 2 - 3 / 2 = 4
		{{50, 50, 53, 55}, {100, 200, 109, 209}, {103, 202, 106, 207}},
		{{0, 0, 11, 11}, {0, 0, 9, 9}, {-1, -1, 10, 10}},      // larger than the parent
		{{7, 7, 7, 7}, {0, 0, 0, 0}, {0, 0, 0, 0}},
		{{0, 0, 4, 4}, {-10, -10, -1, -1}, {-7, -7, -3, -3}},
	};
	for (const Case& c : kCases) {
		zRect r = c.r;
		r.CenterInParent(c.parent);
		EXPECT_EQ(r, c.expected) << c.r << " in " << c.parent;
		EXPECT_EQ(r.Width(), c.r.Width());
		EXPECT_EQ(r.Height(), c.r.Height());
	}
}
