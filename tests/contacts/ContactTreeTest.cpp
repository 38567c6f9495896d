// The contact tree as the user sees it, fed by the real contact model: labels
// and their order under each group in every arrangement, counts, fitted
// labels, menus, drags, renames and keys.

#include <gtest/gtest.h>
#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "contacts/ContactModel.h"
#include "contacts/DisplayName.h"
#include "contacts/gui/CContactTree.h"
#include "contacts/gui/CTreeFriend.h"
#include "contacts/gui/CTreeGroup.h"
#include "contacts/gui/ContactTreeHost.h"
#include "platform/EventCode.h"
#include "settings/SettingsStore.h"
#include "tests/contacts/ContactTestFixture.h"
#include "tests/support/RecordingOwner.h"
#include "tests/support/TestUtil.h"
#include "tests/support/TraceCapture.h"

namespace quillon::test {
namespace {

// A main window stand-in: records what the tree asks of it and passes renames
// of contacts on to the model, as the real one does.
class RecordingHost final : public ContactTreeHost {
  public:
    explicit RecordingHost(ListCommands& commands) : m_commands(commands) {}

    // Every command the tree sends to the main window is kept in order; tests read the last one.
    void OnTreeCommand(int command) override { commands.push_back(command); }
    // Records the order in which the tree asks about commands while it builds a menu, and disables
    // the action whose command equals disabledCommand.
    void UpdateCommandUi(int command, QAction& action) override {
        uiAsked.push_back(command);
        if (command == disabledCommand)
            action.setEnabled(false);
    }
    ListCommands& TreeListCommands() override { return m_commands; }
    // Records "account=name" and, when a model is set, forwards the rename to it, so the tree's
    // own label follows the edit.
    void SetCustomName(const QString& account, const QString& name) override {
        customNames.append(account + QLatin1Char('=') + name);
        if (model)
            model->SetCustomName(account, name);
    }
    // Each entry is the key of a group whose expansion the tree reported.
    void OnGroupExpandChanged(const QString& groupKey) override { expandChanges.append(groupKey); }

    ContactModel* model = nullptr;
    int disabledCommand = 0;
    std::vector<int> commands;
    std::vector<int> uiAsked;
    QStringList customNames;
    QStringList expandChanges;

  private:
    // Bound to the fixture's RecordingCommands, which must outlive the host; the fixture declares
    // it first.
    ListCommands& m_commands;
};

// Settings of its own; installed before the tree and the model exist.
class SettingsInDir {
  public:
    // m_dir is declared before m_previous, so the temporary directory exists before its paths are
    // used here.
    SettingsInDir() {
        m_previous = InstallSettings(
            std::make_unique<SettingsStore>(m_dir.filePath(QStringLiteral("quillon_unicode.ini")),
                                            m_dir.filePath(QStringLiteral("user.json"))));
        Settings().CreateIniFile();
    }
    // The store that points into m_dir is handed back and dropped before m_dir removes the
    // directory.
    ~SettingsInDir() { InstallSettings(std::move(m_previous)); }

  private:
    QTemporaryDir m_dir;
    std::unique_ptr<SettingsStore> m_previous;
};

void SetConfig(const IntKey& key, int value) {
    Settings().Set(key, value);
}

class ContactTreeTest : public ::testing::Test {
  protected:
    // Giving the host the model lets contact renames through the editor reach the model; the fixed
    // size keeps label fitting predictable.
    ContactTreeTest() {
        host.model = &model;
        tree.SetHost(&host);
        tree.resize(400, 600);
    }

    // Two groups and five contacts: a online, b offline and booked in both
    // groups, c busy, d only on the reverse list, e offline and blocked.
    void Download() {
        // Groups "0" and "3" come first, so the contacts' group fields refer to groups that
        // already exist.
        model.ApplySessionEvent(EV("LSG"), QStringLiteral("0 친구 0"));
        model.ApplySessionEvent(EV("LSG"), QStringLiteral("3 직장 0"));
        model.ApplySessionEvent(EV("LST"), QStringLiteral("a@x 나영 11 0"));
        model.ApplySessionEvent(EV("LST"), QStringLiteral("b@x 가람 11 0,3"));
        model.ApplySessionEvent(EV("LST"), QStringLiteral("c@x 다솜 3 3"));
        model.ApplySessionEvent(EV("LST"), QStringLiteral("d@x 라희 8"));
        model.ApplySessionEvent(EV("LST"), QStringLiteral("e@x 마루 5 3"));
        // Called after the list, before presence arrives, so the fixed groups are present when
        // contacts go online.
        model.ShowFixedGroups();
        model.ApplySessionEvent(EV("ILN"), QStringLiteral("NLN a@x 나영"));
        model.ApplySessionEvent(EV("ILN"), QStringLiteral("BSY c@x 다솜"));
        // Booking is set last; it marks b's rows bold wherever the arrangement puts them.
        model.SetBookedCall(QStringLiteral("b@x"), true);
    }

    // Rebuild places the existing contacts again under the new settings; the first test shows that
    // the model still holds 5 contacts and 2 groups after each rebuild.
    void Arrange(int sortMode, int offlineTogether) {
        SetConfig(Key::kGroupType, sortMode);
        SetConfig(Key::kGroupOffline, offlineTogether);
        model.Rebuild();
    }

