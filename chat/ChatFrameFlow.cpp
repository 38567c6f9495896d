// The message flow of the conversation window: what each report of the
// conversation writes into the panes, the file lines with their links, and
// drawing the user's attention.

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFontMetrics>
#include <QTextCursor>

#include "chat/CChatFrame.h"
#include "chat/ChatCommandIds.h"
#include "chat/ChatLinks.h"
#include "chat/FileLineText.h"
#include "chat/FileTypeIcon.h"
#include "chat/SpokenRichText.h"
#include "contacts/DisplayName.h"
#include "contacts/StatusLabel.h"
#include "conv/Conversation.h"
#include "markup/Emoticons.h"
#include "markup/MessageAttributes.h"
#include "markup/gui/CRichView.h"
#include "net/PopupItem.h"
#include "platform/DebugTrace.h"
#include "platform/ProxyConfig.h"
#include "platform/SoundPlayer.h"
#include "platform/UserEvent.h"
#include "resources/Art.h"
#include "resources/EmoticonArt.h"
#include "settings/SettingsStore.h"

namespace quillon {

namespace {

// Kept pictures: the view stores each distinct one once.
QPixmap Picture(int id) {
    // All pictures here are drawn at 16 pixels, the same size FileLineStart asks for file icons.
    return ArtPixmap(id, 16);
}

// Copies the participant's three names into a contact record, so the shared DisplayName rule under
// the current name mode picks the name.
QString DisplayNameOf(const Participant& participant) {
    ContactRecord record;
    record.account = participant.account;
    record.friendlyName = participant.friendlyName;
    record.customName = participant.customName;
    return DisplayName(record, CurrentNameMode());
}

// Writes `text` as one link and returns the link (the view owns it).
CRichLink* AppendLink(CRichView& view, std::unique_ptr<CRichLink> link, const QString& text) {
    // BeginLink returns the stored link. Callers keep it in m_offerLinks so they can find the
    // link's text in the pane later.
    CRichLink* added = view.BeginLink(std::move(link));
    view.AppendText(text);
    view.EndLink();
    return added;
}

}  // namespace

// ---- sending ------------------------------------------------------------------

void CChatFrame::SendInput() {
    // The palette closes even when nothing ends up being sent.
    if (m_paletteShown)
        ShowPalette(false);
    const QString text = m_input->GetText(true);
    // Empty text, or no conversation, sends nothing.
    if (text.isEmpty() || !m_conversation)
        return;
    // The current font is set before each send, so every message carries the font in use at that
    // moment.
    m_conversation->SetOwnFont(m_font);
    // The conversation cuts a long text into several messages; the user
    // typed one, and sees it once, as typed.
    m_sendingText = text;
    m_sendingShown = false;
    m_conversation->Send(text);
    // Cleared once Send returns, so only own-message reports that arrive during the Send call are
    // merged. Any later report is shown on its own.
    m_sendingText.clear();
}

void CChatFrame::OnOwnMessage(const MessageRecord& message) {
    // During a send, the first report is shown with the whole typed text in place of its piece,
    // and the rest are dropped. For example, a text cut into three messages shows as one line, not
    // three.
    if (!m_sendingText.isEmpty()) {
        if (m_sendingShown)
            return;
        m_sendingShown = true;
        MessageRecord whole = message;
        whole.text = m_sendingText;
        DisplayMessage(whole);
        return;
    }
    DisplayMessage(message);
}

void CChatFrame::DropFiles(const QStringList& paths) {
    if (!m_conversation)
        return;
    // The partner connects to us for the file, which no proxy can carry.
    if (!paths.isEmpty() && ProxyConfig::InUse())
        Notice(QStringLiteral("leftmargin=50 color=gray"),
               QStringLiteral("\n프록시를 사용하고 있지만 파일은 프록시를 거치지 않고 보냅니다. "
                              "상대방이 이 컴퓨터에 직접 연결할 수 있어야 받을 수 있습니다.\n"));
    m_conversation->OfferFiles(paths);
}

// ---- showing messages -----------------------------------------------------------

void CChatFrame::WriteWithEmoticons(CRichView& pane, const QString& text) {
    // Only the value 1 turns pictures on; any other value writes the text plain.
    if (Settings().Get(Key::kEmoticonUse) != 1) {
        pane.AppendText(text);
        return;
    }
    // Split returns runs with positions into `text`. Each emoticon run becomes a picture, and each
    // other run becomes its own slice of the text.
    for (const EmoticonRun& run : CEmoticonTable::Split(text)) {
        if (run.isEmoticon()) {
            // The spoken text is set only when the insert succeeded. It goes on a cursor at the
            // document's end, where the picture was just placed.
            if (pane.InsertBitmap(EmoticonPixmap(run.cell))) {
                // Read out as the code the sender typed.
                QTextCursor end(pane.document());
                end.movePosition(QTextCursor::End);
                SetPictureText(end, text.mid(run.position, run.length));
            }
        } else
            pane.AppendText(text.mid(run.position, run.length));
    }
}

void CChatFrame::DisplayMessage(const MessageRecord& message) {
    // A sender header is written when the sender changes, or for every message when kUserSkip is
    // nonzero. For example, three messages in a row from one account with kUserSkip 0 give a
    // single header.
    if (message.senderAccount != m_lastSender || Settings().Get(Key::kUserSkip) != 0) {
        m_lastSender = message.senderAccount;
        m_display->AppendText(QStringLiteral("\n"));
        // Bold, underline, strike and italic are reset so that the previous message's style does
        // not carry into the name.
        m_display->SetAttributes(QStringLiteral(
            "leftmargin=50 font=굴림 color=gray bold=0 underline=0 strike=0 italic=0"));
        WriteWithEmoticons(*m_display, message.senderName);
        m_display->SetAttributes(QStringLiteral("color=silver"));
        m_display->AppendText(QStringLiteral("님의 말:"));
    }
    m_display->AppendText(QStringLiteral("\n"));
    // The message text gets its own line and takes its attributes from the record.
    m_display->SetAttributes(MessageTextAttributes(message));
    WriteWithEmoticons(*m_display, message.text);
}

void CChatFrame::OnMessage(const MessageRecord& message) {
    // Stamped in seconds for the status line that ShowLastMessageLine writes next.
    m_lastMessageTime = QDateTime::currentSecsSinceEpoch();
    ShowLastMessageLine();
    DrawAttention(&message);
    DisplayMessage(message);
    // A window drawn partly transparent becomes fully opaque on a message, and the fade clock
    // restarts. Alpha 0 and alpha 100 are left as they are.
    if (m_alpha != 0 && m_alpha != 100) {
        m_alpha = 100;
        m_fadeStart = m_clock.Now();
        ApplyAlpha();
    }
}

void CChatFrame::DrawAttention(const MessageRecord* message) {
    if (!isVisible()) {
        // Presence is read before the window is shown, so the pop-up's busy test uses the status
        // at arrival.
        const auto status = SendUserEvent(m_hub, kStat).value<Presence>();
        // Runs while the window is still hidden, so LoggingNotice's visibility test passes and the
        // auto-save line is written; once the window is shown, it would write none.
        LoggingNotice();
        // Placed before it is shown: moving a minimised window makes some
        // window managers restore it, and this one must not take the focus.
        SendUserEvent(m_hub, kPlace, QVariant::fromValue<QObject*>(this));
        // The flag is set only around showMinimized, so later shows activate the window as usual.
        setAttribute(Qt::WA_ShowWithoutActivating, true);
        showMinimized();
        setAttribute(Qt::WA_ShowWithoutActivating, false);
        // The pop-up is only for messages (file events pass null), and only when the notice
        // setting is on and the user is not busy.
        if (message && Settings().IsOn(Key::kMessageNotice) && status != Presence::kBusy) {
            QPointer<CChatFrame> self(this);
            QPointer<QObject> hub(m_hub);
            // The window may have closed since the pop-up appeared.
            auto stillOpen = [self, hub] {
                // QPointer turns null when the frame or hub is destroyed. The hub is also asked
                // whether it still has this frame open.
                return self && hub &&
                       SendUserEvent(hub, kIsOpen, QVariant::fromValue<QObject*>(self.data()))
                               .value<QObject*>() != nullptr;
            };
            // A left click restores, raises and activates the frame, but only if it is still open.
            auto popup = std::make_unique<PopupItem>(
                QStringLiteral("%1\n\n%2").arg(message->senderName, message->text), QString(),
                [self, stillOpen] {
                    if (!stillOpen())
                        return;
                    self->showNormal();
                    self->raise();
                    self->activateWindow();
                });
            // A right click on the pop-up closes the conversation instead.
            popup->SetSecondAction([self, stillOpen] {
                if (stillOpen())
                    self->close();
            });
            // Ownership of the pop-up moves to the hub with the post.
            PostUserEvent(m_hub, kAlarm, std::move(popup));
        }
    }
    if (!isActiveWindow()) {
        const auto status = SendUserEvent(m_hub, kStat).value<Presence>();
        // A duration of 0 keeps the alert going until the window is activated
        // (QApplication::alert); otherwise it stops after 3000 ms.
        QApplication::alert(this, m_keepFlashing ? 0 : 3000);
        // The sound is skipped when busy or on the phone; the pop-up test above checks only busy.
        if (Settings().IsOn(Key::kMessageSound) && status != Presence::kBusy &&
            status != Presence::kOnThePhone)
            PlaySound(SoundId::kNewMessage);
    }
}

void CChatFrame::LoggingNotice() {
    // A value of 0 means no saving, so there is no notice and no folder check.
    if (Settings().Get(Key::kChatSave) == 0)
        return;
    const QString folder = Settings().Get(Key::kChatPath);
    // A missing or empty save folder sends kSaveFolder through m_forward, when one is set, before
    // the notice is written.
    if ((folder.isEmpty() || !QDir(folder).exists()) && m_forward)
        m_forward(ChatCmd::kSaveFolder);
    // Only a window that is still hidden gets the auto-save line.
    if (!isVisible()) {
        m_display->SetAttributes(QStringLiteral(
            "leftmargin=50 font=굴림 color=silver bold=0 underline=0 strike=0 italic=0"));
        m_display->AppendText(QStringLiteral("대화 내용 자동 저장 중...\n"));
    }
}

// ---- status line and header ------------------------------------------------------

void CChatFrame::StatusNotice(int picture, const QString& text, const QString& attributes) {
    // The pane is cleared first, so each notice replaces the previous one, with its picture placed
    // before the text.
    m_status->SetText(QString());
    m_status->InsertBitmap(Picture(picture));
    if (!attributes.isEmpty())
        m_status->SetAttributes(attributes);
    m_status->AppendText(text);
    // qMax keeps the stamp at 1 or more, so a notice does not record 0 even when the clock reads
    // 0.
    m_statusShownAt = qMax<quint64>(1, m_clock.Now());
}

void CChatFrame::OnStatus(StatusKind kind, const QString& text) {
    // Only connecting is gray; the other kinds keep the pane's current attributes.
    switch (kind) {
        case StatusKind::kConnecting:
            StatusNotice(ArtId::kConnecting, text, QStringLiteral("color=gray"));
            break;
        case StatusKind::kInviting:
            StatusNotice(ArtId::kInviting, text);
            break;
        case StatusKind::kEntered:
            StatusNotice(ArtId::kEntered, text);
            break;
        case StatusKind::kLeft:
            StatusNotice(ArtId::kLeft, text);
            break;
        case StatusKind::kTyping:
            StatusNotice(ArtId::kTyping, text);
            break;
    }
}

void CChatFrame::ShowLastMessageLine() {
    // The pane is emptied even when no message has arrived yet (time 0), which leaves it blank.
    m_status->SetText(QString());
    if (m_lastMessageTime == 0)
        return;
    const QDateTime when = QDateTime::fromSecsSinceEpoch(m_lastMessageTime);
    const QDateTime now = QDateTime::currentDateTime();
    // Shows the time alone when the day of the month matches today's; otherwise it adds month and
    // day.
    const QString format = when.date().day() == now.date().day() ? QStringLiteral("hh:mm:ss")
                                                                 : QStringLiteral("hh:mm MM-dd");
    // Twelve-hour clock, "오전" before noon and "오후" from noon.
    const int hour12 = when.time().hour() % 12 == 0 ? 12 : when.time().hour() % 12;
    QString time = when.toString(format);
    // In both formats the first two characters are the 24-hour hour, and they become the
    // zero-padded 12-hour hour. For example, 14:05:09 becomes 02:05:09 after 오후, and 00:30:00
    // becomes 12:30:00 after 오전.
    time.replace(0, 2, QStringLiteral("%1").arg(hour12, 2, 10, QLatin1Char('0')));
    m_status->SetAttributes(QStringLiteral("color=Gray"));
    m_status->AppendText(QStringLiteral("%1 %2").arg(
        when.time().hour() < 12 ? QStringLiteral("오전") : QStringLiteral("오후"), time));
    m_status->SetAttributes(QStringLiteral("color=Silver"));
    m_status->AppendText(QStringLiteral(" 메세지 수신"));
}

// Returns a listed participant's display name. An unlisted account, or no conversation, returns
// the account itself, so an empty account gives an empty name.
QString CChatFrame::ParticipantName(const QString& account) const {
    if (m_conversation) {
        const ParticipantMap& participants = m_conversation->Participants();
        if (const auto it = participants.find(account); it != participants.end())
            return DisplayNameOf(it->second);
    }
    return account;
}

void CChatFrame::RefreshHeader() {
    if (!m_conversation || !m_header)
        return;
    const Participant* first = m_conversation->FirstParticipant();
    // With no participant, the header is emptied.
    if (!first) {
        m_header->SetText(QString());
        return;
    }
    // Offline gets its own fixed label; other states use StatusLabel. An empty label leaves the
    // name alone, without brackets.
    const QString statusText = first->status == Presence::kOffline ? QStringLiteral("오프라인")
                                                                   : StatusLabel(first->status);
    const QString name = DisplayNameOf(*first);
    QString line = statusText.isEmpty() ? name : QStringLiteral("%1 (%2)").arg(name, statusText);
    const QFontMetrics metrics(QFont(QStringLiteral("Tahoma"), 9));
    const int room = m_header->width() - 5;
    if (metrics.horizontalAdvance(line) > room) {
        // Cut to the longest start that fits with the dots.
        int n = line.size();
        while (n > 0 && metrics.horizontalAdvance(line.left(n) + QLatin1String("...")) > room)
            --n;
        line = line.left(n) + QLatin1String("...");
    }
    m_header->SetText(QString());
    m_header->SetAttributes(QStringLiteral("color=gray"));
    m_header->AppendText(line + QLatin1Char('\n'));
    m_header->SetAttributes(QStringLiteral("color=silver"));
    // With one participant, the second line shows the account in angle brackets; with more, it
    // shows the count.
    const std::size_t count = m_conversation->Participants().size();
    m_header->AppendText(count == 1 ? QStringLiteral("<%1>").arg(first->account)
                                    : QStringLiteral("%1 명").arg(count));
}

// ---- participants --------------------------------------------------------------

void CChatFrame::OnJoined(const Participant& participant, bool) {
    // A join stamps the status time, as a status notice does.
    m_statusShownAt = qMax<quint64>(1, m_clock.Now());
    // The join line is written only when the conversation lists more than one participant.
    if (m_conversation && m_conversation->Participants().size() > 1) {
        m_display->AppendText(QStringLiteral("\n"));
        m_display->SetAttributes(QStringLiteral("leftmargin=50 color=gray"));
        m_display->InsertBitmap(Picture(ArtId::kNotice));
        m_display->AppendText(QStringLiteral("\n"));
        WriteWithEmoticons(*m_display, participant.friendlyName);
        m_display->SetAttributes(QStringLiteral("color=silver"));
        m_display->AppendText(QStringLiteral("님이 대화에 참여했습니다."));
    }
    RefreshHeader();
}

void CChatFrame::OnLeft(const Participant& participant, bool, bool wasOnly) {
    // The line is written unless the only participant left and kNotifyExit is 0.
    if (!wasOnly || Settings().Get(Key::kNotifyExit) != 0) {
        m_display->AppendText(QStringLiteral("\n"));
        m_display->SetAttributes(QStringLiteral("leftmargin=50 color=gray"));
        m_display->InsertBitmap(Picture(ArtId::kNotice));
        m_display->AppendText(QStringLiteral("\n"));
        WriteWithEmoticons(*m_display, participant.friendlyName);
        m_display->SetAttributes(QStringLiteral("color=silver"));
        m_display->AppendText(QStringLiteral("님이 대화방을 나갔습니다.\n"));
    }
    // The conversation removes a participant that was not the only one after
    // this report: the title and the header follow once it has.
    QPointer<CChatFrame> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (!self || !self->m_conversation)
                return;
            // The title follows the new first participant; with none, the title stays as it was.
            if (const Participant* first = self->m_conversation->FirstParticipant())
                self->setWindowTitle(first->friendlyName);
            self->RefreshHeader();
        },
        Qt::QueuedConnection);
    // When the last participant leaves while the window is hidden, the window closes on a later
    // event turn, after this report has returned.
    if (wasOnly && !isVisible())
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void CChatFrame::OnParticipantChanged(const Participant&) {
    RefreshHeader();
}

