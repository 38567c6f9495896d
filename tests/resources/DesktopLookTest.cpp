// How the windows look on a real desktop: at the scale of the run (1 and 2,
// QT_SCALE_FACTOR) every picture is drawn for the screen, never blown up, and
// on a light or a dark palette the text the windows paint stands out from
// what it is painted on.
#include <gtest/gtest.h>
#include <QApplication>
#include <QLabel>
#include <QStyle>
#include <QWindow>

#include "app/gui/CSignInForm.h"
#include "desktop/gui/CTrayNoticeItem.h"
#include "mainframe/CHeaderPanel.h"
#include "mainframe/CNoticeView.h"
#include "markup/gui/CRichView.h"
#include "net/CMsgMail.h"
#include "net/PopupItem.h"
#include "resources/EmoticonArt.h"
#include "settings/SettingsStore.h"
#include "tests/support/PictureCheck.h"
#include "tests/support/TestUtil.h"

#include <QTemporaryDir>

namespace quillon::test {
namespace {

qreal Scale() {
    return qApp->devicePixelRatio();
}

// The device pixels of a logical rectangle of a grab.
QRect Device(const QRect& logical, qreal dpr) {
    return QRectF(QPointF(logical.topLeft()) * dpr, QSizeF(logical.size()) * dpr).toAlignedRect();
}

void ShowAndWait(QWidget& widget) {
    widget.show();
    ASSERT_TRUE(WaitUntil(
        [&] { return widget.windowHandle() && widget.windowHandle()->isExposed(); }, 10000))
        << widget.metaObject()->className();
}

// The part of a grab that differs from its corner pixel (the background).
QRect Drawn(const QImage& image) {
    const QRgb background = image.pixel(0, 0);
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != background)
                box |= QRect(x, y, 1, 1);
    return box;
}

void ExpectDrawnForTheScreen(const QImage& crop, const char* what) {
    if (Scale() >= 2) {
        EXPECT_FALSE(IsPixelDoubled(crop)) << what;
    }
    // Something is there: not one flat colour.
    EXPECT_GT(Drawn(crop).width(), 0) << what;
}

TEST(DesktopLookTest, PicturesAreDrawnForTheScreensRatio) {
    const qreal dpr = Scale();

    CHeaderPanel header;
    header.SetName(QStringLiteral("홍길동"));
    header.SetStatus(Presence::kAway);
    header.resize(240, CHeaderPanel::kHeight);
    ShowAndWait(header);
    const QImage headerShot = header.grab().toImage();
    ASSERT_EQ(headerShot.devicePixelRatio(), dpr);
    ExpectDrawnForTheScreen(
        headerShot.copy(Device(QRect(4, (CHeaderPanel::kHeight - 16) / 2, 16, 16), dpr)),
        "status icon");

    CNoticeView notice(std::make_unique<CMsgMail>(3, QString(), QString()));
    notice.resize(240, CNoticeView::kHeight);
    ShowAndWait(notice);
    ExpectDrawnForTheScreen(notice.grab().toImage().copy(
                                Device(QRect(4, (CNoticeView::kHeight - 1 - 16) / 2, 16, 16), dpr)),
                            "mail icon");

    // The emoticon in a conversation pane keeps its logical size.
    CRichView view;
    view.resize(200, 80);
    ASSERT_TRUE(view.InsertBitmap(EmoticonPixmap(0)));
    view.Flush();
    ShowAndWait(view);
    const QImage pane = view.viewport()->grab().toImage();
    const QRect face = Drawn(pane);
    ASSERT_FALSE(face.isEmpty());
    EXPECT_LE(face.width(), kEmoticonSize * dpr + 1);
    EXPECT_GE(face.width(), (kEmoticonSize - 3) * dpr);
    ExpectDrawnForTheScreen(pane.copy(face), "emoticon");

    // The pop-up's close box: 16 logical pixels, drawn at the ratio.
    CTrayNoticeItem popup(std::make_unique<PopupItem>(QStringLiteral("메일이 도착했습니다.")));
    popup.Show(nullptr, 0, 0, false, false);
    ASSERT_TRUE(WaitUntil([&] { return popup.windowHandle() && popup.windowHandle()->isExposed(); },
                          10000));
    EXPECT_EQ(popup.CloseBox(), QSize(16, 16));
    const QImage popupShot = popup.grab().toImage();
    ExpectDrawnForTheScreen(popupShot.copy(Device(QRect(popup.width() - 16 - 1, 2, 16, 16), dpr)),
                            "close box");
}

QPalette DarkPalette() {
    QPalette p;
    const QColor window(0x35, 0x35, 0x35);
    const QColor base(0x2a, 0x2a, 0x2a);
    for (const auto& [role, colour] : std::initializer_list<std::pair<QPalette::ColorRole, QColor>>{
             {QPalette::Window, window},
             {QPalette::WindowText, QColor(0xee, 0xee, 0xee)},
             {QPalette::Base, base},
             {QPalette::AlternateBase, QColor(0x42, 0x42, 0x42)},
             {QPalette::Text, QColor(0xee, 0xee, 0xee)},
             {QPalette::Button, window},
             {QPalette::ButtonText, QColor(0xee, 0xee, 0xee)},
             {QPalette::Light, QColor(0x50, 0x50, 0x50)},
             {QPalette::Midlight, QColor(0x40, 0x40, 0x40)},
             {QPalette::Mid, QColor(0x24, 0x24, 0x24)},
             {QPalette::Dark, QColor(0x1a, 0x1a, 0x1a)},
             {QPalette::Link, QColor(0x8a, 0xb4, 0xf8)},
             {QPalette::Highlight, QColor(0x2a, 0x82, 0xda)},
             {QPalette::HighlightedText, Qt::white},
         })
        p.setColor(role, colour);
    return p;
}

class PaletteTest : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override {
        m_previous = qApp->palette();
        qApp->setPalette(GetParam() ? DarkPalette() : qApp->style()->standardPalette());
        m_settings = InstallSettings(
            std::make_unique<SettingsStore>(m_dir.filePath(QStringLiteral("quillon_unicode.ini")),
                                            m_dir.filePath(QStringLiteral("user/settings.json"))));
    }
    void TearDown() override {
        InstallSettings(std::move(m_settings));
        qApp->setPalette(m_previous);
    }

