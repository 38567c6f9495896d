/*
 * Shows one conversation in a main window. The constructor reads placement, colours, font and
 * display flags from the settings, builds five CRichView panes on a client widget that this class
 * paints itself, and registers itself as the conversation's view until the destructor detaches it.
 * Paint, mouse, key and drag events of the client and panes all pass through eventFilter, which
 * hands them to ClientMouse, HeaderMouse, HandleKey or the drop code. Menu commands arrive at
 * OnCommand, and UpdateCommandUi reads the same settings keys back to enable and check the
 * actions. A one-second timer restores the status line and fades an inactive window.
 */
#include "chat/CChatFrame.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QColorDialog>
#include <QDir>
#include <QFontDialog>
#include <QFontMetrics>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QWindow>

#include "app/gui/DialogSeam.h"
#include "chat/CInviteDlg.h"
#include "chat/ChatCommandIds.h"
#include "chat/ChatLinks.h"
#include "chat/ChatMenus.h"
#include "conv/Conversation.h"
#include "desktop/gui/WindowSystem.h"
#include "markup/Emoticons.h"
#include "markup/gui/CRichView.h"
#include "platform/DebugTrace.h"
#include "platform/UserEvent.h"
#include "resources/Art.h"
#include "resources/EmoticonArt.h"
#include "settings/SettingsStore.h"