// ---- notices ---------------------------------------------------------------------

void CChatFrame::Notice(const QString& attributes, const QString& text, bool picture,
                        bool leadingBreak) {
    // The order is: optional break, attributes, optional notice picture, then the text.
    if (leadingBreak)
        m_display->AppendText(QStringLiteral("\n"));
    m_display->SetAttributes(attributes);
    if (picture)
        m_display->InsertBitmap(Picture(ArtId::kNotice));
    m_display->AppendText(text);
}

void CChatFrame::OnHeld(std::size_t count) {
    Notice(QStringLiteral("leftmargin=50 color=gray"),
           QStringLiteral("\n보내지 못한 메세지 %1개는 대화 상대가 들어오면 전송됩니다.\n")
               .arg(count));
}

void CChatFrame::OnError(ConversationError reason, const QString&) {
    // The reason's text argument is ignored, and each reason writes its own fixed line.
    switch (reason) {
        case ConversationError::kInviteFailed:
            Notice(QStringLiteral("leftmargin=50 color=black"),
                   QStringLiteral("\n친구초대 오류가 발생하였습니다.\n"));
            break;
        case ConversationError::kSwitchboardRefused:
            Notice(QStringLiteral("leftmargin=50 color=gray"),
                   QStringLiteral("\n채팅방 생성 오류가 발생하였습니다.\n"));
            break;
        case ConversationError::kInviteOffline:
            Notice(QStringLiteral("leftmargin=50 color=gray"),
                   QStringLiteral("\n오프라인 상태에서 친구초대 오류가 발생하였습니다.\n"));
            break;
    }
}

