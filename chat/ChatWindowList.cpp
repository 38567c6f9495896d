/*
 * Keeps the conversation windows, one owned frame per conversation, and answers the hub's requests
 * about them. Open gets the conversation from the router and reuses its listed window or creates
 * one. Call builds on Open to initialise, place, show and focus the window. Place cascades a
 * window away from others at the same position, and a window placed while it is the only one
 * listed becomes the reference whose geometry Closing stores. Closing takes a frame out of the
 * list, detaches its conversation and leaves deletion to the event loop; close events and CloseAll
 * both go through it.
 */
#include "chat/ChatWindowList.h"

#include <QApplication>
#include <QScreen>
#include <QStyle>

#include "app/gui/WindowPlacement.h"
#include "chat/CChatFrame.h"
#include "conv/SwitchboardRouter.h"
#include "markup/gui/CRichView.h"
#include "platform/DebugTrace.h"
#include "platform/UserEvent.h"
#include "settings/SettingsStore.h"

namespace quillon {

ChatWindowList::ChatWindowList(QObject* hub, SwitchboardRouter& router,
                               const ContactModel& contacts, const Clock& clock)
    : m_hub(hub), m_router(router), m_contacts(contacts), m_clock(clock) {}

ChatWindowList::~ChatWindowList() = default;

CChatFrame& ChatWindowList::Create(Conversation& conversation) {
    // The lambda reads m_forward when each command arrives, so a forwarder set after the window
    // was created still receives that window's commands.
    auto frame = std::make_unique<CChatFrame>(conversation, m_hub, &m_contacts, m_clock);
    frame->SetCommandForwarder([this](int command) {
        if (m_forward)
            m_forward(command);
    });
    // The list owns the frame. The returned reference stays valid until Closing releases it,
    // because growing the vector moves only the unique_ptrs and not the frames.
    m_windows.push_back(std::move(frame));
    return *m_windows.back();
}

// Matches by conversation address only, so a null conversation returns null without scanning.
CChatFrame* ChatWindowList::Find(const Conversation* conversation) const {
    if (!conversation)
        return nullptr;
    for (const auto& window : m_windows)
        if (window->GetConversation() == conversation)
            return window.get();
    return nullptr;
}

CChatFrame* ChatWindowList::Open(const QString& account) {
    Conversation* conversation = m_router.OpenConversation(account);
    if (!conversation)
        return nullptr;
    // The router may hand back a conversation that already has a window, so the list is searched
    // before a second window is created.
    if (CChatFrame* found = Find(conversation))
        return found;
    // A conversation made before windows existed for it.
    return &Create(*conversation);
}

CChatFrame* ChatWindowList::Call(const QString& account, bool booked) {
    CChatFrame* frame = Open(account);
    if (!frame)
        return nullptr;
    // The event is sent rather than posted, so the window is initialised before it is placed and
    // shown.
    SendUserEvent(frame, CChatFrame::kInit);
    // Placed before it is shown, so it opens where it stays.
    if (!frame->isVisible())
        Place(*frame);
    // A hidden window is shown and a minimised one is restored; either way it is then raised and
    // activated.
    if (!frame->isVisible())
        frame->show();
    if (frame->isMinimized())
        frame->showNormal();
    frame->raise();
    frame->activateWindow();
    // Typing goes to the input from the first key.
    frame->InputPane().setFocus(Qt::ActiveWindowFocusReason);
    // Posted, not sent, so the booked-call handling runs after Call returns with the window
    // already visible and focused.
    if (booked)
        PostUserEvent(frame, CChatFrame::kBook);
    return frame;
}

// Compares addresses only and never dereferences `window`, so any QObject pointer can be asked
// about.
bool ChatWindowList::IsListed(const QObject* window) const {
    for (const auto& listed : m_windows)
        if (listed.get() == window)
            return true;
    return false;
}

bool ChatWindowList::OnEvent(UserEvent& event) {
    switch (event.code()) {
        // The event counts as handled even when no window could be opened; the sender then gets no
        // result.
        case 300:
            if (CChatFrame* frame = Open(event.text()))
                event.setResult(QVariant::fromValue<QObject*>(frame));
            return true;
        case CChatFrame::kClosing:
            // dynamic_cast turns data that is not a chat frame into null, and Closing ignores null
            // and unlisted frames.
            Closing(dynamic_cast<CChatFrame*>(event.data().value<QObject*>()));
            return true;
        case CChatFrame::kPlace:
            if (auto* frame = dynamic_cast<CChatFrame*>(event.data().value<QObject*>());
                frame && IsListed(frame))
                Place(*frame);
            return true;
        case CChatFrame::kColours:
            // Posted to each window, so every window repaints its colours on its own event-loop
            // turn.
            for (const auto& window : m_windows)
                PostUserEvent(window.get(), CChatFrame::kColours);
            return true;
        case CChatFrame::kIsOpen: {
            // The window's own pointer comes back only while it is listed, so a sender can test
            // whether a window it holds is still open.
            QObject* window = event.data().value<QObject*>();
            event.setResult(QVariant::fromValue<QObject*>(IsListed(window) ? window : nullptr));
            return true;
        }
        default:
            return false;
    }
}

void ChatWindowList::Place(CChatFrame& frame) {
    // A size of one means the frame being placed is the only listed window. It keeps its position
    // and is made the reference.
    if (m_windows.size() == 1) {
        // The only window keeps the stored placement and is the one whose
        // placement is stored again when it closes.
        m_reference = &frame;
        return;
    }
    // Cascade: at most five shifts of one title-bar height each. With a step of 24, a window at
    // (100,100) that another visible window occupies moves to (124,124) and is checked again.
    // After the fifth shift it stops, even if that spot is also taken.
    const int step = QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight);
    QPoint position = frame.pos();
    for (int i = 0; i < 5; ++i) {
        bool taken = false;
        for (const auto& other : m_windows)
            if (other.get() != &frame && other->isVisible() && other->pos() == position)
                taken = true;
        if (!taken)
            break;
        position += QPoint(step, step);
    }
    // Inside the work area with the window manager's frame counted.
    const QRect cascaded(position, FrameRectOf(frame).size());
    // The cascaded rectangle, sized with the window manager's frame, is pulled back inside the
    // nearby work area.
    position = ClampedInside(cascaded, WorkAreaNear(cascaded));
    // The frame is moved only when the position actually changed.
    if (position != frame.pos())
        frame.move(position);
}