namespace quillon {

namespace {

// Unpacks a colour stored as an integer with red in the low byte, green in the next and blue in
// the third. For example, 0x0000FF80 gives red 0x80, green 0xFF and blue 0. The top byte is
// ignored.
QColor FromColorRef(quint32 ref) {
    return QColor(ref & 0xff, (ref >> 8) & 0xff, (ref >> 16) & 0xff);
}
// Packs a colour the opposite way to FromColorRef and drops alpha, so an opaque colour survives
// the round trip through the settings unchanged.
quint32 ToColorRef(const QColor& colour) {
    return quint32(colour.red()) | (quint32(colour.green()) << 8) | (quint32(colour.blue()) << 16);
}

}  // namespace

CChatFrame::CChatFrame(Conversation& conversation, QObject* hub, const ContactModel* contacts,
                       const Clock& clock)
    : m_conversation(&conversation), m_hub(hub), m_contacts(contacts), m_clock(clock) {
    setObjectName(QStringLiteral("chatFrame"));
    // Closing does not delete the object. closeEvent only reports kClosing to the hub, and the
    // frame lives on after that.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowIcon(ArtIcon(ArtId::kOnline));
    setAcceptDrops(true);

    // Placement and always-on-top come from the settings before the window shows.
    const int height = Settings().Get(Key::kChatHeight);
    resize(Settings().Get(Key::kChatWidth), height);
    move(Settings().Get(Key::kChatX), Settings().Get(Key::kChatY));
    // The split is the height of the input area. It is clamped against the saved height here, but
    // dragging later is not clamped.
    m_split = ClampedSplit(Settings().Get(Key::kChatSplit), height);
    m_topmost = Settings().Get(Key::kChatTopmost) != 0;
    setWindowFlag(Qt::WindowStaysOnTopHint, m_topmost);

    // m_alpha 0 means automatic transparency is off, and OnTimer then stops after the status
    // check. 100 means fading is on and the window starts fully opaque.
    m_alpha = Settings().Get(Key::kChatAlpha) == 1 ? 100 : 0;
    m_fadeStart = m_clock.Now();

    // ChatMenus gets two callbacks: one that runs a command and one that refreshes an action's
    // enabled and checked state before it is shown.
    m_menus = std::make_unique<ChatMenus>(
        [this](int command) { OnCommand(command); },
        [this](int command, QAction& action) { UpdateCommandUi(command, action); });
    m_menus->Fill(*menuBar());

    CreatePanes();
    FillPalette();

    m_conversation->SetView(this);
    // Ticks every second into timerEvent, which calls OnTimer.
    m_timer.start(1000, this);

    if (const Participant* first = m_conversation->FirstParticipant())
        setWindowTitle(first->friendlyName);

    m_keepFlashing = Settings().Get(Key::kChatFlash) != 0;
    m_frameShown = Settings().Get(Key::kChatFrame) != 0;
    // The menu bar can only be present while the frame is shown. A frameless window ignores
    // kChatMenu.
    m_menuPresent = m_frameShown && Settings().Get(Key::kChatMenu) != 0;
    menuBar()->setVisible(m_menuPresent);
    // The mask is built from m_client's geometry, so it needs CreatePanes to have run first.
    // LayOut at the end rebuilds it for the final size.
    if (!m_frameShown)
        ApplyFrameless(true);

    ReadOwnFont();
    // Only the input pane takes the user's own face, colour and effects. The display pane takes
    // only the size.
    m_input->SetDefaultAttributes(OwnFontAttributes());
    m_display->SetDefaultAttributes(QStringLiteral("size=%1").arg(m_fontSize));

    // A window saved partly off-screen comes back with its bottom-right
    // corner on the work area's.
    if (QScreen* screen = QGuiApplication::screenAt(geometry().center())
                              ? QGuiApplication::screenAt(geometry().center())
                              : QGuiApplication::primaryScreen()) {
        // Example: with a work area of 1920 by 1040 at the origin and a 400 by 300 frame, the
        // window moves to (1520, 740). That is 1919 - 400 + 1 and 1039 - 300 + 1, so its
        // bottom-right corner sits on the work area's.
        const QRect work = screen->availableGeometry();
        const QRect frame = frameGeometry();
        if (!work.contains(frame)) {
            DebugTraceA("Aligh position\n");
            move(work.right() - frame.width() + 1, work.bottom() - frame.height() + 1);
        }
    }
    LayOut();
    RefreshHeader();
}

CChatFrame::~CChatFrame() {
    DebugTraceA("CChatFrame::OnDestroy()\n");
    // The timer stops and the conversation loses its view pointer, so nothing calls back into a
    // frame that is being destroyed. m_conversation may already be null here.
    m_timer.stop();
    if (m_conversation)
        m_conversation->SetView(nullptr);
}

Conversation* CChatFrame::GetConversation() const {
    // Returns null once m_conversation no longer holds a conversation.
    return m_conversation.data();
}

// ---- creation ---------------------------------------------------------------

void CChatFrame::CreatePanes() {
    // The client widget has no layout. LayOut places the panes by hand, eventFilter paints the
    // client, and mouse tracking sends MouseMove without a pressed button so ClientMouse can
    // change the cursor.
    m_client = new QWidget(this);
    m_client->setObjectName(QStringLiteral("chatClient"));
    m_client->setMouseTracking(true);
    m_client->installEventFilter(this);
    setCentralWidget(m_client);

    // Every pane is a frameless child of the client and is filtered by this frame, so its keys and
    // drags reach HandleKey and the drop code.
    auto make = [this](const char* name, bool readOnly) {
        auto* pane = new CRichView(m_client);
        pane->setObjectName(QLatin1String(name));
        pane->setReadOnly(readOnly);
        pane->setFrameShape(QFrame::NoFrame);
        pane->installEventFilter(this);
        return pane;
    };
    m_header = make("header", true);
    m_header->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_header->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A scroll area's mouse events arrive at its viewport, not at the pane, so the viewport is
    // filtered for HeaderMouse.
    m_header->viewport()->installEventFilter(this);
    m_palette = make("palette", true);
    // The palette shares the display's rectangle (see LayOut). ShowPalette swaps which of the two
    // is visible.
    m_palette->hide();
    m_display = make("display", true);
    m_display->SetAutoScroll(true);
    m_input = make("input", false);
    m_input->SetAutoScroll(true);
    // Tab moves the focus instead of inserting a tab character into the message.
    m_input->setTabChangesFocus(true);
    m_status = make("status", true);
    m_status->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_status->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_status->setLineWrapMode(QTextEdit::NoWrap);
    for (CRichView* pane : {m_display, m_input, m_palette})
        pane->document()->setDocumentMargin(2);
    // The one-line panes have no room to spare: a 16-pixel picture and a line.
    for (CRichView* pane : {m_header, m_status})
        pane->document()->setDocumentMargin(0);

    m_header->SetContextMenuFiller(
        [this](QMenu& menu) { m_menus->FillContext(menu, ChatMenus::Pane::kHeader); });
    m_display->SetContextMenuFiller(
        [this](QMenu& menu) { m_menus->FillContext(menu, ChatMenus::Pane::kDisplay); });
    m_input->SetContextMenuFiller(
        [this](QMenu& menu) { m_menus->FillContext(menu, ChatMenus::Pane::kInput); });
    // Typing goes to the input from the moment the window is active: the
    // one-line panes never take the focus, the log of the conversation only
    // by a click (to select and copy), and the input is the window's focus
    // before it is first shown, so activation hands the keys to it.
    for (CRichView* pane : {m_header, m_status})
        pane->setFocusPolicy(Qt::NoFocus);
    m_display->setFocusPolicy(Qt::ClickFocus);
    setFocusProxy(m_input);
    m_input->setFocus();
    // ApplyColours walks all five panes, so it runs only after every pane exists.
    ApplyColours();
}

void CChatFrame::FillPalette() {
    // Writes a gray prompt line, then one picture per emoticon cell that has a code. Each picture
    // carries a CEmoticonLink tied to that code and to the input pane. Cells without a code are
    // skipped, and the view returns to the top so the prompt shows.
    m_palette->SetAttributes(QStringLiteral("color=gray"));
    m_palette->AppendText(QStringLiteral("보내실 이모티콘을 클릭하세요\n"));
    for (int cell = 0; cell < CEmoticonTable::kCells; ++cell) {
        const QString code = CEmoticonTable::GetCode(cell);
        if (code.isEmpty())
            continue;
        m_palette->InsertBitmap(EmoticonPixmap(cell),
                                std::make_unique<CEmoticonLink>(code, m_input));
    }
    m_palette->ScrollToTop();
}

void CChatFrame::ReadOwnFont() {
    m_font.fontName = Settings().Get(Key::kFontName);
    // Spaces become %20 so the face stays a single token in the space-separated string that
    // OwnFontAttributes builds. ChooseFont turns them back into spaces.
    m_font.fontName.replace(QLatin1Char(' '), QLatin1String("%20"));
    m_font.colour = static_cast<quint32>(Settings().Get(Key::kFontColor));
    m_font.effects = Settings().Get(Key::kFontEffects);
    m_font.charset = static_cast<quint32>(Settings().Get(Key::kFontCharset));
    m_font.pitchFamily = static_cast<quint32>(Settings().Get(Key::kFontPitchFamily));
    m_fontSize = Settings().Get(Key::kFontSize);
    // The conversation is given the same font record the input uses.
    if (m_conversation)
        m_conversation->SetOwnFont(m_font);
}

QString CChatFrame::OwnFontAttributes() const {
    // Each effect is one letter in m_font.effects. For example, effects "BU" with face Gulim,
    // colour 255 and size 10 give "font=Gulim color=255 bold=1 italic=0 underline=1 strike=0
    // size=10". The colour is the packed integer in decimal.
    auto has = [this](char letter) { return m_font.effects.contains(QLatin1Char(letter)) ? 1 : 0; };
    return QStringLiteral("font=%1 color=%2 bold=%3 italic=%4 underline=%5 strike=%6 size=%7")
        .arg(m_font.fontName)
        .arg(m_font.colour)
        .arg(has('B'))
        .arg(has('I'))
        .arg(has('U'))
        .arg(has('S'))
        .arg(m_fontSize);
}

void CChatFrame::ApplyColours() {
    // Sets both the Base and Window roles, so every pane's text area and frame area show the
    // background. The client is repainted as well, because PaintBackground reads the setting on
    // every paint.
    const QColor background = FromColorRef(Settings().Get(Key::kChatBackground));
    for (CRichView* pane : {m_header, m_display, m_input, m_status, m_palette}) {
        QPalette palette = pane->palette();
        palette.setColor(QPalette::Base, background);
        palette.setColor(QPalette::Window, background);
        pane->setPalette(palette);
    }
    m_client->update();
    update();
}

// ---- layout and drawing -------------------------------------------------------

int CChatFrame::ClampedSplit(int split, int height) {
    // The minimum of 25 applies first and the cap of height - 145 last, so the cap wins when the
    // window is short. Examples: split 10 at height 600 gives 25; split 500 at height 600 gives
    // 455; any split at height 150 gives 5.
    return qMin(qMax(split, 25), height - 145);
}

CChatFrame::Layout CChatFrame::LayoutFor(const QSize& size) const {
    const int w = size.width();
    const int h = size.height();
    const int s = m_split;
    Layout layout;
    layout.header = QRect(6, 10, w - 12, 32);
    layout.display = QRect(6, 43, w - 12, h - s - 70);
    layout.input = QRect(6, h - s - 21, w - 12, s - 7);
    layout.status = QRect(8, h - 23, w - 16, 16);
    return layout;
}

void CChatFrame::LayOut() {
    // Resize events can arrive before CreatePanes has made the client.
    if (!m_client)
        return;
    const Layout layout = LayoutFor(m_client->size());
    m_header->setGeometry(layout.header);
    m_display->setGeometry(layout.display);
    m_palette->setGeometry(layout.display);
    m_input->setGeometry(layout.input);
    m_status->setGeometry(layout.status);
    // The frameless mask is sized from the client, so it is rebuilt on every layout.
    if (!m_frameShown)
        ApplyFrameless(true);
    m_client->update();
}

void CChatFrame::PaintBackground() {
    // Must match LayoutFor's numbers. Rounded boxes are drawn at half-pixel offsets with
    // antialiasing, and plain rectangles without it, so their straight edges stay one sharp pixel.
    // A framed window boxes only the header at the top (45 px). A frameless one boxes the whole
    // client.
    QPainter painter(m_client);
    const int w = m_client->width();
    const int h = m_client->height();
    const int s = m_split;
    const QColor background = FromColorRef(Settings().Get(Key::kChatBackground));
    painter.fillRect(m_client->rect(), background);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(FromColorRef(Settings().Get(Key::kChatBorder)), 1));
    painter.setBrush(background);
    const QRectF top =
        m_frameShown ? QRectF(5.5, 5.5, w - 11, 45) : QRectF(5.5, 5.5, w - 11, h - 16);
    painter.drawRoundedRect(top, 4.5, 4.5);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.drawRect(QRect(5, 42, w - 11, h - s - 26 - 42));
    painter.setRenderHint(QPainter::Antialiasing);
    // With h 500 and split 100, this box runs from y 378.5 down to 494.5. It encloses both the
    // input (379 to 472) and the status line (477 to 493).
    painter.drawRoundedRect(QRectF(5.5, h - s - 21.5, w - 11, s + 16), 4.5, 4.5);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.drawRect(QRect(5, h - s - 22, w - 11, s - 4));
}

