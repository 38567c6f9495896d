/*
 * Draws the header strip and turns clicks and keys into menu commands. Each paint fills a vertical
 * grey gradient, draws the status icon and then the name-and-status line, cut to fit. The bold
 * panel font is set lazily, the first time the panel is shown, measured or elided, and it can make
 * the fixed height taller. Each menu is built fresh every time it opens. Each action holds its
 * command number in its data: triggering it calls the command handler, and the state updater sets
 * its checks and enables just before the menu runs. SetStatus and SetName refresh the icon and the
 * accessible name, then repaint.
 */
#include "mainframe/CHeaderPanel.h"

#include <QActionGroup>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFontInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <utility>

#include "contacts/StatusLabel.h"
#include "mainframe/ElideText.h"
#include "resources/Art.h"
#include "resources/Contrast.h"

namespace quillon {

namespace {

constexpr int kIconSize = 16;
constexpr int kIconLeft = 4;
// The text starts past the icon and a 4-pixel gap on each side of it: 4 + 16 + 4 = 24.
constexpr int kTextLeft = kIconLeft + kIconSize + 4;
constexpr int kTextRight = 4;

// Commands of the two menus.
constexpr int kOnline = 32814;
constexpr int kBusy = 32815;
constexpr int kBeRightBack = 32816;
constexpr int kAway = 32817;
constexpr int kPhone = 32818;
constexpr int kLunch = 32819;
constexpr int kHidden = 32820;
constexpr int kChangeName = 32778;
constexpr int kToggleMenu = 32826;
constexpr int kShowLog = 32830;
constexpr int kAutoAway = 32832;
constexpr int kSignOut = 32772;
constexpr int kExit = 32801;

struct StatusEntry {
    const char16_t* text;
    int command;
    Presence status;
};

// The order here is the status menu's order, and each entry pairs a menu command with the presence
// whose radio mark it shows.
constexpr StatusEntry kStatusEntries[] = {
    {u"온라인(&O)", kOnline, Presence::kOnline},
    {u"다른 용무 중(&B)", kBusy, Presence::kBusy},
    {u"곧 돌아오겠음(&E)", kBeRightBack, Presence::kBeRightBack},
    {u"자리비움(&A)", kAway, Presence::kAway},
    {u"통화중(&P)", kPhone, Presence::kOnThePhone},
    {u"식사중(&L)", kLunch, Presence::kOutToLunch},
    {u"오프라인으로 표시(&F)", kHidden, Presence::kHidden},
};

// Keeps the widget's other font settings and replaces only the family, the size (9 points) and the
// weight (bold).
QFont PanelFont(const QWidget& widget) {
    QFont font = widget.font();
    font.setFamily(PanelFontFamily());
    font.setPointSize(9);
    font.setBold(true);
    return font;
}

}  // namespace

QString PanelFontFamily() {
    // A function-local static, so the lambda runs once, on the first call, and every later call
    // returns the same family.
    static const QString family = [] {
        // Resolving one family is far cheaper than listing every installed font.
        for (const char* wanted : {"Tahoma", "NanumGothic"}) {
            const QString family = QString::fromLatin1(wanted);
            // QFontInfo reports the family actually matched, so the names only compare equal when
            // the font is installed rather than substituted.
            if (QFontInfo(QFont(family)).family().compare(family, Qt::CaseInsensitive) == 0)
                return family;
        }
        return QApplication::font().family();
    }();
    return family;
}

CHeaderPanel::CHeaderPanel(QWidget* parent) : QWidget(parent) {
    setFixedHeight(kHeight);
    // Reachable from the keyboard, and read out as the own name and status.
    setFocusPolicy(Qt::TabFocus);
    setAccessibleDescription(QStringLiteral("상태 메뉴"));
    UpdateAccessibleName();
}

void CHeaderPanel::UpdateAccessibleName() {
    // Online and offline get fixed words here; every other status uses StatusLabel.
    const QString label = m_status == Presence::kOnline    ? QStringLiteral("온라인")
                          : m_status == Presence::kOffline ? QStringLiteral("오프라인")
                                                           : StatusLabel(m_status);
    // With no name set, the accessible name is the status word alone; otherwise it is "name
    // (status)", with a space, unlike Line().
    setAccessibleName(m_name.isEmpty() ? label : QStringLiteral("%1 (%2)").arg(m_name, label));
}

void CHeaderPanel::keyPressEvent(QKeyEvent* event) {
    // Enter, Return, Space and Down open the status menu, and the Menu key opens the short menu.
    // Every other key goes to QWidget, so Tab still moves focus.
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
        case Qt::Key_Down:
            ShowMenu(BuildStatusMenu());
            return;
        case Qt::Key_Menu:
            ShowMenu(BuildContextMenu());
            return;
        default:
            QWidget::keyPressEvent(event);
    }
}