void CChatFrame::OnClosed() {}

void CChatFrame::OnNotDelivered(const MessageRecord& message) {
    // The text itself, so the user knows exactly what to send again.
    Notice(QStringLiteral("leftmargin=50 color=black"),
           QStringLiteral("\n다음 메세지를 전하지 못했습니다: %1\n").arg(message.text));
}

void CChatFrame::OnUnsupportedInvitation() {
    Notice(QStringLiteral("leftmargin=50 color=gray"),
           QStringLiteral("\n지원되지 않는 기능 요청을 자동 취소 하였습니다."));
}

// ---- file lines --------------------------------------------------------------------

void CChatFrame::FileLineStart(const QString& firstAttributes, const QString& namePart,
                               const QString& fileName) {
    // The line break first: a paragraph format set before it would re-indent
    // the message above.
    m_display->AppendText(QStringLiteral("\n"));
    m_display->SetAttributes(firstAttributes);
    // A name part is written in the first attributes, after which the file name switches to bold
    // black.
    if (!namePart.isEmpty()) {
        WriteWithEmoticons(*m_display, namePart);
        m_display->SetAttributes(QStringLiteral("color=black bold=1"));
    }
    m_display->InsertBitmap(FileTypeIcon(fileName, 16));
    WriteWithEmoticons(*m_display, fileName);
    // Text after the file name goes gray and non-bold.
    m_display->SetAttributes(QStringLiteral("color=gray bold=0"));
}