void CChatFrame::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    LayOut();
    // Keeps the newest line in view after the display changes size. A minimized window is skipped.
    if (!isMinimized())
        m_display->ScrollToBottom();
    RefreshHeader();
}

void CChatFrame::ApplyFrameless(bool frameless) {
    if (frameless) {
        // The caption, the menu bar and the borders are cut away; the boxes
        // around the panes stay whole.
        const QRect area = m_client->geometry();
        QPainterPath path;
        // The mask is the client's rectangle inset by 4 px with rounded corners. It is turned into
        // a polygon because QRegion is built from polygons, not curves.
        path.addRoundedRect(
            QRectF(area.left() + 4, area.top() + 4, area.width() - 8, area.height() - 8), 4.5, 4.5);
        setMask(QRegion(path.toFillPolygon().toPolygon()));
    } else {
        clearMask();
    }
    update();
}

void CChatFrame::ApplyTopmost(bool on) {
    // The caller stores m_topmost in the settings. UpdateCommandUi reads the field to check the
    // menu item.
    m_topmost = on;
    const bool shown = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, on);
    // Changing a window's flags hides it.
    if (shown)
        show();
}

void CChatFrame::ApplyAlpha() {
    // m_alpha 0 (fading off) means fully opaque. Any other value is a percentage, so 85 gives
    // 0.85. Nothing is done where the platform can't set opacity.
    if (CanSetWindowOpacity())
        setWindowOpacity(m_alpha == 0 ? 1.0 : m_alpha / 100.0);
}