    void Show() {
        tree.show();
        // Waiting for visibility and then draining events lets layout and label fitting finish
        // before labels or rectangles are read.
        ASSERT_TRUE(WaitUntil([&] { return tree.isVisible(); }));
        ProcessEvents();
    }

    // "group: child, child" for every top-level group, in display order.
    QStringList Shown() const {
        // A top-level item that is not a group gets an empty child list, giving a line such as
        // "label: ".
        QStringList lines;
        for (CTreeItem* item : tree.TopLevelItems()) {
            QStringList children;
            if (auto* group = dynamic_cast<CTreeGroup*>(item))
                for (CTreeFriend* contact : tree.Children(*group))
                    children.append(contact->ShownLabel());
            // A group's label carries its count only when it has children, so an empty group reads
            // "name: " with no count.
            lines.append(item->ShownLabel() + QStringLiteral(": ") + children.join(", "));
        }
        return lines;
    }

    // Keys are a group id ("0", "3"), a fixed key ("ONLINE", "OFFLINE", "LST_FL"), or a contact
    // row as account and group key joined by "_", as in "b@x_3".
    CTreeItem& Item(const QString& key) {
        CTreeItem* item = tree.Find(key);
        EXPECT_NE(item, nullptr) << key.toStdString();
        return *item;
    }

    // Coordinates are in viewport space, which is where the mouse, drag and context menu events
    // are sent.
    QPoint CentreOf(const QString& key) {
        return tree.visualRect(tree.IndexOf(Item(key))).center();
    }

    void Select(const QString& key) { tree.setCurrentIndex(tree.IndexOf(Item(key))); }