void CChatFrame::OnFileOffered(const CFileTrans& transfer) {
    // File offers ask for attention without a pop-up by passing null.
    DrawAttention(nullptr);
    // The links keep a non-const pointer, which is compared to find the record and passed back to
    // the conversation.
    auto* offer = const_cast<CFileTrans*>(&transfer);
    FileLineStart(QStringLiteral("leftmargin=50 color=gray"),
                  ParticipantName(transfer.peerAccount) + QStringLiteral("님이 "),
                  transfer.fileName);
    m_display->AppendText(OfferSizeText(transfer.fileSize));
    // With auto-accept (setting 1), there are no links and nothing is recorded in m_offerLinks.
    if (Settings().Get(Key::kFileAccept) == 1) {
        // The conversation accepts it by itself.
        m_display->SetAttributes(QStringLiteral("color=black"));
        m_display->AppendText(QStringLiteral("[자동수신]\n"));
        return;
    }
    m_display->AppendText(QStringLiteral("\n"));
    OfferLinks links;
    links.transfer = offer;
    links.first = AppendLink(*m_display, std::make_unique<CAcceptLink>(this, offer),
                             QStringLiteral("[수락]"));
    m_display->AppendText(QStringLiteral(" "));
    links.second = AppendLink(*m_display, std::make_unique<CRefuseLink>(this, offer),
                              QStringLiteral("[거절]"));
    m_display->AppendText(QStringLiteral("\n"));
    // The record pairs the transfer with both links, so a click can find them and replace their
    // text.
    m_offerLinks.push_back(links);
}