void ChatWindowList::Closing(CChatFrame* frame) {
    if (!frame || !IsListed(frame))
        return;
    // Only the reference window stores its geometry, and only in the normal state, so a minimised
    // or maximised size is never kept as the default.
    if (frame == m_reference && !frame->isMinimized() && !frame->isMaximized()) {
        DebugTraceA("Base close\n");
        Settings().Set(Key::kChatX, frame->x());
        Settings().Set(Key::kChatY, frame->y());
        Settings().Set(Key::kChatWidth, frame->width());
        Settings().Set(Key::kChatHeight, frame->height());
        Settings().Set(Key::kChatSplit, frame->Split());
    }
    for (auto it = m_windows.begin(); it != m_windows.end(); ++it) {
        if (it->get() != frame)
            continue;
        // Released before erase so that erasing the unique_ptr does not delete the frame at once;
        // deleteLater takes over ownership.
        CChatFrame* gone = it->release();
        m_windows.erase(it);
        if (Conversation* conversation = gone->GetConversation()) {
            // The conversation's view is cleared before the router drops the conversation, so it
            // no longer points at a window that is going away.
            conversation->SetView(nullptr);
            m_router.Remove(conversation);
        }
        // The window is inside its own close handling: it goes from the event loop.
        gone->hide();
        gone->deleteLater();
        // Returns at once because erase invalidated the iterator.
        return;
    }
}

void ChatWindowList::CloseAll() {
    // The pointers are copied first because Closing erases from m_windows while the loop runs.
    std::vector<CChatFrame*> open;
    for (const auto& window : m_windows)
        open.push_back(window.get());
    for (CChatFrame* frame : open) {
        // If close already reported kClosing synchronously, the frame is no longer listed and the
        // following Closing call returns without doing anything.
        frame->close();
        // A window that did not report its closing goes all the same.
        Closing(frame);
    }
}

}  // namespace quillon