    // Members are built in order: settings first, so that the tree and the model read the test's
    // store; the model last, since it takes the tree, the commands and the owner.
    SettingsInDir settings;
    RecordingCommands commands;
    RecordingOwner owner;
    CContactTree tree;
    RecordingHost host{commands};
    ContactModel model{tree, commands, &owner};
};

TEST_F(ContactTreeTest, PlacesContactsByEveryArrangementAndRebuildKeepsTheModel) {
    Download();
    struct Case {
        const char* name;
        int sortMode;
        int offlineTogether;
        QStringList shown;
    };
    // In the first arrangement offline contacts leave their groups for one shared group; in the
    // second, b appears once under each of its two groups; d, which is only on the reverse list,
    // shows up only among the privacy lists.
    const Case cases[] = {
        {"groups, offline together",
         1,
         1,
         {"직장 (1): 다솜 (다른 용무 중)", "친구 (1): 나영", "오프라인 (2): 가람, 마루"}},
        {"groups", 1, 0, {"직장 (3): 다솜 (다른 용무 중), 가람, 마루", "친구 (2): 나영, 가람"}},
        {"online and offline",
         0,
         0,
         {"온라인 (2): 나영, 다솜 (다른 용무 중)", "오프라인 (2): 가람, 마루"}},
        {"privacy lists",
         2,
         1,
         {"친구 목록 (2): 나영, 가람", "내가 등록한 목록 (2): 다솜 (다른 용무 중), 마루",
          "나를 등록한 목록 (1): 라희", "등록 대기 목록: "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Arrange(c.sortMode, c.offlineTogether);
        EXPECT_EQ(Shown(), c.shown);
        // Rearranging changes only the tree: the model's contacts and groups stay as downloaded.
        EXPECT_EQ(model.Contacts().size(), 5u);
        EXPECT_EQ(model.Groups().size(), 2u);
    }

    // The booked contact is bold wherever it stands; the others are not.
    Arrange(1, 0);
    const auto bold = [&](const QString& key) {
        return tree.model()->data(tree.IndexOf(Item(key)), Qt::FontRole).value<QFont>().bold();
    };
    EXPECT_TRUE(bold(QStringLiteral("b@x_0")));
    EXPECT_TRUE(bold(QStringLiteral("b@x_3")));
    EXPECT_FALSE(bold(QStringLiteral("a@x_0")));
    // Two groups plus five contact rows: a@x_0, b@x_0, b@x_3, c@x_3 and e@x_3.
    EXPECT_EQ(tree.ItemCount(), 2 + 5);
}

TEST_F(ContactTreeTest, SortsByStatusThenNamesInCollationOrder) {
    // Arranged before any data arrives, so every contact is placed live as its line comes in
    // rather than by a rebuild.
    Arrange(1, 0);
    model.ApplySessionEvent(EV("LSG"), QStringLiteral("0 친구 0"));
    // %20 in a group name stands for a space, as the later label "빈 그룹" shows; this group gets no
    // members.
    model.ApplySessionEvent(EV("LSG"), QStringLiteral("7 빈%20그룹 0"));
    model.ApplySessionEvent(EV("LSG"), QStringLiteral("4 가족 0"));
    const char* entries[] = {"h@x 하늘 11 0",   "g@x 가을 11 0", "n@x 나무 11 0", "bob@x Bob 11 0",
                             "al@x Alice 11 0", "z@x 다리 11 0", "o@x 오리 11 0", "f@x 엄마 11 4"};
    for (const char* entry : entries)
        model.ApplySessionEvent(EV("LST"), QString::fromUtf8(entry));
    // o@x receives no presence, so it stays offline and sorts after the online contacts.
    for (const char* account : {"h@x", "g@x", "n@x", "bob@x", "al@x", "z@x"})
        model.ApplySessionEvent(EV("ILN"), QStringLiteral("NLN %1 x").arg(QLatin1String(account)));
    // Presence brought friendly names "x"; names of their own tell them apart.
    const char* names[][2] = {{"h@x", "하늘"},  {"g@x", "가을"},   {"n@x", "나무"},
                              {"bob@x", "Bob"}, {"al@x", "alice"}, {"z@x", "다리"}};
    for (const auto& [account, name] : names)
        model.SetCustomName(QLatin1String(account), QString::fromUtf8(name));
    // With custom names chosen, labels show the names set just above; o@x has none and keeps its
    // listed name.
    SetConfig(Key::kNameType, kNameCustom);
    model.Rebuild();
    // o@x starts unbooked, so the first check places it only by being offline.
    model.SetBookedCall(QStringLiteral("o@x"), false);

    QStringList labels;
    for (CTreeFriend* contact : tree.Children(*dynamic_cast<CTreeGroup*>(&Item("0"))))
        labels.append(contact->ShownLabel());
    // Hangul in Hangul order, Latin without regard to case (code order would put
    // "Bob" first), the offline one last.
    const QStringList hangul = {"가을", "나무", "다리", "하늘"};
    QStringList hangulShown, latinShown;
    for (const QString& label : labels) {
        if (hangul.contains(label))
            hangulShown.append(label);
        if (label == QLatin1String("alice") || label == QLatin1String("Bob"))
            latinShown.append(label);
    }
    EXPECT_EQ(hangulShown, hangul);
    EXPECT_EQ(latinShown, (QStringList{"alice", "Bob"}));
    // Group 0 holds the six online contacts plus o@x; f@x sits only in group 4.
    ASSERT_EQ(labels.size(), 7);
    EXPECT_EQ(labels.last(), QStringLiteral("오리"));

    // A booked offline contact comes before the other offline ones.
    model.SetBookedCall(QStringLiteral("o@x"), true);
    model.ApplySessionEvent(EV("LST"), QStringLiteral("a0@x 가가 11 0"));
    labels.clear();
    for (CTreeFriend* contact : tree.Children(*dynamic_cast<CTreeGroup*>(&Item("0"))))
        labels.append(contact->ShownLabel());
    // The new offline contact is the eighth row, after the booked o@x at index 6.
    EXPECT_EQ(labels.mid(6), (QStringList{"오리", "가가"}));

    // Groups with members in name order, then the empty group.
    QStringList groups;
    for (CTreeItem* item : tree.TopLevelItems())
        groups.append(item->ShownLabel());
    // 가족 holds only f@x; 친구 holds eight after a0@x joined.
    EXPECT_EQ(groups, (QStringList{"가족 (1)", "친구 (8)", "빈 그룹"}));
}

// What the model tester says is wrong with the model, while it lives.
class ModelComplaints {
  public:
    ModelComplaints() {
        // The handler below cannot capture, because it must convert to a plain QtMessageHandler,
        // so it reaches the live instance through the static Current().
        Current() = this;
        m_previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context,
                                               const QString& text) {
            // Only warnings in the model tester's category are kept; while this handler is
            // installed, other messages are not passed on to m_previous.
            if (type == QtWarningMsg && Current() && qstrcmp(context.category, "qt.modeltest") == 0)
                Current()->lines << text;
        });
    }
    ~ModelComplaints() {
        // The previous handler is restored before Current is cleared, so no call can reach this
        // handler after the pointer is gone.
        qInstallMessageHandler(m_previous);
        Current() = nullptr;
    }
    QStringList lines;

  private:
    static ModelComplaints*& Current() {
        static ModelComplaints* current = nullptr;
        return current;
    }
    QtMessageHandler m_previous;
};

// Hangul names of three syllables, in no relation to the accounts' order.
QString GeneratedName(int i) {
    static const char16_t kSyllables[] = u"김이박최정강조윤장임한오서신권황안송류홍";
    // The minus one drops the terminating null, leaving 20 syllables in the table.
    const int count = int(std::size(kSyllables)) - 1;
    QString name;
    // Each step picks a syllable by n modulo 20 and then divides n by 20; for i = 0, n starts at
    // 13, giving indices 13, 0, 0.
    for (int n = i * 7919 + 13; name.size() < 3; n /= count)
        name += QChar(kSyllables[n % count]);
    return name;
}

// A list several times larger than the tree keeps its rows in at once:
// downloaded into the hidden tree, then changed while it is shown. Under each
// group the rows are always the labels in collation order, the same through
// the view's model as through the items, and the model holds together on
// every change it reports.
TEST_F(ContactTreeTest, LargeListStaysSortedThroughDownloadMovesAndRemovals) {
    constexpr int kContacts = 1100;
    // Built before the tester, so the handler is in place for the tester's first checks, and
    // outlives it, so its last reports are caught too.
    ModelComplaints complaints;
    // In Warning mode the tester reports problems as qt.modeltest warnings instead of failing;
    // complaints collects them.
    QAbstractItemModelTester tester(tree.model(),
                                    QAbstractItemModelTester::FailureReportingMode::Warning);
    // Four-digit, zero-padded numbers: i = 7 gives "u0007@x".
    auto account = [](int i) { return QStringLiteral("u%1@x").arg(i, 4, 10, QLatin1Char('0')); };
    auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        int contacts = 0;
        for (CTreeItem* top : tree.TopLevelItems()) {
            auto* group = dynamic_cast<CTreeGroup*>(top);
            // A failed ASSERT inside this lambda ends only the current check, not the whole test.
            ASSERT_NE(group, nullptr);
            const QList<CTreeFriend*> children = tree.Children(*group);
            QStringList labels;
            for (CTreeFriend* contact : children)
                labels.append(contact->ShownLabel());
            QStringList sorted = labels;
            // stable_sort keeps labels that compare equal in the tree's order, so only pairs that
            // really differ under the collator must already be in order.
            std::stable_sort(sorted.begin(), sorted.end(), [&](const QString& a, const QString& b) {
                return tree.Collator().Compare(a, b) < 0;
            });
            EXPECT_EQ(labels, sorted) << group->Key().toStdString();
            // The group's label is its bare name when empty, or name and count, matching the
            // format the other tests expect.
            EXPECT_EQ(group->ShownLabel(),
                      children.isEmpty()
                          ? group->Name()
                          : QStringLiteral("%1 (%2)").arg(group->Name()).arg(children.size()));
            const QModelIndex parent = tree.IndexOf(*group);
            // Rows are checked through the view's model index by index, so the items and what the
            // view shows cannot differ.
            ASSERT_EQ(tree.model()->rowCount(parent), children.size());
            for (int row = 0; row < children.size(); ++row)
                ASSERT_EQ(tree.ItemOf(tree.model()->index(row, 0, parent)), children[row]) << row;
            EXPECT_TRUE(tree.isExpanded(parent));
            contacts += children.size();
        }
        // Arrange(0, 0) has exactly two top-level groups, which are added to the contact rows
        // counted above.
        EXPECT_EQ(tree.ItemCount(), 2 + contacts);
    };