void CChatFrame::OnOwnFileOffered(const CFileTrans& transfer) {
    auto* offer = const_cast<CFileTrans*>(&transfer);
    FileLineStart(QStringLiteral("leftmargin=50 color=gray"),
                  (transfer.peerName.isEmpty() ? transfer.peerAccount : transfer.peerName) +
                      QStringLiteral("님의 "),
                  transfer.fileName);
    // Our own offer gets only a cancel link. WithdrawOffer replaces just the first link and never
    // reads the second.
    m_display->AppendText(QStringLiteral(" 수신 대기 중 입니다.\n"));
    OfferLinks links;
    links.transfer = offer;
    links.first = AppendLink(*m_display, std::make_unique<CCancelLink>(this, offer),
                             QStringLiteral("[취소]"));
    m_display->AppendText(QStringLiteral("\n"));
    m_offerLinks.push_back(links);
}

void CChatFrame::OnTransferProgress(const CFileTrans& transfer) {
    m_status->SetAttributes(QStringLiteral("color=gray"));
    // Each progress report replaces the whole status pane and restamps it.
    m_status->SetText(ProgressText(transfer.transferred, transfer.fileSize, transfer.fileName));
    m_statusShownAt = qMax<quint64>(1, m_clock.Now());
}

// Either direction ends by dropping the transfer's record from m_offerLinks, so a later click on
// its old links finds nothing and does nothing.
void CChatFrame::OnTransferComplete(const CFileTrans& transfer) {
    // An incoming file gets attention plus links to open the file and its folder; an outgoing one
    // gets a plain completion line.
    if (!transfer.outgoing) {
        DrawAttention(nullptr);
        FileLineStart(QStringLiteral("leftmargin=50 color=black bold=1"), QString(),
                      transfer.fileName);
        m_display->AppendText(QStringLiteral(" 수신이 완료되었습니다. "));
        AppendLink(*m_display, std::make_unique<COpenLink>(transfer.FilePath()),
                   QStringLiteral("[파일열기]"));
        m_display->AppendText(QStringLiteral(" "));
        AppendLink(*m_display, std::make_unique<COpenLink>(transfer.folder),
                   QStringLiteral("[폴더열기]"));
        m_display->AppendText(QStringLiteral("\n"));
    } else {
        FileLineStart(QStringLiteral("leftmargin=50 color=black bold=1"), QString(),
                      transfer.fileName);
        m_display->AppendText(QStringLiteral(" 송신이 완료되었습니다.\n"));
    }
    // Whatever links the offer still had are spent.
    std::erase_if(m_offerLinks, [&](const OfferLinks& l) { return l.transfer == &transfer; });
}

