/*
 * Drives a shown CRichView through its public calls and through synthetic Qt input events, then
 * checks the text document it builds. The fixture owns one view and a log of link clicks.
 * Recording makes links that append to that log, PointOf turns a document position into a viewport
 * point, and ClickAt and Key deliver events with sendEvent, which returns only after the event has
 * been handled. The tests cover attribute strings, link ranges that survive later edits, edits
 * refused inside links, plain-text paste, clearing, and auto-scroll, which waits on the event loop
 * through WaitUntil.
 */
#include <gtest/gtest.h>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <vector>

#include "markup/gui/CRichView.h"
#include "tests/support/TestUtil.h"

using namespace quillon;
using quillon::test::WaitUntil;

namespace {

// What links were clicked, with the ranges they were handed.
struct Click {
    // The id that was given to Recording.
    int link;
    // The start and end that the view passed to the link's function.
    RichRange range;
    // The defaulted equality lets whole vectors of clicks be compared with one EXPECT_EQ.
    friend bool operator==(const Click&, const Click&) = default;
};

class RichViewTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The fixed size gives the view a viewport, so the text is laid out, cursorRect has real
        // geometry and the scroll bar gets a range.
        view.resize(320, 160);
        view.show();
    }

    // A link that records its clicks under `id`.
    std::unique_ptr<CRichLink> Recording(int id) {
        // Each call appends one entry, so the order of clicks is the order in which the view
        // called its links.
        return CRichLink::FromFunction([this, id](int start, int end) {
            clicks.push_back({id, {start, end}});
        });
    }

    // Where the user would click on the character at `position`, `fraction`
    // of its width from its left edge.
    QPoint PointOf(int position, double fraction = 0.5) {
        // A character's width is measured as the horizontal distance between the caret rectangles
        // before and after it: with lefts of 40 and 52 and a fraction of 0.3, x is 40 + int(12 *
        // 0.3) = 43.
        QTextCursor at(view.document());
        at.setPosition(position);
        const QRect before = view.cursorRect(at);
        at.setPosition(position + 1);
        const QRect after = view.cursorRect(at);
        return QPoint(before.left() + int((after.left() - before.left()) * fraction),
                      before.center().y());
    }

    void ClickAt(QPoint point) {
        // QMouseEvent carries both the local point and the global point.
        const QPoint global = view.viewport()->mapToGlobal(point);
        QMouseEvent press(QEvent::MouseButtonPress, point, global, Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        // Mouse events are addressed to the viewport, not to the view itself.
        QApplication::sendEvent(view.viewport(), &press);
        // The release reports no buttons held, because the left button has just gone up.
        QMouseEvent release(QEvent::MouseButtonRelease, point, global, Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(view.viewport(), &release);
    }

    // Only a press is sent. The text is what the key types, so Backspace and Delete pass none and
    // Ctrl+V passes its control character.
    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {}) {
        QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
        QApplication::sendEvent(&view, &press);
    }

    static QPixmap Picture(QColor colour) {
        // A solid 19x19 square, whose colour tells the pictures apart.
        QPixmap picture(19, 19);
        picture.fill(colour);
        return picture;
    }

    CRichView view;
    std::vector<Click> clicks;
};