    Arrange(0, 0);
    for (int i = 0; i < kContacts; ++i)
        model.ApplySessionEvent(EV("LST"),
                                QStringLiteral("%1 %2 11 0").arg(account(i), GeneratedName(i)));
    // Loaded while the tree is still hidden, to check that a hidden tree sorts as well.
    check("downloaded, hidden");
    Show();
    check("shown");
    // No presence has arrived yet, so every contact sits under OFFLINE.
    EXPECT_EQ(Item("OFFLINE").ShownLabel(), QStringLiteral("오프라인 (%1)").arg(kContacts));

    // Every third one comes online, every seventh is renamed (moving it
    // within its group), every eleventh is removed.
    for (int i = 0; i < kContacts; i += 3)
        model.ApplySessionEvent(EV("NLN"),
                                QStringLiteral("NLN %1 %2").arg(account(i), GeneratedName(i)));
    // These custom names are set while friendly names are still shown; switching the name type and
    // rebuilding then moves all of them at once.
    for (int i = 0; i < kContacts; i += 7)
        model.SetCustomName(account(i), GeneratedName(i + kContacts));
    SetConfig(Key::kNameType, kNameCustom);
    model.Rebuild();
    // This second batch is renamed while custom names are already shown, so each rename moves its
    // row live.
    for (int i = 1; i < kContacts; i += 7)
        model.SetCustomName(account(i), GeneratedName(i + 2 * kContacts));
    for (int i = 0; i < kContacts; i += 11)
        model.ApplySessionEvent(EV("REM"), QStringLiteral("FL 9 %1 0").arg(account(i)));
    check("changed while shown");
    int online = 0;
    // Multiples of 3 below 1100 number 367; 34 of them are also multiples of 11 and were removed,
    // leaving 333 online.
    for (int i = 0; i < kContacts; i += 3)
        online += i % 11 != 0;
    EXPECT_EQ(tree.Children(*dynamic_cast<CTreeGroup*>(&Item("ONLINE"))).size(), online);
    EXPECT_EQ(complaints.lines, QStringList());
}

TEST_F(ContactTreeTest, CountsFollowTheServersChanges) {
    // Arranged before Download so that every line is applied live.
    Arrange(1, 0);
    Download();
    EXPECT_EQ(Item("0").ShownLabel(), QStringLiteral("친구 (2)"));
    // a leaves group 0, leaving only b there.
    model.ApplySessionEvent(EV("REM"), QStringLiteral("FL 12 a@x 0"));
    EXPECT_EQ(Item("0").ShownLabel(), QStringLiteral("친구 (1)"));
    model.ApplySessionEvent(EV("REM"), QStringLiteral("FL 13 b@x 0"));
    // With no members left, the count disappears from the label instead of showing zero.
    EXPECT_EQ(Item("0").ShownLabel(), QStringLiteral("친구"));
    model.ApplySessionEvent(EV("ADD"), QStringLiteral("FL 14 a@x 나영 3"));
    // Group 3 already held b, c and e; a makes four.
    EXPECT_EQ(Item("3").ShownLabel(), QStringLiteral("직장 (4)"));
    model.ApplySessionEvent(EV("REG"), QStringLiteral("3 회사 0"));
    EXPECT_EQ(Item("3").ShownLabel(), QStringLiteral("회사 (4)"));
    model.ApplySessionEvent(EV("RMG"), QStringLiteral("3"));
    EXPECT_EQ(tree.Find(QStringLiteral("3")), nullptr);
    EXPECT_EQ(tree.Find(QStringLiteral("c@x_3")), nullptr);
    // Removing group 3 takes its rows with it; only group 0 remains, now empty.
    EXPECT_EQ(tree.ItemCount(), 1);
}

TEST_F(ContactTreeTest, LabelsAreFittedToTheWidthBeforeTheStatus) {
    Arrange(0, 0);
    model.ShowFixedGroups();
    model.ApplySessionEvent(
        EV("LST"), QStringLiteral("long@x 아주아주%20긴%20이름을%20가진%20친구입니다 11 0"));
    model.ApplySessionEvent(
        EV("NLN"), QStringLiteral("BSY long@x 아주아주%20긴%20이름을%20가진%20친구입니다"));
    ASSERT_NO_FATAL_FAILURE(Show());
    const QString key = QStringLiteral("long@x_ONLINE");
    const QString full = QStringLiteral("아주아주 긴 이름을 가진 친구입니다 (다른 용무 중)");
    // At the fixture's 400-pixel width the whole label fits, status included.
    EXPECT_EQ(tree.DisplayedLabel(Item(key)), full);

    // At 170 pixels the name is shortened with dots while the status after it is kept whole.
    tree.resize(170, 400);
    ProcessEvents();
    const QString narrow = tree.DisplayedLabel(Item(key));
    EXPECT_TRUE(narrow.endsWith(QStringLiteral("... (다른 용무 중)"))) << narrow.toStdString();
    EXPECT_TRUE(narrow.startsWith(QStringLiteral("아주"))) << narrow.toStdString();
    EXPECT_LT(narrow.size(), full.size());
    // The shortened text fits inside the viewport width.
    EXPECT_LE(tree.fontMetrics().horizontalAdvance(narrow), tree.viewport()->width());
    // Group names are cut without dots, keeping the count.
    model.ApplySessionEvent(EV("ADG"),
                            QStringLiteral("아주아주%20긴%20그룹%20이름입니다%20정말로 1 0"));
    Arrange(1, 0);
    // long@x joins the new group "1", so the group has one member to count.
    model.ApplySessionEvent(EV("ADD"), QStringLiteral("FL 3 long@x x 1"));
    ProcessEvents();
    const QString group = tree.DisplayedLabel(Item("1"));
    EXPECT_TRUE(group.endsWith(QStringLiteral(" (1)"))) << group.toStdString();
    EXPECT_FALSE(group.contains(QStringLiteral("..."))) << group.toStdString();

    tree.resize(600, 400);
    ProcessEvents();
    // Widening the tree brings back the full label, so fitting is done again from the full text on
    // each resize.
    EXPECT_EQ(tree.DisplayedLabel(Item("long@x_1")), full);
}

class ContactTreeDragTest : public ContactTreeTest {
  protected:
    // Drags `key` over `targetKey` and drops it there; whether the tree took
    // the drop and the item it highlighted meanwhile.
    struct Outcome {
        bool accepted;
        QString highlighted;
    };
    Outcome Drag(const QString& key, const QString& targetKey, Qt::KeyboardModifiers modifiers) {
        const std::unique_ptr<QMimeData> data = tree.MakeDragData(Item(key));
        const QPoint at = CentreOf(targetKey);
        QDragEnterEvent enter(at, Qt::MoveAction | Qt::CopyAction, data.get(), Qt::LeftButton,
                              modifiers);
        // Sent to the viewport, where a view receives drag events.
        QApplication::sendEvent(tree.viewport(), &enter);
        QDragMoveEvent move(at, Qt::MoveAction | Qt::CopyAction, data.get(), Qt::LeftButton,
                            modifiers);
        QApplication::sendEvent(tree.viewport(), &move);
        // Read between the move and the drop, because the drop clears the highlight, as the check
        // below expects.
        Outcome outcome{move.isAccepted(),
                        tree.DropHighlight() ? tree.DropHighlight()->Key() : QString()};
        QDropEvent drop(at, Qt::MoveAction | Qt::CopyAction, data.get(), Qt::LeftButton, modifiers);
        QApplication::sendEvent(tree.viewport(), &drop);
        EXPECT_EQ(tree.DropHighlight(), nullptr);
        return outcome;
    }
};

TEST_F(ContactTreeDragTest, DropsAskTheServerToMoveOrCopyAndNothingElse) {
    struct Case {
        const char* name;
        int sortMode;
        const char* item;
        const char* target;
        Qt::KeyboardModifiers modifiers;
        QStringList sent;
    };
    const Case cases[] = {
        {"move", 1, "a@x_0", "3", Qt::NoModifier, {"ADD FL a@x 3", "REM FL a@x 0"}},
        {"copy with Ctrl", 1, "a@x_0", "3", Qt::ControlModifier, {"ADD FL a@x 3"}},
        {"own group", 1, "a@x_0", "0", Qt::NoModifier, {}},
        {"onto a contact", 1, "a@x_0", "c@x_3", Qt::NoModifier, {}},
        {"already in the target", 1, "b@x_0", "3", Qt::NoModifier, {}},
        {"onto ONLINE", 0, "e@x_OFFLINE", "ONLINE", Qt::NoModifier, {}},
        {"privacy list", 2, "a@x_LST_FL", "LST_AL", Qt::NoModifier, {}},
    };
    Download();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Arrange(c.sortMode, 0);
        ASSERT_NO_FATAL_FAILURE(Show());
        commands.sent.clear();
        const Outcome outcome = Drag(QLatin1String(c.item), QLatin1String(c.target), c.modifiers);
        // Every case that sends nothing is expected to be refused, except the one where the
        // contact is already in the target: that drop is accepted and highlighted but still sends
        // nothing.
        const bool refused = c.sent.isEmpty() && QLatin1String(c.name) != "already in the target";
        EXPECT_EQ(outcome.accepted, !refused);
        EXPECT_EQ(outcome.highlighted, refused ? QString() : QLatin1String(c.target));
        // A plain move sends the add before the removal; Ctrl copies by sending only the add.
        EXPECT_EQ(commands.sent, c.sent);
    }
    // Nothing changed locally; the echoes move the contact.
    Arrange(1, 0);
    EXPECT_NE(tree.Find(QStringLiteral("a@x_0")), nullptr);
    model.ApplySessionEvent(EV("ADD"), QStringLiteral("FL 20 a@x 나영 3"));
    model.ApplySessionEvent(EV("REM"), QStringLiteral("FL 21 a@x 0"));
    // Only the server's echoes change the tree; the drops above left it unchanged.
    EXPECT_EQ(tree.Find(QStringLiteral("a@x_0")), nullptr);
    EXPECT_NE(tree.Find(QStringLiteral("a@x_3")), nullptr);
}