void CChatFrame::OnTransferCancelled(const CFileTrans& transfer) {
    // Our offer knows its peer only once somebody accepted it; refused before
    // that, the line names whom it was offered to, as the offer's line did.
    QString name = ParticipantName(transfer.peerAccount);
    // With an empty account, the offer's peer name is used; if that is also empty, the first
    // participant's name is used.
    if (transfer.peerAccount.isEmpty())
        name = transfer.peerName;
    if (name.isEmpty() && m_conversation)
        if (const Participant* first = m_conversation->FirstParticipant())
            name = DisplayNameOf(*first);
    FileLineStart(QStringLiteral("leftmargin=50 color=gray"), name + QStringLiteral("님이 "),
                  transfer.fileName);
    m_display->AppendText(QStringLiteral("전송을 취소 하셨습니다.\n"));
}

void CChatFrame::OnTransferFailed(const CFileTrans& transfer) {
    // Our own failure: no sender's name before it.
    FileLineStart(QStringLiteral("leftmargin=50 color=gray"), QString(), transfer.fileName);
    // The failure wording comes from the transfer's cancel code.
    m_display->AppendText(ReceiveFailureText(transfer.cancelCode));
}

// ---- answering offers ---------------------------------------------------------------

namespace {

// Replaces the links' text, from the start of the first through the end of
// the last, with `text` in plain black.
void ReplaceLinks(CRichView& pane, CRichLink* first, CRichLink* second, const QString& text) {
    // Both links' ranges are merged into one span from the lowest start to the highest end. For
    // example, accept at 100–104 and refuse at 105–109 give 100–109, the space between included,
    // and one word replaces it.
    std::vector<RichRange> ranges = pane.LinkRanges(first);
    if (second) {
        const std::vector<RichRange> more = pane.LinkRanges(second);
        ranges.insert(ranges.end(), more.begin(), more.end());
    }
    // With no ranges, nothing in the pane changes.
    if (ranges.empty())
        return;
    int from = ranges.front().start;
    int to = ranges.front().end;
    for (const RichRange& range : ranges) {
        from = qMin(from, range.start);
        to = qMax(to, range.end);
    }
    pane.SetSelection(from, to);
    // The selection is made plain black and stops being a link before the text replaces it.
    pane.SetAttributes(QStringLiteral("color=black link=0"));
    pane.ReplaceSelection(text);
    // The caret goes back to the end, so later appends land after the replaced word.
    pane.SetSelection(pane.TextLength(), pane.TextLength());
}

}  // namespace

