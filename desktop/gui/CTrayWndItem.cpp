/*
 * Draws and runs one frameless pop-up that stays on top and never takes focus. Show asks the list
 * for a slot and rectangle, builds a PopupAnimation from the slide, fade and timing options, and
 * starts a QBasicTimer whose ticks reach OnStep through timerEvent. Each step moves the window,
 * sets its opacity and repaints as the animation's change requires. At the end the item hides and
 * is handed to the list for queued destruction. Mouse enter, leave and release go to SetHovered
 * and OnButtonUp, and paintEvent draws the shared chrome before the subclass's DrawContent.
 */
#include "desktop/gui/CTrayWndItem.h"

#include <QApplication>
#include <QEnterEvent>
#include <QFontInfo>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QTimerEvent>

#include "desktop/gui/CTrayWndList.h"
#include "desktop/gui/WindowSystem.h"
#include "resources/Art.h"

namespace quillon {

namespace {

QString PopupFontFamily() {
    // Resolved once, on the first call, and reused for every pop-up after that.
    static const QString family = [] {
        // Resolving one family is far cheaper than listing every installed font.
        for (const char* wanted : {"Tahoma", "NanumGothic"}) {
            const QString name = QString::fromLatin1(wanted);
            // QFontInfo reports the family actually matched, so a name that comes back unchanged
            // is installed; otherwise Qt substituted another family.
            if (QFontInfo(QFont(name)).family().compare(name, Qt::CaseInsensitive) == 0)
                return name;
        }
        // Neither wanted family is installed: the application's own font family is used.
        return QApplication::font().family();
    }();
    return family;
}

// Trims CR, LF and blanks at both ends.
QString TrimText(const QString& text) {
    auto blank = [](QChar c) { return c == u'\r' || c == u'\n' || c == u' ' || c == u'\t'; };
    // For example, "  hi\r\n" ends with first 2 and last 4, giving "hi"; an all-blank text leaves
    // first equal to last and gives an empty string.
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && blank(text[first]))
        ++first;
    while (last > first && blank(text[last - 1]))
        --last;
    return text.mid(first, last - first);
}

}  // namespace

// The clock is kept by reference, so it must outlive the item.
CTrayWndItem::CTrayWndItem(const Clock& clock)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowDoesNotAcceptFocus),
      m_clock(clock) {
    // A pop-up never takes the keyboard from the window the user types in.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_X11DoNotAcceptFocus);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setMouseTracking(true);
}

CTrayWndItem::~CTrayWndItem() {
    // The timer is stopped first, so no step can run while the object is being torn down.
    m_timer.stop();
    // The list clears this pointer through Detach when it is destroyed first, so a dying list is
    // never called back.
    if (m_list)
        m_list->Remove(*this);
}

QColor CTrayWndItem::GetTextColor(bool hovered) const {
    return hovered ? QColor(0, 0, 255) : QColor(0, 0, 0);
}

QColor CTrayWndItem::GetBkColor() const {
    return QColor(240, 248, 255);
}

QFont CTrayWndItem::CreateTextFont() const {
    QFont font(PopupFontFamily());
    font.setPointSize(9);
    return font;
}

void CTrayWndItem::Show(CTrayWndList* list, int horizontalSlide, int verticalSlide, bool layered,
                        bool framed) {
    m_list = list;
    m_framed = framed;
    QRect target;
    int slot = 0;
    // Place also records the item in the list's placed items, which is what later Remove calls
    // look for.
    if (list)
        list->Place(*this, target, slot);
    else
        target = QRect(0, 0, 170, 120);
    m_slot = slot;

    PopupAnimation::Options options;
    options.horizontalSlide = horizontalSlide;
    options.verticalSlide = verticalSlide;
    options.layered = layered;
    options.stepInterval = GetStepInterval();
    options.showTime = GetShowTime();
    // emplace replaces any earlier animation, so calling Show again restarts the phases from now.
    m_animation.emplace(target, options, m_clock.Now());

    // Taken here, and not only at paint time, so that a click arriving before the first paint is
    // still tested against the close box.
    m_closeBox = CloseBitmap().size();
    setGeometry(m_animation->CurrentRect());
    ApplyOpacity();
    // The window is shown only after its geometry and opacity are set, so it first appears at the
    // animation's starting rectangle.
    m_timer.start(options.stepInterval, this);
    show();
}

QPixmap CTrayWndItem::CloseBitmap() const {
    const int id = GetCloseBitmapId();
    return id ? ArtPixmap(id, 16) : QPixmap();
}

void CTrayWndItem::ApplyOpacity() {
    // Only layered items fade, and never where the window system ignores opacity; alpha 0 to 255
    // maps to 0.0 to 1.0, so 128 gives about 0.5.
    if (m_animation && m_animation->Layered() && CanSetWindowOpacity())
        setWindowOpacity(m_animation->Alpha() / 255.0);
}

void CTrayWndItem::OnStep() {
    // After the finished phase the item is waiting to be destroyed, and a late tick must not hide
    // it or hand it to the list a second time.
    if (!m_animation || m_finished)
        return;
    const QRect before = m_animation->CurrentRect();
    const auto change = m_animation->Step(m_clock.Now());
    // setGeometry is called only when the rectangle actually changed, which saves window-system
    // work on ticks that only change the alpha.
    if (m_animation->CurrentRect() != before)
        setGeometry(m_animation->CurrentRect());
    ApplyOpacity();
    switch (change) {
        case PopupAnimation::Change::kFullyShown:
            update();
            if (m_list)
                m_list->OnItemState(*this, CTrayWndList::kFullyShown);
            break;
        case PopupAnimation::Change::kMoved:
            if (!m_animation->Layered())
                update();
            break;
        case PopupAnimation::Change::kFinished:
            // Set before the list is told, so any later tick returns at once.
            m_finished = true;
            m_timer.stop();
            hide();
            if (m_list) {
                // Remove does nothing if a click already freed the slot, so the list reports
                // kRemoved only once for each item.
                m_list->Remove(*this);
                // Finished queues the destruction; the object stays valid until this step has
                // returned.
                m_list->Finished(*this);
            } else {
                // Without a list nothing owns the widget, so Qt deletes it once control is back in
                // the event loop.
                deleteLater();
            }
            break;
        default:
            break;
    }
}