// ---- events -------------------------------------------------------------------

void CChatFrame::customEvent(QEvent* event) {
    // Events that are not UserEvents are ignored. kShow may carry a MessageRecord, and
    // DrawAttention gets null when it doesn't.
    UserEvent* e = AsUserEvent(event);
    if (!e)
        return;
    switch (e->code()) {
        case kColours:
            ApplyColours();
            break;
        case kShow:
            if (e->data().canConvert<MessageRecord>()) {
                const MessageRecord message = e->data().value<MessageRecord>();
                DrawAttention(&message);
            } else {
                DrawAttention(nullptr);
            }
            break;
        case kInit:
            LoggingNotice();
            break;
        case kBook:
            Notice(QStringLiteral("leftmargin=50 color=gray"),
                   QStringLiteral("\n채팅 예약 친구와 대화가 시작되었습니다."), false, false);
            break;
        default:
            break;
    }
}

void CChatFrame::closeEvent(QCloseEvent* event) {
    DebugTraceA("CChatFrame::OnClose()\n");
    event->accept();
    // Reports the frame itself as a QObject* so the hub can tell which window is closing.
    SendUserEvent(m_hub, kClosing, QVariant::fromValue<QObject*>(this));
}

void CChatFrame::timerEvent(QTimerEvent* event) {
    if (event->timerId() == m_timer.timerId())
        OnTimer();
    else
        QMainWindow::timerEvent(event);
}

