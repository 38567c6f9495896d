/*
 * Tests the two classifications a contact goes through before it is shown. DisplayName picks the
 * label text from the friendly and custom names according to the name mode. PrivacyGroupOf maps a
 * list bitmask to a tree group, or to no group at all. Each table row is checked on its own, and
 * its description is printed when it fails.
 */
#include <gtest/gtest.h>

#include "contacts/ContactPlacement.h"
#include "contacts/DisplayName.h"

using namespace quillon;

namespace {

// By the table: mode 0 shows the friendly name. Mode 1 shows the custom name when it is non-empty.
// Mode 2 shows "custom friendly" joined by a blank. Any other mode falls back to the friendly
// name, and a custom name equal to the friendly one is shown only once.
struct NameCase {
    const char* what;
    int mode;
    const char* friendly;
    const char* custom;
    const char* shown;
};

const NameCase kNameCases[] = {
    {"friendly mode ignores the custom name", 0, "Kim", "Boss", "Kim"},
    {"custom mode shows the custom name", 1, "Kim", "Boss", "Boss"},
    {"custom mode without one", 1, "Kim", "", "Kim"},
    {"custom mode, custom equals friendly", 1, "Kim", "Kim", "Kim"},
    {"both", 2, "Kim", "Boss", "Boss Kim"},
    {"both, custom equals friendly, shown once", 2, "Kim", "Kim", "Kim"},
    {"both without a custom name", 2, "Kim", "", "Kim"},
    {"unknown mode", 7, "Kim", "Boss", "Kim"},
    {"negative mode", -1, "Kim", "Boss", "Kim"},
    {"Korean names", 2, "김철수", "팀장님", "팀장님 김철수"},
};

TEST(DisplayNameTest, ModesTable) {
    for (const NameCase& c : kNameCases) {
        ContactRecord record;
        record.friendlyName = QString::fromUtf8(c.friendly);
        record.customName = QString::fromUtf8(c.custom);
        EXPECT_EQ(DisplayName(record, c.mode), QString::fromUtf8(c.shown)) << c.what;
    }
}

// FL together with RL gives LST_FL, whatever AL or BL add. FL without RL gives LST_AL. RL without
// FL gives LST_RL. AL or BL alone gives LST_BL, and no bits at all gives no group.
TEST(PrivacyGroupTest, ClassificationTable) {
    struct Case {
        int lists;
        const char* key;  // null: not shown
        const char* label;
    };
    const Case cases[] = {
        {kListFL | kListRL, "LST_FL", "친구 목록"},
        {kListFL | kListAL | kListRL, "LST_FL", "친구 목록"},
        {kListFL | kListBL | kListRL, "LST_FL", "친구 목록"},
        {kListFL, "LST_AL", "내가 등록한 목록"},
        {kListFL | kListAL, "LST_AL", "내가 등록한 목록"},
        {kListRL, "LST_RL", "나를 등록한 목록"},
        {kListRL | kListBL, "LST_RL", "나를 등록한 목록"},
        {kListAL, "LST_BL", "등록 대기 목록"},
        {kListBL, "LST_BL", "등록 대기 목록"},
        {kListAL | kListBL, "LST_BL", "등록 대기 목록"},
        {0, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        const TreeGroupSpec* group = PrivacyGroupOf(c.lists);
        // A null key marks rows that expect no group. The pointer must be null, and the rest of
        // the row is skipped.
        if (!c.key) {
            EXPECT_EQ(group, nullptr) << c.lists;
            continue;
        }
        ASSERT_NE(group, nullptr) << c.lists;
        EXPECT_EQ(group->key, QLatin1String(c.key)) << c.lists;
        EXPECT_EQ(group->label, QString::fromUtf8(c.label)) << c.lists;
    }
}

}  // namespace