TEST_F(ContactTreeDragTest, ContactsUnderOnlineAndOfflineCannotBeDragged) {
    Download();
    // With offline contacts together, b stands under OFFLINE, where dragging is refused; a stays
    // in group 0, where it is allowed.
    Arrange(1, 1);
    const auto draggable = [&](const char* key) {
        return tree.model()->flags(tree.IndexOf(Item(QLatin1String(key)))) & Qt::ItemIsDragEnabled;
    };
    EXPECT_TRUE(draggable("a@x_0"));
    EXPECT_FALSE(draggable("b@x_OFFLINE"));
    EXPECT_FALSE(draggable("0"));
}

TEST_F(ContactTreeDragTest, HoveringACollapsedGroupOpensIt) {
    Download();
    Arrange(1, 0);
    ASSERT_NO_FATAL_FAILURE(Show());
    auto& work = dynamic_cast<CTreeGroup&>(Item("3"));
    tree.SetGroupExpanded(work, false, false);
    ASSERT_FALSE(work.IsExpanded());
    Drag(QStringLiteral("a@x_0"), QStringLiteral("3"), Qt::ControlModifier);
    EXPECT_TRUE(work.IsExpanded());
    // Exactly one entry: the collapse done here through SetGroupExpanded left none, and opening on
    // hover left one.
    EXPECT_EQ(host.expandChanges, QStringList{"3"});
}