void CTrayWndItem::SetHovered(bool hovered) {
    // Does nothing before Show and on repeated enter or leave events; otherwise the animation is
    // told and the widget repaints in the new text colour.
    if (!m_animation || m_animation->Hovered() == hovered)
        return;
    m_animation->SetHovered(hovered);
    update();
}

void CTrayWndItem::OnButtonUp(Qt::MouseButton button, const QPoint& pos) {
    // m_clicked makes only the first left or right release count; other buttons are ignored and do
    // not use up the click.
    if (m_clicked || (button != Qt::LeftButton && button != Qt::RightButton))
        return;
    m_clicked = true;
    // The slot is freed at once, so the next pop-up can take it while this one is still running
    // out its phases hidden.
    if (m_list)
        m_list->Remove(*this);
    hide();
    // With a 170-pixel-wide item and a 16 by 16 close picture, the close column is x 154 and over
    // and the close row is y 16 and under.
    const bool inCloseColumn = pos.x() >= width() - m_closeBox.width();
    const bool inCloseRow = pos.y() <= m_closeBox.height();
    // A left click anywhere except the close box runs the action; a right click runs the second
    // action only outside both the close column and the close row, so a right click along the top
    // strip or the right edge only closes.
    if (button == Qt::LeftButton && !(inCloseColumn && inCloseRow))
        OnItemClick(1);
    else if (button == Qt::RightButton && !inCloseColumn && !inCloseRow)
        OnItemClick(2);
}

void CTrayWndItem::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect client = rect();
    painter.setPen(Qt::black);
    painter.setBrush(GetBkColor());
    // The rectangle is shrunk by one pixel so the outline's right and bottom edges fall inside the
    // widget.
    painter.drawRect(client.adjusted(0, 0, -1, -1));

    if (m_framed) {
        // A raised edge inside the outline.
        painter.setPen(Qt::white);
        painter.drawLine(1, 1, client.width() - 2, 1);
        painter.drawLine(1, 1, 1, client.height() - 2);
        painter.setPen(Qt::gray);
        painter.drawLine(2, client.height() - 2, client.width() - 2, client.height() - 2);
        painter.drawLine(client.width() - 2, 2, client.width() - 2, client.height() - 2);
    }
    const QPixmap close = CloseBitmap();
    // Refreshed on every paint, so the hit test in OnButtonUp follows whatever picture the
    // subclass currently returns.
    m_closeBox = close.size();
    if (!close.isNull())
        painter.drawPixmap(client.width() - m_closeBox.width() - 1, 2, close);
    if (const int id = GetIconBitmapId()) {
        const QPixmap icon = ArtPixmap(id, 16);
        if (!icon.isNull())
            painter.drawPixmap(0, 0, icon);
    }
    painter.setFont(CreateTextFont());
    // The colour is chosen before DrawContent, so subclasses draw in the hovered or normal colour
    // without asking for it.
    painter.setPen(GetTextColor(m_animation && m_animation->Hovered()));
    painter.setBackgroundMode(Qt::TransparentMode);
    DrawContent(painter);
}

void CTrayWndItem::DrawContent(QPainter& painter) {
    const QString text = TrimText(GetText());
    if (text.isEmpty())
        return;
    QRect box = rect().adjusted(5, 5, -5, -5);
    const int lines = static_cast<int>(text.count(u'\n')) + 1;
    if (lines == 1) {
        // A single line is cut with an ellipsis to the box width and centred both ways.
        const QString cut = painter.fontMetrics().elidedText(text, Qt::ElideRight, box.width());
        painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, cut);
        return;
    }
    const QFontMetrics metrics = painter.fontMetrics();
    // For example, a 120-pixel item gives a 110-pixel box; with 3 lines and a line spacing of 15,
    // this gives (110 - 22) / 2 = 44.
    int shift = (box.height() - metrics.lineSpacing() * lines / 2) / 2;
    // Lines that wrap need more room than the line count says: keep their end
    // inside the pop-up.
    const int wrapped = metrics.boundingRect(box, Qt::TextWordWrap, text).height();
    // qBound keeps the text's wrapped end inside the box; when the wrapped text is taller than the
    // box, the upper bound is negative and the shift becomes 0.
    shift = qBound(0, shift, box.height() - wrapped);
    box.setTop(box.top() + shift);
    painter.drawText(box, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, text);
}

void CTrayWndItem::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    SetHovered(true);
}

void CTrayWndItem::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    SetHovered(false);
}

void CTrayWndItem::mouseReleaseEvent(QMouseEvent* event) {
    OnButtonUp(event->button(), event->position().toPoint());
}

void CTrayWndItem::timerEvent(QTimerEvent* event) {
    // Only the animation timer's ticks step the item; any other timer goes to QWidget as usual.
    if (event->timerId() == m_timer.timerId())
        OnStep();
    else
        QWidget::timerEvent(event);
}

}  // namespace quillon
