#pragma once

#include <QBasicTimer>
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "conv/ConversationView.h"
#include "conv/MessageRecord.h"
#include "platform/EventCode.h"
#include "platform/Ticks.h"

class QAction;
class QMenu;

namespace quillon {

struct IntKey;
class CFileTrans;
class CRichView;
class CRichLink;
class ChatMenus;
class ContactModel;
class Conversation;

// The conversation window: one per conversation, created and owned by the
// main window. It shows what its `Conversation` reports (the view), hands the
// user's text, keys, drops and clicks to it, and never decides protocol rules
// itself: queueing, cutting long text, re-calling and transfer outcomes are
// the conversation's.
//
// Five panes: the header (who), the emoticon palette (in place of the
// display while shown), the display, the input and the status line.
//
// Events to the hub (the main window), sent unless said otherwise:
//   301     QObject* this    the window is closing: store its placement
//   302     QObject* this    the window was shown: place it
//   303     none, posted     the user changed the colours: tell every window
//   'STAT'  none             answer: the own status (a Presence)
//   'ALRM'  PopupItem, posted  a message arrived while the window was hidden
//   'CHAT'  QObject* this    (from the pop-up) answer: the window if still open
// Handled (sent or posted to the window):
//   303 re-read the colours, 'SHOW' (MessageRecord or none) draw attention,
//   'INIT' logging notice, 'BOOK' booked call started.
class CChatFrame final : public QMainWindow, public ConversationView {
  public:
    enum : EventCode {
        kClosing = 301,
        kPlace = 302,
        kColours = 303,
        kStat = EV("STAT"),
        kAlarm = EV("ALRM"),
        kIsOpen = EV("CHAT"),
        kShow = EV("SHOW"),
        kInit = EV("INIT"),
        kBook = EV("BOOK"),
    };

    // A status-line notice gives way to the last-message line after this long.
    static constexpr quint64 kStatusHoldMs = 3000;

    // `contacts` feeds the invite dialog (none: no dialog); `clock` must
    // outlive the window. The window becomes the conversation's view.
    CChatFrame(Conversation& conversation, QObject* hub, const ContactModel* contacts = nullptr,
               const Clock& clock = Clock::System());
    ~CChatFrame() override;

    CChatFrame(const CChatFrame&) = delete;
    CChatFrame& operator=(const CChatFrame&) = delete;

    // Null once the conversation has gone (the user ended the session).
    Conversation* GetConversation() const;

    CRichView& HeaderPane() { return *m_header; }
    CRichView& PalettePane() { return *m_palette; }
    CRichView& DisplayPane() { return *m_display; }
    CRichView& InputPane() { return *m_input; }
    CRichView& StatusPane() { return *m_status; }

    // Runs a command of the menus as if the user chose it.
    void OnCommand(int command);
    void UpdateCommandUi(int command, QAction& action);
    // Commands that belong to the main window (logs, folders).
    void SetCommandForwarder(std::function<void(int)> forward) { m_forward = std::move(forward); }
    // One tick of the one-second timer.
    void OnTimer();

    // Sends what the input pane holds (Enter / Alt+S).
    void SendInput();
    // Offers the files to the participants (a drop on the window).
    void DropFiles(const QStringList& paths);
    // Opens the invite dialog (F3).
    void InviteFriends();

    bool IsPaletteShown() const { return m_paletteShown; }
    void ShowPalette(bool shown);
    int Split() const { return m_split; }
    int Alpha() const { return m_alpha; }
    bool IsFrameShown() const { return m_frameShown; }
    bool IsTopmost() const { return m_topmost; }
    bool IsKeepFlashing() const { return m_keepFlashing; }
    // Where the panes go for a client area of `size` and the current split.
    struct Layout {
        QRect header, display, input, status;
    };
    Layout LayoutFor(const QSize& size) const;
    // How much taller than at a 9-point font the header (width) and the
    // status line (height) are at the panes' fonts.
    QSize FontGrowth() const;

    // The split as the settings give it: at least 25, at most CHAT_CY - 145
    // (that bound wins).
    static int ClampedSplit(int split, int height);