TEST_F(ContactTreeTest, DroppedFilesAreTraced) {
    Download();
    Arrange(1, 0);
    ASSERT_NO_FATAL_FAILURE(Show());
    // Held in an optional so that capture can end before the checks, once its lines have been
    // copied.
    std::optional<TraceCapture> capture(std::in_place);
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile("/tmp/사진.png"), QUrl::fromLocalFile("/tmp/b.txt")});
    const QPoint at = CentreOf(QStringLiteral("a@x_0"));
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tree.viewport(), &enter);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tree.viewport(), &drop);
    const QStringList traced = capture->lines;
    capture.reset();
    EXPECT_TRUE(traced.contains(QStringLiteral("/tmp/사진.png")));
    EXPECT_TRUE(traced.contains(QStringLiteral("/tmp/b.txt")));
    // Dropping files only traces them; no command goes to the server.
    EXPECT_TRUE(commands.sent.isEmpty());
}

// Opens the context menu at `at` with a right click, hands the open menu to
// `inspect` and returns the command the host received (0: none).
int ChooseFromMenu(CContactTree& tree, RecordingHost& host, const QPoint& at,
                   const std::function<void(QMenu&)>& inspect) {
    bool seen = false;
    // The context menu runs its own event loop inside sendEvent below; this timer fires inside
    // that loop, while the menu is the active popup.
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        // With no active popup, seen stays false and the check below fails.
        if (!menu)
            return;
        seen = true;
        inspect(menu[0]);
        // An inspector that chooses nothing leaves the menu open; closing it here ends the menu's
        // loop so sendEvent returns.
        if (menu->isVisible())
            menu->close();
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, tree.viewport()->mapToGlobal(at));
    QApplication::sendEvent(tree.viewport(), &event);
    EXPECT_TRUE(seen);
    // Only the latest command counts; earlier ones from the same test stay in the list.
    return host.commands.empty() ? 0 : host.commands.back();
}

QStringList Entries(const QMenu& menu) {
    QStringList texts;
    for (const QAction* action : menu.actions())
        texts.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    return texts;
}

void Choose(QMenu& menu, const QString& text) {
    for (QAction* action : menu.actions())
        if (action->text() == text) {
            // Return on the active action triggers it, as a user choosing it from the keyboard
            // would.
            menu.setActiveAction(action);
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(&menu, &enter);
            return;
        }
    ADD_FAILURE() << "no entry " << text.toStdString();
}