void CChatFrame::OnTimer() {
    const quint64 now = m_clock.Now();
    // A nonzero m_statusShownAt marks a temporary status text. After kStatusHoldMs it gives way to
    // the last message line.
    if (m_statusShownAt != 0 && now - m_statusShownAt > kStatusHoldMs) {
        ShowLastMessageLine();
        m_statusShownAt = 0;
    }
    if (m_alpha == 0)
        return;
    int alpha = 100;
    const bool inside = m_client->rect().contains(m_client->mapFromGlobal(QCursor::pos()));
    // Any of these restarts the fade clock, so the window stays at 100.
    if (isActiveWindow() || isMinimized() || isMaximized() || inside) {
        m_fadeStart = now;
    } else {
        const quint64 elapsed = now - m_fadeStart;
        // Full opacity lasts for the first 10 s, then drops 1 per second down to 60 at 50 s. For
        // example, 25,000 ms gives 85. Capping the start at 60 s back keeps elapsed from growing
        // without bound while alpha stays at 60.
        alpha = qBound(60, 110 - static_cast<int>(elapsed / 1000), 100);
        if (elapsed > 60000)
            m_fadeStart = now - 60000;
    }
    // Opacity is set only when the percentage changes, not on every tick.
    if (alpha != m_alpha) {
        m_alpha = alpha;
        ApplyAlpha();
    }
}

void CChatFrame::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // Activation snaps a faded window back to opaque at once instead of waiting for the next tick.
    // It is skipped when fading is off (0) or the window is already at 100.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && m_alpha != 0 &&
        m_alpha != 100) {
        m_alpha = 100;
        m_fadeStart = m_clock.Now();
        ApplyAlpha();
    }
}

void CChatFrame::focusInEvent(QFocusEvent* event) {
    QMainWindow::focusInEvent(event);
    // Focus given to the frame always ends up in the input pane.
    m_input->setFocus();
}

void CChatFrame::dragEnterEvent(QDragEnterEvent* event) {
    // Any URL drag is accepted here. dropEvent then keeps only local files.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void CChatFrame::dropEvent(QDropEvent* event) {
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile())
            paths << url.toLocalFile();
    // A drop with no local file is left unaccepted and does nothing.
    if (paths.isEmpty())
        return;
    event->acceptProposedAction();
    DropFiles(paths);
}

bool CChatFrame::eventFilter(QObject* watched, QEvent* event) {
    // Every client event stops in this branch: paints are drawn here, and the rest go to
    // ClientMouse, which lets non-mouse events through as unhandled.
    if (watched == m_client) {
        if (event->type() == QEvent::Paint) {
            // A QPainter on m_client is only valid inside its paint event, so the painting happens
            // here and the event is consumed.
            PaintBackground();
            return true;
        }
        return ClientMouse(event);
    }
    // Only presses on the header's viewport are taken, and only while the window is frameless.
    if (watched == m_header->viewport() && HeaderMouse(event))
        return true;
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (HandleKey(key, watched == m_input))
            return true;
    }
    // Files dropped on any pane are offered too.
    if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        // Drags that carry text are left to the pane, so text can still be dropped into the input.
        // A file-only drag is taken over by the frame.
        if (drag->mimeData()->hasUrls() && !drag->mimeData()->hasText()) {
            drag->acceptProposedAction();
            return true;
        }
    }
    if (event->type() == QEvent::Drop) {
        auto* drop = static_cast<QDropEvent*>(event);
        if (drop->mimeData()->hasUrls() && !drop->mimeData()->hasText()) {
            dropEvent(drop);
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

bool CChatFrame::ClientMouse(QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            // Grabbing the mouse keeps moves coming while the pointer leaves the client during a
            // drag.
            if (mouse->button() == Qt::LeftButton) {
                m_lastPoint = mouse->position().toPoint();
                m_client->grabMouse();
            }
            return true;
        }
        case QEvent::MouseButtonRelease:
            m_moving = false;
            m_client->releaseMouse();
            return true;
        case QEvent::MouseMove: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            const QPoint point = mouse->position().toPoint();
            // Set only by HeaderMouse's fallback path. The window follows the pointer's movement
            // from the last point.
            if (m_moving) {
                move(pos() + (point - m_lastPoint));
                return true;
            }
            const int w = m_client->width();
            const int h = m_client->height();
            // In this region, dragging with the left button moves the divider: pointer up 20 px
            // means the split grows 20 px and the input gets taller. A zero m_lastPoint, cleared
            // whenever the pointer leaves the region, stops a drag that began elsewhere from
            // resizing.
            if (point.x() >= 11 && point.y() >= 11 && point.x() < w - 10 && point.y() < h - 30) {
                m_client->setCursor(Qt::SizeVerCursor);
                if ((mouse->buttons() & Qt::LeftButton) && m_lastPoint.y() != 0 &&
                    point != m_lastPoint) {
                    // Dragging is not clamped; reading the setting is.
                    m_split -= point.y() - m_lastPoint.y();
                    m_lastPoint = point;
                    LayOut();
                }
            } else if (!m_frameShown && point.x() > w - 20 && point.y() > h - 20) {
                m_client->setCursor(Qt::SizeFDiagCursor);
            } else {
                m_lastPoint = QPoint();
                m_client->setCursor(Qt::ArrowCursor);
            }
            return true;
        }
        default:
            return false;
    }
}