bool CHeaderPanel::event(QEvent* event) {
    if (event->type() == QEvent::Show)
        UsePanelFont();
    return QWidget::event(event);
}

void CHeaderPanel::UsePanelFont() const {
    // Looked for once the panel is shown or measured, not at start, when
    // only the sign-in form is to be seen.
    if (std::exchange(m_panelFontSet, true))
        return;
    // The const_cast lets the const callers (sizeHint, DisplayedLine) set the font once;
    // std::exchange makes every call after the first return at once.
    auto* self = const_cast<CHeaderPanel*>(this);
    self->setFont(PanelFont(*self));
    // 24 pixels at the usual fonts; a taller one gets the room it needs.
    self->setFixedHeight(qMax(kHeight, self->fontMetrics().height() + 6));
}

CHeaderPanel::~CHeaderPanel() = default;

void CHeaderPanel::SetStatus(Presence status) {
    m_status = status;
    // The icon is rendered for the current device pixel ratio; paintEvent renders it again if the
    // ratio has changed since.
    m_icon = ArtPixmap(StatusIcon(status), kIconSize, devicePixelRatioF());
    UpdateAccessibleName();
    update();
}

void CHeaderPanel::SetName(const QString& name) {
    m_name = name;
    UpdateAccessibleName();
    update();
}

QString CHeaderPanel::Line() const {
    const QString label = StatusLabel(m_status);
    // An empty label leaves the bare name; otherwise the result is "name(label)", with no space.
    return label.isEmpty() ? m_name : QStringLiteral("%1(%2)").arg(m_name, label);
}

QString CHeaderPanel::DisplayedLine() const {
    UsePanelFont();
    // The width is clamped at 0 when the panel is narrower than 28 pixels, the text's left and
    // right margins together.
    return ElideWithDots(fontMetrics(), Line(), qMax(0, TextRect().width()));
}

QRect CHeaderPanel::TextRect() const {
    return QRect(kTextLeft, 0, width() - kTextLeft - kTextRight, height());
}

// Height 24 gives middle 12. Row 0 has reach 12 and distance 12, so 0xE6 + 0x0C = 0xF2. Row 23 has
// reach 11 and distance 11, also 0xF2. Row 12 stays at 0xE6. A height of 0 or 1 gives flat 0xE6.
QColor CHeaderPanel::RowColor(int row, int height) {
    if (height <= 1)
        return QColor(0xE6, 0xE6, 0xE6);
    const int middle = height / 2;
    // Each half grows over its own rows, so both edge rows reach 0xF2.
    const int reach = row < middle ? middle : height - 1 - middle;
    const int distance = qAbs(row - middle);
    // The integer division truncates: row 6 of 24 gives 0xE6 + 12*6/12 = 0xEC, and row 5 gives
    // 0xE6 + 60/12 = 0xEB.
    const int value = reach > 0 ? 0xE6 + 0x0C * distance / reach : 0xE6;
    return QColor(value, value, value);
}

QColor CHeaderPanel::RowColor(int row, int height, const QPalette& palette) {
    // Light palettes use the fixed greys unchanged.
    if (!IsDarkPalette(palette))
        return RowColor(row, height);
    // The same shape on a dark window: the window's colour in the middle row,
    // a little lighter towards the edges.
    const QColor middle = palette.color(QPalette::Window);
    const int shade = 0xF2 * 100 / RowColor(row, height).red();
    return middle.lighter(100 + (shade - 100) * 2);
}

QColor CHeaderPanel::TextColor(const QPalette& palette, int height) {
    // Readable on the lightest and the darkest row alike.
    const QColor edge = RowColor(0, height, palette);
    // The window text is first checked against the middle row, then that result against the edge
    // row.
    const QColor middle = RowColor(height / 2, height, palette);
    const QColor text = ReadableOn(middle, palette.color(QPalette::WindowText));
    return ReadableOn(edge, text);
}

QSize CHeaderPanel::sizeHint() const {
    UsePanelFont();
    // The hint asks for the whole line unelided, while minimumSizeHint covers only the icon area,
    // so a narrow panel elides the line instead of refusing the size.
    return QSize(kTextLeft + fontMetrics().horizontalAdvance(Line()) + kTextRight, height());
}