TEST_F(ContactTreeTest, ContextMenusShowTheEntriesAndSendTheChosenCommand) {
    Download();
    Arrange(1, 0);
    ASSERT_NO_FATAL_FAILURE(Show());
    // Every action whose command the host is asked about with this number is disabled.
    host.disabledCommand = 32800;

    QStringList entries;
    bool accountEnabled = true, unblockEnabled = true;
    const int chosen = ChooseFromMenu(tree, host, CentreOf("c@x_3"), [&](QMenu& menu) {
        entries = Entries(menu);
        accountEnabled = menu.actions().first()->isEnabled();
        unblockEnabled = menu.actions()[5]->isEnabled();
        Choose(menu, QStringLiteral("대화 차단(&B)"));
    });
    EXPECT_EQ(entries,
              (QStringList{"c@x", "-", "대화 하기(&C)", "-", "대화 차단(&B)", "차단 해제(&U)",
                           "친구 삭제(&D)", "-", "친구 대화명 바꾸기(&R)", "채팅 예약(&S)"}));
    // The first entry, the account, is disabled although it is not among the commands asked about.
    EXPECT_FALSE(accountEnabled);
    EXPECT_FALSE(unblockEnabled);
    EXPECT_EQ(chosen, 32777);
    // Six commands are asked about, in menu order, one for each command entry after the account.
    EXPECT_EQ(host.uiAsked, (std::vector<int>{32824, 32777, 32800, 32776, 32841, 32849}));
    // The right click also selected the contact under the pointer.
    EXPECT_EQ(tree.SelectedItem(), &Item("c@x_3"));

    host.uiAsked.clear();
    const int groupChosen = ChooseFromMenu(tree, host, CentreOf("3"), [&](QMenu& menu) {
        entries = Entries(menu);
        Choose(menu, QStringLiteral("그룹 채팅"));
    });
    EXPECT_EQ(entries, (QStringList{"그룹 이름 바꾸기(&R)", "그룹 삭제(&D)", "-", "그룹 추가(&A)",
                                    "대화 상대 추가(&F)", "-", "그룹 채팅"}));
    EXPECT_EQ(groupChosen, 32824);
    EXPECT_EQ(host.uiAsked, (std::vector<int>{32784, 32799, 32783, 32775, 32824}));

    // Closing the menu without a choice sends nothing.
    host.commands.clear();
    // The inspector chooses nothing, so ChooseFromMenu closes the menu itself.
    ChooseFromMenu(tree, host, CentreOf("a@x_0"), [](QMenu&) {});
    EXPECT_TRUE(host.commands.empty());
}

class ContactTreeEditTest : public ContactTreeTest {
  protected:
    // The editor is looked up as a child of the viewport each time, so null means no editor is
    // open.
    QLineEdit* Editor() { return tree.viewport()->findChild<QLineEdit*>(); }

    // Types `text` into the open editor and presses Enter.
    void Commit(const QString& text) {
        QLineEdit* editor = Editor();
        ASSERT_NE(editor, nullptr);
        editor->setText(text);
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(editor, &enter);
        // Events are drained so the commit is finished before the tree is checked.
        ProcessEvents();
    }
};

