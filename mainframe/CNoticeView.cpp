/*
 * Draws one notice as a fixed-height row and passes its left clicks, double clicks and
 * context-menu choices to the owned CMsgWnd. TextRect sets the text area from whether the notice
 * has an icon. Painting, elision and the size hints all use it, so they agree on the margins. The
 * bottom pixel row is kept for a separator line blended from the palette's page and text colours.
 * The context menu is rebuilt from the notice's entries on every request.
 */
#include "mainframe/CNoticeView.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include "mainframe/CHeaderPanel.h"
#include "mainframe/ElideText.h"
#include "resources/Art.h"
#include "resources/Contrast.h"

namespace quillon {

namespace {

// Layout in pixels: with an icon the text starts at 4 + 16 + 5 = 25, without one at 5, and 3
// pixels stay free on the right.
constexpr int kIconSize = 16;
constexpr int kIconLeft = 4;
// The text starts after the icon when there is one.
constexpr int kTextLeftWithIcon = kIconLeft + kIconSize + 5;
constexpr int kTextLeftPlain = 5;
constexpr int kTextRight = 3;

}  // namespace

CNoticeView::CNoticeView(std::unique_ptr<CMsgWnd> notice, QWidget* parent)
    : QWidget(parent), m_notice(std::move(notice)) {
    // Every member dereferences m_notice without a check, so a non-null notice is a precondition.
    Q_ASSERT(m_notice);
    QFont text = font();
    text.setFamily(PanelFontFamily());
    text.setPointSize(9);
    setFont(text);
    // The usual height, or what a taller font needs.
    setFixedHeight(qMax(kHeight, fontMetrics().height() + 4));
    setAccessibleName(m_notice->Text());
    // A notice sits on the page colour (white on a light desktop) so that it
    // stands apart from the header strip above it.
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
}

CNoticeView::~CNoticeView() = default;

QColor CNoticeView::TextColor(const QPalette& palette) {
    return ReadableOn(palette.color(QPalette::Base), palette.color(QPalette::Text));
}

QRect CNoticeView::TextRect() const {
    // Example: a 200-wide view with an icon gives a text rect from x 25 that is 172 wide (200 − 25
    // − 3) and 19 high.
    const int left = m_notice->Icon() != 0 ? kTextLeftWithIcon : kTextLeftPlain;
    // The last row holds the separator line.
    return QRect(left, 0, width() - left - kTextRight, height() - 1);
}

QString CNoticeView::DisplayedText() const {
    // The clamp keeps the width at 0 when the view is narrower than its margins; 20 wide with an
    // icon would otherwise give −8.
    return ElideWithDots(fontMetrics(), m_notice->Text(), qMax(0, TextRect().width()));
}

QSize CNoticeView::sizeHint() const {
    const QRect text = TextRect();
    // Asks for the whole unelided text plus margins; at any smaller width DisplayedText cuts the
    // text.
    return QSize(text.left() + fontMetrics().horizontalAdvance(m_notice->Text()) + kTextRight,
                 height());
}

QSize CNoticeView::minimumSizeHint() const {
    // Uses the with-icon text start even for a notice without an icon, so a layout may shrink the
    // view down to the icon column.
    return QSize(kTextLeftWithIcon, height());
}

void CNoticeView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (const int icon = m_notice->Icon(); icon != 0) {
        // The icon is centred in the rows above the separator: (20 − 1 − 16) / 2 = 1. A null
        // pixmap is skipped and the text is still drawn.
        const QPixmap picture = ArtPixmap(icon, kIconSize, devicePixelRatioF());
        if (!picture.isNull())
            painter.drawPixmap(kIconLeft, (height() - 1 - kIconSize) / 2, picture);
    }
    painter.setPen(TextColor(palette()));
    painter.drawText(TextRect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     DisplayedText());
    // A faint line: the text colour a fifth of the way in from the page.
    const QColor page = palette().color(QPalette::Base);
    const QColor ink = palette().color(QPalette::Text);
    // On a white page with black text each channel comes out at 0.8, a light grey.
    painter.setPen(QColor::fromRgbF(page.redF() * 0.8f + ink.redF() * 0.2f,
                                    page.greenF() * 0.8f + ink.greenF() * 0.2f,
                                    page.blueF() * 0.8f + ink.blueF() * 0.2f));
    painter.drawLine(0, height() - 1, width() - 1, height() - 1);
}

void CNoticeView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_notice->OnClick();
}

void CNoticeView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseDoubleClickEvent(event);
    m_notice->OnDoubleClick();
}

std::unique_ptr<QMenu> CNoticeView::BuildContextMenu() {
    // Entries are read afresh on each request, so the menu follows the notice's current state.
    const QList<NoticeMenuEntry> entries = m_notice->ContextMenu();
    if (entries.isEmpty())
        return nullptr;
    auto menu = std::make_unique<QMenu>();
    for (const NoticeMenuEntry& entry : entries) {
        if (entry.isSeparator()) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(entry.text);
        action->setEnabled(entry.enabled);
        action->setData(entry.command);
        // The view is the connection's context, so the connection ends when the view is destroyed;
        // the command is captured by value.
        connect(action, &QAction::triggered, this,
                [this, command = entry.command] { m_notice->OnCommand(command); });
    }
    return menu;
}

void CNoticeView::contextMenuEvent(QContextMenuEvent* event) {
    // Accepted even when no menu is shown, so the request does not go on to the parent widget.
    event->accept();
    if (std::unique_ptr<QMenu> menu = BuildContextMenu())
        menu->exec(event->globalPos());
}

}  // namespace quillon
