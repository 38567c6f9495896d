#pragma once

#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "chat/CChatFrame.h"
#include "platform/EventCode.h"
#include "platform/Ticks.h"

class QObject;

namespace quillon {

class ContactModel;
class Conversation;
class SwitchboardRouter;
class UserEvent;

// The main window's conversation windows: one per conversation the router
// makes, created hidden (a call shows it, a message draws attention to it),
// placed with the cascade rule, and gone when closed or when the user ends
// the session (a lost connection keeps them).
// The main window hands it the events the windows send it (301, 302, 303,
// 'CHAT') and the 'CALL's.
class ChatWindowList final {
  public:
    // `hub` is what the windows report to (the main window); the router, the
    // contacts and the clock must outlive the list.
    ChatWindowList(QObject* hub, SwitchboardRouter& router, const ContactModel& contacts,
                   const Clock& clock = Clock::System());
    ~ChatWindowList();

    ChatWindowList(const ChatWindowList&) = delete;
    ChatWindowList& operator=(const ChatWindowList&) = delete;

    // Commands the windows pass on (logs, folders): the main window's.
    void SetCommandForwarder(std::function<void(int)> forward) { m_forward = std::move(forward); }

    // The router made a conversation: its window, hidden.
    CChatFrame& Create(Conversation& conversation);
    // The window of a conversation, or null.
    CChatFrame* Find(const Conversation* conversation) const;
    // 300: the window of the conversation with this contact alone, found or
    // made (a switchboard is asked for when it has none). Null for an account
    // without a contact record.
    CChatFrame* Open(const QString& account);
    // 'CALL': opens, shows and brings forward the window, logging notice
    // first; `booked` when a booked call brought the contact online.
    CChatFrame* Call(const QString& account, bool booked);

    // The windows' events to the hub; true when handled here.
    bool OnEvent(UserEvent& event);

    // The user ended the session: every window closes.
    void CloseAll();

    const std::vector<std::unique_ptr<CChatFrame>>& Windows() const { return m_windows; }
    // The window whose placement is stored when it closes.
    CChatFrame* Reference() const { return m_reference; }

  private:
    void Place(CChatFrame& frame);
    void Closing(CChatFrame* frame);
    bool IsListed(const QObject* window) const;

    QPointer<QObject> m_hub;
    SwitchboardRouter& m_router;
    const ContactModel& m_contacts;
    const Clock& m_clock;
    std::function<void(int)> m_forward;
    std::vector<std::unique_ptr<CChatFrame>> m_windows;
    QPointer<CChatFrame> m_reference;
};

}  // namespace quillon