bool CChatFrame::HeaderMouse(QEvent* event) {
    if (m_frameShown)
        return false;
    // Frameless: the header is the handle that moves the window.
    if (event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        // The platform's own move is tried first. Otherwise ClientMouse moves the window from
        // m_lastPoint, which is kept in client coordinates like the points it compares.
        if (windowHandle() && windowHandle()->startSystemMove())
            return true;
        m_moving = true;
        m_lastPoint = m_client->mapFromGlobal(mouse->globalPosition().toPoint());
        m_header->viewport()->setCursor(Qt::SizeAllCursor);
        m_client->grabMouse();
        return true;
    }
    return false;
}

bool CChatFrame::HandleKey(QKeyEvent* key, bool inInput) {
    const Qt::KeyboardModifiers mods = key->modifiers();
    const bool shiftOrCtrl = mods & (Qt::ShiftModifier | Qt::ControlModifier);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    const bool altS = key->key() == Qt::Key_S && (mods & Qt::AltModifier);
    // This applies in every filtered pane, not only the input. The key is consumed even when there
    // is nothing to send.
    if ((enter || altS) && !shiftOrCtrl) {
        if (!m_input->toPlainText().isEmpty())
            SendInput();
        return true;
    }
    if (enter && inInput) {
        if (!(mods & Qt::ControlModifier))
            return false;  // Shift+Enter: the pane breaks the line itself
        // The pane would take Ctrl+Enter for nothing: it breaks the line as
        // Shift+Enter does.
        QKeyEvent shifted(key->type(), key->key(), Qt::ShiftModifier, key->text());
        // The copy carries only Shift. Filtered again, it matches neither branch above and returns
        // false, so the pane breaks the line.
        QCoreApplication::sendEvent(m_input, &shifted);
        return true;
    }
    switch (key->key()) {
        case Qt::Key_Escape:
            EscapePressed();
            return true;
        case Qt::Key_F2:
            if (m_paletteShown)
                ShowPalette(false);
            else
                OnCommand(ChatCmd::kEmoticons);
            return true;
        case Qt::Key_F3:
            OnCommand(ChatCmd::kInvite);
            return true;
        case Qt::Key_F11:
            OnCommand(ChatCmd::kHideFrame);
            return true;
        default:
            break;
    }
    // Keys that fall through in the input tell the conversation the user is typing, and still
    // reach the pane.
    if (inInput && m_conversation)
        m_conversation->OnKeyPress();
    return false;
}

void CChatFrame::EscapePressed() {
    // Escape closes an open palette before it would close the window.
    if (m_paletteShown) {
        ShowPalette(false);
        return;
    }
    if (m_conversation && m_conversation->HasUndeliveredMessages()) {
        // The answer defaults to No, so pressing Enter in the question keeps the window open.
        const auto answer = AskUser(
            this, {windowTitle(),
                   QStringLiteral("미 송신 메세지가 있습니다.\n\n대화창을 닫으시겠습니까?"),
                   QMessageBox::Yes | QMessageBox::No, QMessageBox::Question, QMessageBox::No});
        if (answer != QMessageBox::Yes)
            return;
    }
    close();
}

void CChatFrame::ShowPalette(bool shown) {
    m_paletteShown = shown;
    m_palette->setVisible(shown);
    // Palette and display share a rectangle, so exactly one of them is visible.
    m_display->setVisible(!shown);
    if (!shown)
        m_display->ScrollToBottom();
}

// ---- commands -----------------------------------------------------------------