TEST_F(ContactTreeEditTest, GroupRenamesGoToTheServerOnlyWhenAllowedAndChanged) {
    // A second group named 직장 exists as "7" before the download's groups arrive.
    model.ApplySessionEvent(EV("LSG"), QStringLiteral("7 직장 0"));
    Download();
    Arrange(1, 1);
    ASSERT_NO_FATAL_FAILURE(Show());
    // Neither group 0 nor the fixed OFFLINE group opens an editor.
    for (const char* refused : {"0", "OFFLINE"}) {
        SCOPED_TRACE(refused);
        Select(QLatin1String(refused));
        tree.EditSelectedLabel();
        EXPECT_EQ(Editor(), nullptr);
    }

    struct Case {
        const char* typed;
        QStringList sent;
    };
    // Only a name that differs from the current one and is not empty is sent.
    const Case cases[] = {{"직장", {}}, {"", {}}, {"회사 일", {"REG 3 회사 일"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        commands.sent.clear();
        Select(QStringLiteral("3"));
        tree.EditSelectedLabel();
        ASSERT_NE(Editor(), nullptr);
        EXPECT_EQ(Editor()->text(), QStringLiteral("직장"));
        Commit(QString::fromUtf8(c.typed));
        EXPECT_EQ(commands.sent, c.sent);
    }
    // The label keeps the old name because the server has not echoed the rename; with offline
    // contacts together, c is the one member left in group 3.
    EXPECT_EQ(Item("3").ShownLabel(), QStringLiteral("직장 (1)"));
}

TEST_F(ContactTreeEditTest, ContactRenamesSetTheCustomName) {
    Download();
    Arrange(1, 0);
    ASSERT_NO_FATAL_FAILURE(Show());
    model.SetCustomName(QStringLiteral("c@x"), QStringLiteral("옛 별명"));
    Select(QStringLiteral("c@x_3"));
    tree.EditSelectedLabel();
    ASSERT_NE(Editor(), nullptr);
    // The editor starts from the custom name, not the shown label.
    EXPECT_EQ(Editor()->text(), QStringLiteral("옛 별명"));
    Commit(QStringLiteral("동료"));
    EXPECT_EQ(host.customNames, QStringList{"c@x=동료"});
    // The rename went through the host to the model, and the label now shows the new custom name.
    EXPECT_EQ(Item("c@x_3").ShownLabel(), QStringLiteral("동료 다솜 (다른 용무 중)"));

    // Escape leaves the name as it was.
    Select(QStringLiteral("c@x_3"));
    tree.EditSelectedLabel();
    ASSERT_NE(Editor(), nullptr);
    Editor()->setText(QStringLiteral("버려질 이름"));
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(Editor(), &escape);
    ProcessEvents();
    EXPECT_EQ(host.customNames, QStringList{"c@x=동료"});

    // F2 opens the same editor from the keyboard.
    Select(QStringLiteral("c@x_3"));
    QKeyEvent f2(QEvent::KeyPress, Qt::Key_F2, Qt::NoModifier);
    // Sent to the tree itself, not the viewport, as a keyboard event would be.
    QApplication::sendEvent(&tree, &f2);
    ASSERT_NE(Editor(), nullptr);
    EXPECT_EQ(Editor()->text(), QStringLiteral("동료"));
    Commit(QStringLiteral("짝꿍"));
    // The editor opened with the name committed before, not with the text abandoned on Escape.
    EXPECT_EQ(host.customNames, (QStringList{"c@x=동료", "c@x=짝꿍"}));
}

TEST_F(ContactTreeTest, KeysClicksAndExpansion) {
    Download();
    Arrange(1, 0);
    ASSERT_NO_FATAL_FAILURE(Show());
    // Both user groups start expanded, listed in display order, and nothing has been reported yet.
    EXPECT_EQ(tree.ExpandedUserGroupIds(), (QStringList{"3", "0"}));
    EXPECT_TRUE(host.expandChanges.isEmpty());

    // A click on a group closes it (reported); a second one opens it again.
    const auto click = [&](const QPoint& at, QEvent::Type type) {
        // The press (or double click) is followed by a release, which completes the click.
        QMouseEvent event(type, at, tree.viewport()->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(tree.viewport(), &event);
        QMouseEvent release(QEvent::MouseButtonRelease, at, tree.viewport()->mapToGlobal(at),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(tree.viewport(), &release);
    };
    click(CentreOf("3"), QEvent::MouseButtonPress);
    EXPECT_EQ(tree.ExpandedUserGroupIds(), QStringList{"0"});
    EXPECT_EQ(host.expandChanges, QStringList{"3"});
    // A closed group's picture becomes tree image 1.
    EXPECT_EQ(
        tree.model()->data(tree.IndexOf(Item("3")), Qt::DecorationRole).value<QPixmap>().toImage(),
        TreeImage(1).toImage());
    click(CentreOf("3"), QEvent::MouseButtonPress);
    EXPECT_EQ(tree.ExpandedUserGroupIds(), (QStringList{"3", "0"}));

    // Double click and Enter open a contact; neither does anything for a group.
    click(CentreOf("a@x_0"), QEvent::MouseButtonDblClick);
    EXPECT_EQ(host.commands, std::vector<int>{32824});
    Select(QStringLiteral("c@x_3"));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(&tree, &enter);
    // Enter on a contact sends the same command as a double click.
    EXPECT_EQ(host.commands, (std::vector<int>{32824, 32824}));
    Select(QStringLiteral("0"));
    QApplication::sendEvent(&tree, &enter);
    EXPECT_EQ(host.commands.size(), 2u);
    // Enter on a group sends nothing and leaves the group selected.
    EXPECT_EQ(tree.SelectedItem(), &Item("0"));
}

TEST_F(ContactTreeTest, PicturesFollowListsAndStatus) {
    Download();
    Arrange(0, 0);
    struct Case {
        const char* key;
        int image;
    };
    // a online on AL, c busy on AL, b offline, e blocked and offline.
    const Case cases[] = {
        {"a@x_ONLINE", 3}, {"c@x_ONLINE", 5}, {"b@x_OFFLINE", 2}, {"e@x_OFFLINE", 7}};
    for (const Case& c : cases)
        EXPECT_EQ(Item(QLatin1String(c.key)).Image(false), c.image) << c.key;
    // The presence change moves e out of OFFLINE, so its row is now found under e@x_ONLINE.
    model.ApplySessionEvent(EV("NLN"), QStringLiteral("AWY e@x 마루"));
    EXPECT_EQ(Item("e@x_ONLINE").Image(false), 6);
    model.ApplySessionEvent(EV("NLN"), QStringLiteral("IDL a@x 나영"));
    EXPECT_EQ(Item("a@x_ONLINE").Image(false), 4);
    // Group pictures are asked for with true; ONLINE gets picture 0.
    EXPECT_EQ(Item("ONLINE").Image(true), 0);
}

TEST(ContactTreeCreation, StartsHiddenAndEmpty) {
    SettingsInDir settings;
    QWidget window;
    // Parented to a window, the tree stays hidden even after its window is shown.
    CContactTree tree(&window);
    window.show();
    EXPECT_FALSE(tree.isVisible());
    EXPECT_EQ(tree.ItemCount(), 0);
    EXPECT_EQ(tree.SelectedItem(), nullptr);
}

}  // namespace
}  // namespace quillon::test