    // ConversationView
    void OnOwnMessage(const MessageRecord& message) override;
    void OnMessage(const MessageRecord& message) override;
    void OnStatus(StatusKind kind, const QString& text) override;
    void OnJoined(const Participant& participant, bool isNew) override;
    void OnLeft(const Participant& participant, bool byInactivity, bool wasOnly) override;
    void OnParticipantChanged(const Participant& participant) override;
    void OnError(ConversationError reason, const QString& detail) override;
    void OnClosed() override;
    void OnNotDelivered(const MessageRecord& message) override;
    void OnHeld(std::size_t count) override;
    void OnFileOffered(const CFileTrans& transfer) override;
    void OnOwnFileOffered(const CFileTrans& transfer) override;
    void OnTransferProgress(const CFileTrans& transfer) override;
    void OnTransferComplete(const CFileTrans& transfer) override;
    void OnTransferCancelled(const CFileTrans& transfer) override;
    void OnTransferFailed(const CFileTrans& transfer) override;
    void OnUnsupportedInvitation() override;

    // Link actions (the file lines' links call these).
    void AcceptOffer(CFileTrans* transfer, int from, int to);
    void RefuseOffer(CFileTrans* transfer, int from, int to);
    void WithdrawOffer(CFileTrans* transfer, int from, int to);

  protected:
    void customEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void changeEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    friend class ChatMenus;

    void CreatePanes();
    void FillPalette();
    void ReadOwnFont();
    QString OwnFontAttributes() const;
    void ApplyColours();
    void LayOut();
    void ApplyFrameless(bool frameless);
    void ApplyTopmost(bool on);
    void ApplyAlpha();
    bool HandleKey(QKeyEvent* key, bool inInput);
    void PaintBackground();
    bool ClientMouse(QEvent* event);
    bool HeaderMouse(QEvent* event);
    void EscapePressed();

    // Message flow.
    void DisplayMessage(const MessageRecord& message);
    void WriteWithEmoticons(CRichView& pane, const QString& text);
    void DrawAttention(const MessageRecord* message);
    void LoggingNotice();
    void ShowLastMessageLine();
    void StatusNotice(int picture, const QString& text, const QString& attributes = {});
    void RefreshHeader();
    void Notice(const QString& attributes, const QString& text, bool picture = true,
                bool leadingBreak = true);
    void FileLineStart(const QString& firstAttributes, const QString& namePart,
                       const QString& fileName);
    QString ParticipantName(const QString& account) const;
    void ChooseFont();
    void ChooseFontColour();
    void ChooseColour(const IntKey& key);

    QPointer<Conversation> m_conversation;
    QPointer<QObject> m_hub;
    const ContactModel* m_contacts = nullptr;
    const Clock& m_clock;
    std::function<void(int)> m_forward;
    std::unique_ptr<ChatMenus> m_menus;

    QWidget* m_client = nullptr;
    CRichView* m_header = nullptr;
    CRichView* m_palette = nullptr;
    CRichView* m_display = nullptr;
    CRichView* m_input = nullptr;
    CRichView* m_status = nullptr;

    MessageRecord m_font;  // the user's font: FN with "%20", EF, CO, CS, PF
    int m_fontSize = 9;
    QString m_lastSender;
    qint64 m_lastMessageTime = 0;  // seconds since the epoch; 0 = none
    quint64 m_statusShownAt = 0;   // 0 = the last-message line is shown
    bool m_paletteShown = false;
    bool m_frameShown = true;
    bool m_topmost = true;
    bool m_keepFlashing = false;
    bool m_moving = false;
    QPoint m_lastPoint;
    int m_split = 100;
    int m_alpha = 0;
    quint64 m_fadeStart = 0;
    // While Send runs: the whole text typed, shown once however it is cut.
    QString m_sendingText;
    bool m_sendingShown = false;
    // The answer links of each offer received, and the withdraw link of each
    // own offer: a click replaces them together.
    struct OfferLinks {
        CFileTrans* transfer = nullptr;
        CRichLink* first = nullptr;
        CRichLink* second = nullptr;
    };
    std::vector<OfferLinks> m_offerLinks;
    bool m_menuPresent = true;  // the menu bar is set (shown while the frame is)
    QBasicTimer m_timer;
};

}  // namespace quillon