void CChatFrame::OnCommand(int command) {
    using namespace ChatCmd;
    if (IsForwarded(command)) {
        // Forwarded commands are dropped while no m_forward callback is set.
        if (m_forward)
            m_forward(command);
        return;
    }
    switch (command) {
        case kFileAccept:
            Settings().Toggle(Key::kFileAccept);
            break;
        case kClearDisplay:
            m_display->SetText(QString());
            break;
        case kClose:
            // Queued so the window closes after the menu action's own handling returns.
            QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
            break;
        case kHideMenu:
            m_menuPresent = !m_menuPresent;
            menuBar()->setVisible(m_menuPresent && m_frameShown);
            Settings().Set(Key::kChatMenu, m_menuPresent ? 1 : 0);
            break;
        case kHideFrame:
            m_frameShown = !m_frameShown;
            Settings().Set(Key::kChatFrame, m_frameShown ? 1 : 0);
            menuBar()->setVisible(m_menuPresent && m_frameShown);
            {
                const bool shown = isVisible();
                // Changing window flags hides a visible window, so it is shown again. Then the
                // layout and mask follow the new frame state.
                setWindowFlag(Qt::FramelessWindowHint, !m_frameShown);
                if (shown)
                    show();
            }
            LayOut();
            ApplyFrameless(!m_frameShown);
            break;
        case kAutoTransparent:
            // m_alpha follows the result of Toggle, and the fade clock restarts so a window just
            // turned on does not dim at once.
            m_alpha = Settings().Toggle(Key::kChatAlpha) ? 100 : 0;
            m_fadeStart = m_clock.Now();
            ApplyAlpha();
            break;
        case kFont:
            ChooseFont();
            break;
        case kFontColour:
            ChooseFontColour();
            break;
        case kUseEmoticons:
            Settings().Toggle(Key::kEmoticon);
            break;
        case kEmoticons:
            // The palette opens only while emoticons are enabled, matching the item's enabled
            // state in UpdateCommandUi.
            if (Settings().Get(Key::kEmoticon) == 1 && !m_paletteShown)
                ShowPalette(true);
            break;
        case kBackgroundColour:
            ChooseColour(Key::kChatBackground);
            break;
        case kLineColour:
            ChooseColour(Key::kChatBorder);
            break;
        case kInvite:
            InviteFriends();
            break;
        case kSameName:
            // Flips the value between 0 and 1. The menu item shows as checked when it is 0.
            Settings().Set(Key::kUserSkip, 1 - Settings().Get(Key::kUserSkip));
            break;
        case kKeepFlashing:
            m_keepFlashing = !m_keepFlashing;
            Settings().Set(Key::kChatFlash, m_keepFlashing ? 1 : 0);
            break;
        case kMessagePopup:
            Settings().Toggle(Key::kMessageNotice);
            break;
        case kMessageSound:
            Settings().Toggle(Key::kMessageSound);
            break;
        case kShowLeaving:
            Settings().Toggle(Key::kNotifyExit);
            break;
        case kTopmost:
            ApplyTopmost(!m_topmost);
            Settings().Set(Key::kChatTopmost, m_topmost ? 1 : 0);
            break;
        default:
            break;
    }
}

void CChatFrame::UpdateCommandUi(int command, QAction& action) {
    using namespace ChatCmd;
    // An action becomes checkable only when a checked state is given. Otherwise only its enabled
    // state is set.
    auto set = [&](bool enabled, std::optional<bool> checked = std::nullopt) {
        action.setEnabled(enabled);
        if (checked) {
            action.setCheckable(true);
            action.setChecked(*checked);
        }
    };
    switch (command) {
        case kFileAccept:
            set(true, Settings().Get(Key::kFileAccept) == 1);
            break;
        case kAutoSave:
            set(true, Settings().Get(Key::kChatSave) == 1);
            break;
        case kSaveFolder:
            set(Settings().Get(Key::kChatSave) == 1);
            break;
        case kHideMenu:
            set(m_frameShown, !m_menuPresent);
            break;
        case kHideFrame:
            set(true, !m_frameShown);
            break;
        case kAutoTransparent:
            set(true, Settings().Get(Key::kChatAlpha) == 1);
            break;
        case kUseEmoticons:
            set(true, Settings().Get(Key::kEmoticon) == 1);
            break;
        case kEmoticons:
            set(Settings().Get(Key::kEmoticon) == 1 && !m_paletteShown);
            break;
        case kInvite:
            set(m_contacts != nullptr && m_conversation);
            break;
        case kSameName:
            set(true, Settings().Get(Key::kUserSkip) == 0);
            break;
        case kKeepFlashing:
            set(true, m_keepFlashing);
            break;
        case kMessagePopup:
            set(true, Settings().Get(Key::kMessageNotice) == 1);
            break;
        case kMessageSound:
            set(true, Settings().Get(Key::kMessageSound) == 1);
            break;
        case kShowLeaving:
            set(true, Settings().Get(Key::kNotifyExit) == 1);
            break;
        case kTopmost:
            set(true, m_topmost);
            break;
        // Commands not listed are always enabled.
        default:
            set(true);
            break;
    }
}