TEST_F(RichViewTest, AttributesReachTheTextAndChangeOnlyWhatTheyName) {
    view.SetAttributes(QStringLiteral(
        "font=Times%20New%20Roman size=12 bold=1 color=red leftmargin=300 align=center"));
    // The "\n" ends the first block, so the next append starts the second block.
    view.AppendText(QStringLiteral("첫째\n"));
    // Only bold and leftmargin are named here: font, size, colour and alignment must carry over
    // into the second block.
    view.SetAttributes(QStringLiteral("bold=0 leftmargin=0"));
    view.AppendText(QStringLiteral("둘째"));

    const QTextBlock first = view.document()->begin();
    const QTextBlock second = first.next();
    ASSERT_EQ(first.text(), QStringLiteral("첫째"));
    ASSERT_EQ(second.text(), QStringLiteral("둘째"));
    // The mask drops vertical flags, so only the horizontal alignment is compared.
    EXPECT_EQ(first.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    EXPECT_DOUBLE_EQ(first.blockFormat().leftMargin(), 20.0);  // 300 twips
    EXPECT_DOUBLE_EQ(second.blockFormat().leftMargin(), 0.0);
    EXPECT_EQ(second.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);

    // The first fragment of each block carries the format that its text was appended with.
    const QTextCharFormat a = first.begin().fragment().charFormat();
    const QTextCharFormat b = second.begin().fragment().charFormat();
    EXPECT_EQ(a.fontWeight(), QFont::Bold);
    EXPECT_EQ(b.fontWeight(), QFont::Normal);
    for (const QTextCharFormat& f : {a, b}) {
        EXPECT_EQ(f.foreground().color(), QColor(Qt::red));
        EXPECT_DOUBLE_EQ(f.fontPointSize(), 12.0);
        EXPECT_EQ(f.fontFamilies().toStringList(), QStringList{QStringLiteral("Times New Roman")});
    }
    // Blocks are joined by "\n", and no newline follows the last one.
    EXPECT_EQ(view.GetText(), QStringLiteral("첫째\n둘째"));
}

TEST_F(RichViewTest, LinksMapBackToTheirObjectsAfterLaterAppendsAndEdits) {
    view.setReadOnly(true);
    view.AppendText(QStringLiteral("파일 받기: "));
    // The link is handed over. The returned pointer is the key for LinkRanges, LinkNumber and
    // FindLink.
    CRichLink* accept = view.BeginLink(Recording(1));
    view.AppendText(QStringLiteral("[수"));
    // The link stays on until EndLink: a second append joins the same range.
    EXPECT_TRUE(view.CurrentCharFormat().Has(RichCharFormat::kLink));
    view.AppendText(QStringLiteral("락]"));
    view.EndLink();
    view.AppendText(QStringLiteral(" "));
    CRichLink* refuse = view.BeginLink(Recording(2));
    view.AppendText(QStringLiteral("[거절]"));
    view.EndLink();
    view.AppendText(QStringLiteral("\n"));
    CRichLink* picture = nullptr;
    {
        auto link = Recording(3);
        // The pointer is taken before std::move hands the link to InsertBitmap.
        picture = link.get();
        ASSERT_TRUE(view.InsertBitmap(Picture(Qt::blue), std::move(link)));
    }
    ASSERT_TRUE(view.InsertBitmap(Picture(Qt::green)));  // no link
    EXPECT_FALSE(view.CurrentCharFormat().Has(RichCharFormat::kLink));

    // Later text, before and after the links, moves them.
    for (int i = 0; i < 5; ++i)
        view.AppendText(QStringLiteral("\n나중 줄 %1").arg(i));
    // Replacing the 2 characters at the start with 8 shifts every link 6 places later.
    view.SetSelection(0, 2);
    view.ReplaceSelection(QStringLiteral("새로 받은 파일"));

    const QString acceptText = QStringLiteral("[수락]");
    const QString refuseText = QStringLiteral("[거절]");
    ASSERT_EQ(view.LinkRanges(accept).size(), 1u);
    ASSERT_EQ(view.LinkRanges(refuse).size(), 1u);
    ASSERT_EQ(view.LinkRanges(picture).size(), 1u);
    const RichRange acceptRange = view.LinkRanges(accept).front();
    const RichRange refuseRange = view.LinkRanges(refuse).front();
    const RichRange pictureRange = view.LinkRanges(picture).front();
    EXPECT_EQ(view.TextInRange(acceptRange), acceptText);
    EXPECT_EQ(view.TextInRange(refuseRange), refuseText);
    // A picture occupies a single character of the document.
    EXPECT_EQ(pictureRange.end - pictureRange.start, 1);
    EXPECT_NE(view.LinkNumber(accept), view.LinkNumber(refuse));
    EXPECT_EQ(view.FindLink(view.LinkNumber(refuse)), refuse);

    std::vector<Click> signalled;
    // The signal must report the same link and range as the link's own function.
    QObject::connect(&view, &CRichView::linkClicked, [&](CRichLink* link, int start, int end) {
        signalled.push_back({link == accept ? 1 : link == refuse ? 2 : 3, {start, end}});
    });

    // Each character of a link (near either edge too), the linked picture, then
    // text and a plain picture.
    for (int p = acceptRange.start; p < acceptRange.end; ++p)
        ClickAt(PointOf(p));
    // Fractions of 0.3 and 0.85 test clicks near the left edge of the first character and the
    // right edge of the last.
    ClickAt(PointOf(acceptRange.start, 0.3));
    ClickAt(PointOf(acceptRange.end - 1, 0.85));
    ClickAt(PointOf(refuseRange.start + 1));
    ClickAt(PointOf(pictureRange.start));
    // Two before the link is the colon of the label, which is plain text.
    ClickAt(PointOf(acceptRange.start - 2));
    // The character after the blue picture is the green picture, which has no link.
    ClickAt(PointOf(pictureRange.start + 1));

    std::vector<Click> want;
    // [수락] is 4 characters, so this gives 4 entries plus 2 for the edge clicks: 6 in all.
    for (int p = acceptRange.start; p < acceptRange.end + 2; ++p)
        want.push_back({1, acceptRange});
    want.push_back({2, refuseRange});
    want.push_back({3, pictureRange});
    EXPECT_EQ(clicks, want);
    EXPECT_EQ(signalled, want);

    // Answered: the whole offer, from the blank before [수락] through [거절],
    // becomes plain text; clicking there reaches nobody any more.
    clicks.clear();
    view.SetSelection(acceptRange.start - 1, refuseRange.end);
    // Without link=0 and the colour change, the replacement could take on the link's format.
    view.SetAttributes(QStringLiteral("color=black link=0"));
    view.ReplaceSelection(acceptText);
    EXPECT_TRUE(view.LinkRanges(accept).empty());
    EXPECT_TRUE(view.LinkRanges(refuse).empty());
    EXPECT_EQ(view.LinkAt(acceptRange.start), nullptr);
    ClickAt(PointOf(acceptRange.start));
    EXPECT_TRUE(clicks.empty());
    // The picture after it still answers, at its new place.
    const RichRange moved = view.LinkRanges(picture).front();
    // The removed span runs from the blank before [수락] to the end of [거절], which is
    // refuseRange.end - acceptRange.start + 1 characters; 4 are put back. With [수락] at a..a+4 and
    // [거절] at a+5..a+9, 10 go, 4 come, and the picture moves 6 earlier.
    EXPECT_EQ(moved.start, pictureRange.start - (refuseRange.end - acceptRange.start + 1) +
                               int(acceptText.size()));
    ClickAt(PointOf(moved.start));
    EXPECT_EQ(clicks, (std::vector<Click>{{3, moved}}));
}

TEST_F(RichViewTest, UserCannotEditLinkTextInAnEditableView) {
    // The text becomes "ab [link] cd", with the link over positions 3 to 9.
    view.AppendText(QStringLiteral("ab "));
    CRichLink* link = view.BeginLink(Recording(1));
    view.AppendText(QStringLiteral("[link]"));
    view.EndLink();
    view.AppendText(QStringLiteral(" cd"));
    const QString original = view.GetText();
    const RichRange range = view.LinkRanges(link).front();

    struct Edit {
        const char* name;
        RichRange selection;  // caret when empty
        int key;
        Qt::KeyboardModifiers modifiers;
        QString text;
    };
    // Each edit would remove or change a link character, or split the link: Backspace at its end
    // would take the "]", Delete at its start the "[", and each selection overlaps it.
    const Edit refused[] = {
        {"typing inside", {range.start + 2, range.start + 2}, Qt::Key_X, {}, "x"},
        {"Enter inside", {range.start + 2, range.start + 2}, Qt::Key_Return, {}, "\r"},
        {"Backspace after its end", {range.end, range.end}, Qt::Key_Backspace, {}, {}},
        {"Delete before its start", {range.start, range.start}, Qt::Key_Delete, {}, {}},
        {"Ctrl+Backspace after its end",
         {range.end, range.end},
         Qt::Key_Backspace,
         Qt::ControlModifier,
         {}},
        {"typing over a selection across it", {1, range.start + 1}, Qt::Key_X, {}, "x"},
        {"Delete of a selection across it", {range.end - 1, range.end + 2}, Qt::Key_Delete, {}, {}},
        {"Cut of a selection across it", {0, range.end}, Qt::Key_X, Qt::ControlModifier, {}},
    };
    for (const Edit& edit : refused) {
        SCOPED_TRACE(edit.name);
        view.SetSelection(edit.selection.start, edit.selection.end);
        Key(edit.key, edit.modifiers, edit.text);
        // Each refused edit leaves the text as it was, so every case starts from the same
        // document.
        EXPECT_EQ(view.GetText(), original);
        EXPECT_EQ(view.LinkRanges(link), std::vector<RichRange>{range});
    }

    // Next to the link the user types freely, and the new text is no link.
    view.SetSelection(range.end, range.end);
    Key(Qt::Key_Z, {}, QStringLiteral("z"));
    view.SetSelection(range.start, range.start);
    Key(Qt::Key_Y, {}, QStringLiteral("y"));
    view.SetSelection(0, 0);
    Key(Qt::Key_Delete);
    // "z" after the link, "y" before it, and the removal of "a" give this text.
    EXPECT_EQ(view.GetText(), QStringLiteral("b y[link]z cd"));
    const RichRange now = view.LinkRanges(link).front();
    EXPECT_EQ(view.TextInRange(now), QStringLiteral("[link]"));
    // The characters just outside the link are plain text, so the typed text did not join the
    // link.
    EXPECT_EQ(view.LinkAt(now.end), nullptr);
    EXPECT_EQ(view.LinkAt(now.start - 1), nullptr);
}

// A pane whose Ctrl+V does its own thing.
class CountingPasteView : public CRichView {
  public:
    int pastes = 0;

  protected:
    // Ctrl+V reaches this hook, which only counts and inserts nothing.
    void Paste() override { ++pastes; }
};

TEST_F(RichViewTest, PasteIsPlainTextAndOverridable) {
    // The clipboard takes ownership of the mime data. It offers bold red HTML and plain text, and
    // only the plain text may arrive.
    auto* data = new QMimeData;
    data->setHtml(QStringLiteral("<b style=\"color:red\">굵은</b> 글"));
    data->setText(QStringLiteral("굵은 글"));
    QApplication::clipboard()->setMimeData(data);

    CountingPasteView overridden;
    overridden.AppendText(QStringLiteral("x"));
    // "\x16" is the control character that Ctrl+V types.
    QKeyEvent ctrlV(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier, QStringLiteral("\x16"));
    QApplication::sendEvent(&overridden, &ctrlV);
    EXPECT_EQ(overridden.pastes, 1);
    EXPECT_EQ(overridden.GetText(), QStringLiteral("x"));

    // The base pastes the text alone, in the typing format.
    view.SetDefaultAttributes(QStringLiteral("font=Gulim color=blue size=11"));
    Key(Qt::Key_V, Qt::ControlModifier, QStringLiteral("\x16"));
    EXPECT_EQ(view.GetText(), QStringLiteral("굵은 글"));
    const QTextCharFormat pasted = view.document()->begin().begin().fragment().charFormat();
    EXPECT_NE(pasted.fontWeight(), QFont::Bold);
    EXPECT_EQ(pasted.foreground().color(), QColor(Qt::blue));
    EXPECT_DOUBLE_EQ(pasted.fontPointSize(), 11.0);

    // Appends stay out of the undo history: undo takes back the paste only.
    view.AppendText(QStringLiteral("!"));
    EXPECT_FALSE(view.document()->isUndoAvailable());

    // A read-only pane pastes nothing.
    CRichView reading;
    // A fresh view, so its empty text shows that nothing was pasted.
    reading.setReadOnly(true);
    QKeyEvent again(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier, QStringLiteral("\x16"));
    QApplication::sendEvent(&reading, &again);
    EXPECT_EQ(reading.GetText(), QString());
}

TEST_F(RichViewTest, GetTextAndSetTextClearPicturesAndText) {
    view.AppendText(QStringLiteral("a"));
    view.InsertBitmap(Picture(Qt::red));
    view.AppendText(QStringLiteral("b"));
    // The true argument also clears the view, as the next check shows. The picture adds nothing to
    // the returned text.
    EXPECT_EQ(view.GetText(true), QStringLiteral("ab"));
    EXPECT_EQ(view.GetText(), QString());
    EXPECT_EQ(view.TextLength(), 0);
    view.AppendText(QStringLiteral("keep"));
    // "\r\n" becomes a single block break, so two blocks remain.
    view.SetText(QStringLiteral("new\r\nline"));
    EXPECT_EQ(view.GetText(), QStringLiteral("new\nline"));
    EXPECT_EQ(view.document()->blockCount(), 2);
    view.SetText({});
    EXPECT_EQ(view.TextLength(), 0);
}

// Fills the pane past its height, one line per append.
void AppendLines(CRichView& view, int count, int from = 0) {
    // Each text ends with "\n", so every append adds one line.
    for (int i = 0; i < count; ++i)
        view.AppendText(QStringLiteral("줄 %1\n").arg(from + i));
}

TEST_F(RichViewTest, AutoScrollFollowsOnlyAReaderAtTheBottom) {
    view.setReadOnly(true);
    view.SetAutoScroll(true);
    QScrollBar* bar = view.verticalScrollBar();

    AppendLines(view, 40);
    // Layout and scrolling happen through the event loop, so the test waits for them instead of
    // checking at once.
    ASSERT_TRUE(WaitUntil([&] { return bar->maximum() > 0 && bar->value() == bar->maximum(); }));

    // The reader scrolls up: new text does not move the pane.
    bar->setValue(bar->maximum() / 3);
    const int reading = bar->value();
    const int oldMaximum = bar->maximum();
    AppendLines(view, 20, 40);
    // The range must first grow from the new lines. Then ProcessEvents lets any pending scroll run
    // before the position is checked.
    ASSERT_TRUE(WaitUntil([&] { return bar->maximum() > oldMaximum; }));
    quillon::test::ProcessEvents();
    EXPECT_EQ(bar->value(), reading);
    EXPECT_FALSE(view.IsAtBottom());

    // Back at the bottom, the pane follows again.
    bar->setValue(bar->maximum());
    AppendLines(view, 20, 60);
    EXPECT_TRUE(WaitUntil([&] { return bar->value() == bar->maximum(); }));

    // Cleared, it follows from the start.
    view.SetText({});
    AppendLines(view, 40);
    EXPECT_TRUE(WaitUntil([&] { return bar->maximum() > 0 && bar->value() == bar->maximum(); }));

    // A pane without auto-scroll stays where it is.
    CRichView still;
    // The same size as the fixture's view, so 40 lines overflow it too.
    still.resize(320, 160);
    still.show();
    AppendLines(still, 40);
    ASSERT_TRUE(WaitUntil([&] { return still.verticalScrollBar()->maximum() > 0; }));
    quillon::test::ProcessEvents();
    EXPECT_EQ(still.verticalScrollBar()->value(), 0);
}

}  // namespace
