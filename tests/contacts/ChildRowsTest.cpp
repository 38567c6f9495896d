// The order the contact tree keeps its rows in: items placed one at a time
// and items added in bulk (a list download) and put in order later, checked
// against a plain sorted list through a long random mix of both; and the name
// collation those rows sort by.

#include <gtest/gtest.h>

#include <QCollator>
#include <QLocale>
#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "contacts/gui/ChildRows.h"
#include "contacts/gui/NameCollator.h"

using namespace quillon;

namespace {

// ChildRows only stores and compares the pointers; small numbers stand in.
CTreeItem* Item(int value) {
    return reinterpret_cast<CTreeItem*>(std::uintptr_t(value) * 16 + 16);
}
int Value(const CTreeItem* item) {
    return int(reinterpret_cast<std::uintptr_t>(item) / 16 - 1);
}
bool Less(const CTreeItem* a, const CTreeItem* b) {
    return Value(a) < Value(b);
}

// Heads as the tree gives them: ordering wherever they differ, ties left to
// the full comparison; and none at all for an odd item.
bool ExactHeads(const CTreeItem* item, unsigned long long& first, unsigned long long& second) {
    first = unsigned(Value(item)) >> 10;
    second = unsigned(Value(item)) & 1023;
    return true;
}
bool CoarseHeads(const CTreeItem* item, unsigned long long& first, unsigned long long& second) {
    first = unsigned(Value(item)) / 10000000;
    second = 0;
    return true;
}
bool SomeWithoutHeads(const CTreeItem* item, unsigned long long& first,
                      unsigned long long& second) {
    first = second = 0;
    return Value(item) % 7 != 0;
}

std::vector<int> Rows(const ChildRows& rows) {
    std::vector<int> values;
    for (const CTreeItem* item : rows)
        values.push_back(Value(item));
    return values;
}

class ChildRowsOrderTest : public ::testing::TestWithParam<ChildRows::Heads> {};

TEST_P(ChildRowsOrderTest, BulkAddsAndSingleChangesKeepOneOrder) {
    std::mt19937 random(7);
    ChildRows rows(Less, GetParam());
    std::vector<int> expected;  // sorted
    int next = 0;
    auto fresh = [&] { return int(random() % 1000000) * 100 + next++ % 100; };
    for (int step = 0; step < 400; ++step) {
        switch (random() % 5) {
            case 0: {  // a burst, small or large against what is there
                const int count = random() % 2 ? 1 + int(random() % 4) : 200 + int(random() % 3000);
                for (int i = 0; i < count; ++i) {
                    const int value = fresh();
                    rows.Add(Item(value));
                    expected.insert(std::lower_bound(expected.begin(), expected.end(), value),
                                    value);
                }
                ASSERT_EQ(rows.size(), int(expected.size()));
                break;
            }
            case 1: {  // one placed where it belongs
                const int value = fresh();
                rows.Insert(rows.LowerBound(Item(value)), Item(value));
                expected.insert(std::lower_bound(expected.begin(), expected.end(), value), value);
                break;
            }
            case 2:  // one taken out
                if (!expected.empty()) {
                    const int value = expected[random() % expected.size()];
                    const int row = rows.RowOf(Item(value));
                    ASSERT_EQ(row, int(std::lower_bound(expected.begin(), expected.end(), value) -
                                       expected.begin()));
                    rows.Erase(row);
                    expected.erase(expected.begin() + row);
                }
                break;
            case 3:  // read by row
                if (!expected.empty()) {
                    const int row = int(random() % expected.size());
                    ASSERT_EQ(Value(rows.at(row)), expected[std::size_t(row)]);
                }
                break;
            default:
                ASSERT_EQ(Rows(rows), expected) << "step " << step;
        }
    }
    ASSERT_EQ(Rows(rows), expected);
    rows.Add(Item(5));
    rows.Clear();
    EXPECT_TRUE(rows.empty());
    EXPECT_TRUE(Rows(rows).empty());
}

INSTANTIATE_TEST_SUITE_P(Heads, ChildRowsOrderTest,
                         ::testing::Values(nullptr, &ExactHeads, &CoarseHeads, &SomeWithoutHeads));

TEST(ChildRowsTest, RowOfAnItemNotThereIsMinusOne) {
    ChildRows rows(Less);
    for (int i = 0; i < 300; ++i)
        rows.Add(Item(i * 2));
    EXPECT_EQ(rows.RowOf(Item(7)), -1);
    EXPECT_EQ(rows.RowOf(Item(8)), 4);
    EXPECT_EQ(rows.LowerBound(Item(7)), 4);
}

// Keys compare as the collator compares the names, including names whose keys
// agree in their first eight bytes and differ after them, and the order is the
// toolkit's collation of the same locale.
TEST(NameCollatorTest, KeysOrderAsTheCollatorDoes) {
    const QLocale korean(QLocale::Korean, QLocale::SouthKorea);
    const NameCollator collator(korean);
    const QCollator toolkit(korean);
    const QStringList names = {
        QString(),
        QStringLiteral("a"),
        QStringLiteral("A"),
        QStringLiteral("b"),
        QStringLiteral("가"),
        QStringLiteral("가나다라마바사아자차카타"),
        QStringLiteral("가나다라마바사아자차카파"),
        QStringLiteral("가나다라마바사아자차카"),
        QStringLiteral("김민준"),
        QStringLiteral("김민준 (바쁨)"),
        QStringLiteral("Zoe"),
        QStringLiteral("zoe"),
        QStringLiteral("friend@example.com"),
        QStringLiteral("friend@example.con"),
        QStringLiteral("123"),
        QStringLiteral("!!"),
        QString::fromUtf16(u"\u1100\u1161"),  // 가 written as two jamo
    };
    for (const QString& a : names) {
        for (const QString& b : names) {
            const int byKeys = collator.Key(a).Compare(collator.Key(b));
            const int byNames = collator.Compare(a, b);
            const int byToolkit = toolkit.compare(a, b);
            EXPECT_EQ((byKeys > 0) - (byKeys < 0), byNames)
                << a.toStdString() << " vs " << b.toStdString();
            EXPECT_EQ(byNames, (byToolkit > 0) - (byToolkit < 0))
                << a.toStdString() << " vs " << b.toStdString();
        }
    }
    // What the order is for: Hangul first and in Hangul order, Latin case
    // second to the letter, and a composed and a decomposed syllable alike.
    EXPECT_LT(collator.Compare(QStringLiteral("가"), QStringLiteral("b")), 0);
    EXPECT_LT(collator.Compare(QStringLiteral("가"), QStringLiteral("나")), 0);
    EXPECT_LT(collator.Compare(QStringLiteral("a"), QStringLiteral("B")), 0);
    EXPECT_EQ(collator.Compare(QStringLiteral("가"), QString::fromUtf16(u"\u1100\u1161")), 0);
}

}  // namespace