void CChatFrame::InviteFriends() {
    if (!m_contacts || !m_conversation)
        return;
    CInviteDlg dialog(*m_contacts, *m_conversation, this);
    RunDialog(dialog);
    // The dialog can change the participants, so the header is redrawn afterwards.
    RefreshHeader();
}

void CChatFrame::ChooseFont() {
    // The face name goes back from %20 to spaces, and the effect letters become QFont flags, so
    // the dialog opens on the current font.
    QFont current(QString(m_font.fontName).replace(QLatin1String("%20"), QLatin1String(" ")));
    current.setPointSize(m_fontSize);
    current.setBold(m_font.effects.contains(QLatin1Char('B')));
    current.setItalic(m_font.effects.contains(QLatin1Char('I')));
    current.setUnderline(m_font.effects.contains(QLatin1Char('U')));
    current.setStrikeOut(m_font.effects.contains(QLatin1Char('S')));
    QFontDialog dialog(current, this);
    dialog.setOption(QFontDialog::ScalableFonts);
    if (RunDialog(dialog) != QDialog::Accepted)
        return;
    const QFont chosen = dialog.currentFont();
    QString effects;
    // Only a weight of exactly Bold is recorded as B. Other heavy weights give no letter.
    if (chosen.weight() == QFont::Bold)
        effects += QLatin1Char('B');
    if (chosen.italic())
        effects += QLatin1Char('I');
    if (chosen.underline())
        effects += QLatin1Char('U');
    if (chosen.strikeOut())
        effects += QLatin1Char('S');
    QString face = chosen.family();
    face.replace(QLatin1Char(' '), QLatin1String("%20"));
    // The sizes offered run from 8 to 12 points.
    const int size = qBound(8, chosen.pointSize() > 0 ? chosen.pointSize() : m_fontSize, 12);
    Settings().Set(Key::kFontName, face);
    // Colour, charset and pitch family are written back unchanged, so ReadOwnFont reloads a
    // complete record from the settings.
    Settings().Set(Key::kFontColor, static_cast<int>(m_font.colour));
    Settings().Set(Key::kFontEffects, effects);
    Settings().Set(Key::kFontCharset, static_cast<int>(m_font.charset));
    Settings().Set(Key::kFontPitchFamily, static_cast<int>(m_font.pitchFamily));
    Settings().Set(Key::kFontSize, size);
    ReadOwnFont();
    // The draft is taken out before the input's defaults change and appended again afterwards, so
    // it returns under the new attributes.
    const QString typed = m_input->GetText(true);
    m_display->SetDefaultAttributes(QStringLiteral("size=%1").arg(m_fontSize));
    m_display->ScrollToBottom();
    m_input->SetDefaultAttributes(OwnFontAttributes());
    m_input->AppendText(typed);
}

void CChatFrame::ChooseFontColour() {
    QColorDialog dialog(FromColorRef(m_font.colour), this);
    if (RunDialog(dialog) != QDialog::Accepted)
        return;
    m_font.colour = ToColorRef(dialog.currentColor());
    Settings().Set(Key::kFontColor, static_cast<int>(m_font.colour));
    if (m_conversation)
        m_conversation->SetOwnFont(m_font);
    const QString typed = m_input->GetText(true);
    // Only the colour is given to the input as its default attributes here, unlike ChooseFont,
    // which passes the full attribute string.
    m_input->SetDefaultAttributes(QStringLiteral("color=%1").arg(m_font.colour));
    m_input->AppendText(typed);
}

// Used for kChatBackground and kChatBorder. PaintBackground reads the border colour when drawing,
// so the repaint ApplyColours asks for also shows a new border.
void CChatFrame::ChooseColour(const IntKey& key) {
    QColorDialog dialog(FromColorRef(Settings().Get(key)), this);
    if (RunDialog(dialog) != QDialog::Accepted)
        return;
    Settings().Set(key, static_cast<int>(ToColorRef(dialog.currentColor())));
    // The hub passes it to every window, this one included.
    if (m_hub)
        PostUserEvent(m_hub, kColours);
    else
        ApplyColours();
}

}  // namespace quillon