    QPalette m_previous;
    QTemporaryDir m_dir;
    std::unique_ptr<SettingsStore> m_settings;
};

TEST_P(PaletteTest, TextStandsOutFromWhatItIsPaintedOn) {
    const qreal dpr = Scale();
    ASSERT_EQ(IsDarkPalette(qApp->palette()), GetParam());

    CHeaderPanel header;
    header.SetName(QStringLiteral("홍길동 님의 대화명"));
    header.SetStatus(Presence::kBusy);
    header.resize(260, CHeaderPanel::kHeight);
    ShowAndWait(header);
    const QRect headerText(24, 0, 230, CHeaderPanel::kHeight);
    EXPECT_GE(PaintedContrast(header.grab().toImage(), Device(headerText, dpr)), 4.5);
    // Every row of the strip, not only the one most of the text sits on.
    for (int row = 0; row < CHeaderPanel::kHeight; ++row)
        EXPECT_GE(
            ContrastRatio(CHeaderPanel::RowColor(row, CHeaderPanel::kHeight, header.palette()),
                          CHeaderPanel::TextColor(header.palette(), CHeaderPanel::kHeight)),
            4.5)
            << row;

    CNoticeView notice(
        std::make_unique<CMsgMail>(3, QStringLiteral("읽지 않은 메일 3 통"), QString()));
    notice.resize(260, CNoticeView::kHeight);
    ShowAndWait(notice);
    // Above the separator line, which at 2x reaches into the row over it.
    const QRect noticeText(25, 0, 230, CNoticeView::kHeight - 2);
    EXPECT_GE(PaintedContrast(notice.grab().toImage(), Device(noticeText, dpr)), 4.5);

    // The red line of the sign-in form stays red and readable.
    CSignInForm form(nullptr);
    form.resize(220, 300);
    form.ShowMessage(QStringLiteral("로그인에 실패했습니다."));
    ShowAndWait(form);
    QLabel* red = nullptr;
    for (QLabel* label : form.findChildren<QLabel*>())
        if (label->text() == form.Message())
            red = label;
    ASSERT_TRUE(red);
    const QColor ink = red->palette().color(QPalette::WindowText);
    EXPECT_GT(ink.red(), ink.green() + 60) << ink.name().toStdString();
    EXPECT_GE(PaintedContrast(red->grab().toImage(), red->grab().toImage().rect()), 4.5);

    // A conversation or log pane: black text, grey notices and links read on
    // its page whatever the desktop's palette.
    CRichView view;
    view.resize(260, 100);
    view.SetAttributes(QStringLiteral("color=black"));
    view.AppendText(QStringLiteral("안녕하세요\n"));
    view.SetAttributes(QStringLiteral("color=gray"));
    view.AppendText(QStringLiteral("대화 상대가 입장하셨습니다.\n"));
    view.Flush();
    ShowAndWait(view);
    const QColor page = view.palette().color(QPalette::Base);
    EXPECT_GE(ContrastRatio(page, Qt::black), 4.5);
    EXPECT_GE(ContrastRatio(page, QColor(0x80, 0x80, 0x80)), 3.9);  // the notices' grey
    EXPECT_GE(ContrastRatio(page, view.palette().color(QPalette::Link)), 4.5);
    EXPECT_GE(PaintedContrast(view.viewport()->grab().toImage(),
                              view.viewport()->grab().toImage().rect()),
              4.5);
}

INSTANTIATE_TEST_SUITE_P(Palette, PaletteTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Dark" : "Light"; });

}  // namespace
}  // namespace quillon::test