QSize CHeaderPanel::minimumSizeHint() const {
    return QSize(kTextLeft, height());
}

void CHeaderPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const int h = height();
    for (int row = 0; row < h; ++row)
        painter.fillRect(0, row, width(), 1, RowColor(row, h, palette()));
    // Drawn again when the window has moved to a screen of another ratio.
    if (!m_icon.isNull() && !qFuzzyCompare(m_icon.devicePixelRatio(), devicePixelRatioF()))
        m_icon = ArtPixmap(StatusIcon(m_status), kIconSize, devicePixelRatioF());
    if (!m_icon.isNull()) {
        // Drawn at its device-independent size, capped at 16x16, and centred vertically.
        const QSize size =
            m_icon.deviceIndependentSize().toSize().boundedTo(QSize(kIconSize, kIconSize));
        painter.drawPixmap(QRect(QPoint(kIconLeft, (h - size.height()) / 2), size), m_icon);
    }
    painter.setPen(TextColor(palette(), h));
    painter.setFont(font());
    painter.drawText(TextRect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     DisplayedLine());
}

QAction* CHeaderPanel::AddCommand(QMenu& menu, const QString& text, int command) {
    QAction* action = menu.addAction(text);
    action->setData(command);
    // The connection has the panel as its context, so it goes away with the panel; an unset
    // handler makes the command a no-op.
    connect(action, &QAction::triggered, this, [this, command] {
        if (m_onCommand)
            m_onCommand(command);
    });
    return action;
}

std::unique_ptr<QMenu> CHeaderPanel::BuildStatusMenu() {
    auto menu = std::make_unique<QMenu>();
    // One status at a time: radio marks.
    auto* choices = new QActionGroup(menu.get());
    // ExclusiveOptional allows no checked action: Presence::kOffline, the initial status, matches
    // none of the seven entries.
    choices->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    for (const StatusEntry& entry : kStatusEntries) {
        QAction* action = AddCommand(*menu, QString::fromUtf16(entry.text), entry.command);
        action->setCheckable(true);
        action->setChecked(m_status == entry.status);
        choices->addAction(action);
    }
    menu->addSeparator();
    AddCommand(*menu, QStringLiteral("대화명 변경(&C)"), kChangeName);
    menu->addSeparator();
    AddCommand(*menu, QStringLiteral("메뉴 감추기"), kToggleMenu)->setCheckable(true);
    // The updater runs after all actions are added, so it can override the checks set above;
    // separators carry no command and are skipped.
    if (m_updateState)
        for (QAction* action : menu->actions())
            if (!action->isSeparator())
                m_updateState(action->data().toInt(), *action);
    return menu;
}

std::unique_ptr<QMenu> CHeaderPanel::BuildContextMenu() {
    auto menu = std::make_unique<QMenu>();
    AddCommand(*menu, QStringLiteral("메뉴 감추기"), kToggleMenu)->setCheckable(true);
    // With no query set, the menu bar counts as shown, and the short menu then holds only the
    // toggle.
    const bool menuBarShown = !m_menuBarShown || m_menuBarShown();
    if (!menuBarShown) {
        menu->addSeparator();
        AddCommand(*menu, QStringLiteral("전체 대화 로그 보기"), kShowLog);
        AddCommand(*menu, QStringLiteral("자동 자리 비움"), kAutoAway)->setCheckable(true);
        menu->addSeparator();
        AddCommand(*menu, QStringLiteral("로그아웃"), kSignOut);
        AddCommand(*menu, QStringLiteral("종료"), kExit);
    }
    if (m_updateState)
        for (QAction* action : menu->actions())
            if (!action->isSeparator())
                m_updateState(action->data().toInt(), *action);
    return menu;
}

void CHeaderPanel::ShowMenu(std::unique_ptr<QMenu> menu) {
    // The main window is raised and activated first so the menu opens in front of it. exec blocks
    // until the menu closes, after which the unique_ptr deletes the menu and its action group.
    if (QWidget* top = window()) {
        top->raise();
        top->activateWindow();
    }
    menu->exec(mapToGlobal(QPoint(10, height() + 1)));
}

void CHeaderPanel::mouseReleaseEvent(QMouseEvent* event) {
    // Only a left-button release opens the status menu; other buttons go to QWidget.
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    ShowMenu(BuildStatusMenu());
}

void CHeaderPanel::contextMenuEvent(QContextMenuEvent* event) {
    // Accepted, so the context-menu event does not travel on to the parent widgets.
    event->accept();
    ShowMenu(BuildContextMenu());
}

}  // namespace quillon