void CChatFrame::AcceptOffer(CFileTrans* transfer, int from, int to) {
    // from and to are only traced; the record is found by transfer pointer alone.
    DebugTraceA("Accept ; %d %d\n", from, to);
    const auto it = std::find_if(m_offerLinks.begin(), m_offerLinks.end(),
                                 [&](const OfferLinks& l) { return l.transfer == transfer; });
    if (it == m_offerLinks.end())
        return;
    // The record is copied before erase, because erase invalidates the iterator.
    const OfferLinks links = *it;
    // A transfer the conversation no longer lists has its record dropped and its links marked
    // cancelled, and the transfer is never touched.
    if (!m_conversation || !m_conversation->IsListed(transfer)) {
        m_offerLinks.erase(it);
        ReplaceLinks(*m_display, links.first, links.second, QStringLiteral("[취소]"));
        return;
    }
    // False here: the user gave no folder to receive into; the links stay.
    if (!m_conversation->AcceptTransfer(transfer))
        return;
    m_offerLinks.erase(it);
    ReplaceLinks(*m_display, links.first, links.second, QStringLiteral("[수락]"));
}

void CChatFrame::RefuseOffer(CFileTrans* transfer, int from, int to) {
    DebugTraceA("deny ; %d %d\n", from, to);
    const auto it = std::find_if(m_offerLinks.begin(), m_offerLinks.end(),
                                 [&](const OfferLinks& l) { return l.transfer == transfer; });
    if (it == m_offerLinks.end())
        return;
    const OfferLinks links = *it;
    // The record is dropped first. The conversation is told only while it still lists the
    // transfer, and that same test decides whether the links read refused or cancelled.
    m_offerLinks.erase(it);
    const bool listed = m_conversation && m_conversation->IsListed(transfer);
    if (listed)
        m_conversation->RefuseTransfer(transfer);
    ReplaceLinks(*m_display, links.first, links.second,
                 listed ? QStringLiteral("[거절]") : QStringLiteral("[취소]"));
}

void CChatFrame::WithdrawOffer(CFileTrans* transfer, int from, int to) {
    DebugTraceA("Cancel ; %d %d\n", from, to);
    const auto it = std::find_if(m_offerLinks.begin(), m_offerLinks.end(),
                                 [&](const OfferLinks& l) { return l.transfer == transfer; });
    if (it == m_offerLinks.end())
        return;
    const OfferLinks links = *it;
    m_offerLinks.erase(it);
    // The conversation is told whenever one exists. Only the first link is replaced, since our
    // offer has a single one.
    if (m_conversation)
        m_conversation->WithdrawTransfer(transfer);
    ReplaceLinks(*m_display, links.first, nullptr, QStringLiteral("[송신취소]"));
}

}  // namespace quillon
