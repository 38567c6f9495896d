// The file-transfer half of a conversation: offering dropped files, answering
// offers, and following each transfer to its end.

#include <QFileInfo>
#include <QRandomGenerator>
#include <algorithm>

#include "conv/BlockedExtensions.h"
#include "conv/Conversation.h"
#include "net/TraceRedaction.h"
#include "platform/DebugTrace.h"
#include "platform/UserEvent.h"
#include "settings/SettingsStore.h"

namespace quillon {

namespace {

// Gives null when the event data holds no CFileTrans pointer. Null is never listed, because every
// transfer in m_transfers was made with make_unique or checked for null before it was added, so
// IsListed rejects it.
CFileTrans* TransferIn(const QVariant& data) {
    return data.canConvert<CFileTrans*>() ? data.value<CFileTrans*>() : nullptr;
}

}  // namespace

// Each path becomes an outgoing transfer that is listed, registered with the owner and shown. The
// invitation goes out only while somebody is present. Otherwise a switchboard is asked for if none
// is open, and OfferWaitingTransfers sends the invitation once somebody joins.
std::vector<CFileTrans*> Conversation::OfferFiles(const QStringList& paths) {
    std::vector<CFileTrans*> made;
    if (paths.isEmpty())
        return made;
    if (!HasSwitchboard())
        RequestSwitchboard();
    for (const QString& path : paths) {
        const QFileInfo info(path);
        auto transfer = std::make_unique<CFileTrans>();
        transfer->owner = this;
        transfer->outgoing = true;
        transfer->folder = info.absolutePath();
        transfer->fileName = info.fileName();
        if (const Participant* first = FirstParticipant())
            transfer->peerName = first->friendlyName;
        // The cookie is all a receiver shows to get the file from our server,
        // so it is random rather than the guessable tick count; still decimal
        // digits, and never one another transfer of ours holds.
        do {
            // bounded(1, 0x7fffffff) yields 1 up to 0x7ffffffe, so the cookie is a positive
            // decimal number. The loop draws again if any listed transfer holds the same cookie,
            // whether our own or a peer's.
            transfer->cookie = QString::number(QRandomGenerator::system()->bounded(1, 0x7fffffff));
        } while (FindTransfer(transfer->cookie));
        // Marks a file with a blocked extension. The "---" suffix is what the receiver gets
        // appended to the name, and after a complete send it triggers the advice text below.
        if (IsBlockedExtension(info.suffix()))
            transfer->nameSuffix = QStringLiteral("---");
        CFileTrans* offer = transfer.get();
        m_transfers.push_back(std::move(transfer));
        // Registers the transfer with the owner before any invitation names the cookie. That way
        // the file-send server already knows it when a receiver connects.
        SendUserEvent(m_owner, kRegisterOffer, QVariant::fromValue(offer));
        if (m_view)
            m_view->OnOwnFileOffered(*offer);
        if (!m_waiting)
            m_session.SendFileInvitation(*offer);
        made.push_back(offer);
    }
    return made;
}

void Conversation::OfferWaitingTransfers() {
    // Covers every own transfer without a connection, including ones already invited that nobody
    // has taken yet, so those are invited once more.
    for (const auto& transfer : m_transfers)
        if (transfer->outgoing && !transfer->HasConnection())
            m_session.SendFileInvitation(*transfer);
}

bool Conversation::IsListed(const CFileTrans* transfer) const {
    for (const auto& listed : m_transfers)
        if (listed.get() == transfer)
            return true;
    return false;
}

CFileTrans* Conversation::FindTransfer(const QString& cookie) const {
    for (const auto& transfer : m_transfers)
        if (transfer->cookie == cookie)
            return transfer.get();
    return nullptr;
}

bool Conversation::AcceptTransfer(CFileTrans* transfer) {
    DebugTrace(QStringLiteral("Accept ; %1\n").arg(transfer ? kTraceHidden : QLatin1StringView()));
    // An owner that answers anything but a folder gave none.
    const QVariant answer = SendUserEvent(m_owner, kReceiveFolder);
    // Any answer that is not a string counts as no folder. The folder is asked for before the
    // listing check, so the user may be asked even for a transfer that is no longer listed.
    const QString folder = answer.typeId() == QMetaType::QString ? answer.toString() : QString();
    if (folder.isEmpty())
        return false;  // no folder to receive into
    // Only offers received from a peer can be accepted; own offers are refused here.
    if (!IsListed(transfer) || transfer->outgoing)
        return false;
    // The file goes where the user said now, whatever the settings say by
    // the time the sender connects.
    transfer->folder = folder;
    return m_session.AcceptInvitation(transfer->cookie);
}

bool Conversation::RefuseTransfer(CFileTrans* transfer) {
    DebugTrace(QStringLiteral("deny ; %1\n").arg(transfer ? kTraceHidden : QLatin1StringView()));
    if (!IsListed(transfer) || transfer->outgoing)
        return false;
    // A refusal cancels the invitation with the code REJECT. Withdrawing an own offer uses TIMEOUT
    // instead.
    return m_session.CancelInvitation(transfer->cookie, QStringLiteral("REJECT"));
}

bool Conversation::WithdrawTransfer(CFileTrans* transfer) {
    DebugTrace(QStringLiteral("Cancel ; %1\n").arg(transfer ? kTraceHidden : QLatin1StringView()));
    if (!IsListed(transfer) || !transfer->outgoing)
        return false;
    // Unregisters the offer from the file-send server before cancelling, so a receiver can no
    // longer fetch it by its cookie.
    SendUserEvent(m_owner, kTransferDone, QVariant::fromValue(transfer));
    return m_session.CancelInvitation(transfer->cookie, QStringLiteral("TIMEOUT"));
}

void Conversation::OnFileOffered(std::unique_ptr<CFileTrans> transfer) {
    if (!transfer)
        return;
    // Only received offers count toward the limit. Example: with 64 received offers listed, the
    // 65th is refused with REJECT and destroyed when the function returns.
    const auto received = std::count_if(m_transfers.begin(), m_transfers.end(),
                                        [](const auto& listed) { return !listed->outgoing; });
    if (received >= kMaxReceivedOffers) {
        DebugTraceA("Conversation: too many offers received, one more refused\n");
        m_session.CancelInvitation(transfer->cookie, QStringLiteral("REJECT"));
        return;
    }
    transfer->owner = this;
    transfer->outgoing = false;
    CFileTrans* offer = transfer.get();
    m_transfers.push_back(std::move(transfer));
    if (m_view)
        m_view->OnFileOffered(*offer);
    // With the auto-accept setting at 1 the offer is accepted at once. AcceptTransfer still asks
    // the owner for a folder and gives up if none comes.
    if (Settings().Get(Key::kFileAccept) == 1)
        AcceptTransfer(offer);
}

// Only unregisters the transfer with the owner. The transfer stays in m_transfers, so later events
// about it still find it listed.
void Conversation::Finished(CFileTrans* transfer) {
    SendUserEvent(m_owner, kTransferDone, QVariant::fromValue(transfer));
}

// Returns true for every event it handled, even one it ignored, and false for codes that are not
// transfer events so the caller can handle them. For kFindTransfer with no matching cookie, the
// result stays unset.
bool Conversation::OnTransferEvent(UserEvent& e) {
    switch (e.code()) {
        case SOCK_SB::kFileOffered:
            OnFileOffered(e.takeObject<CFileTrans>());
            return true;
        case SOCK_SB::kFindTransfer:
            if (CFileTrans* found = FindTransfer(e.text()))
                e.setResult(QVariant::fromValue(found));
            return true;
        case SOCK_SB::kServerPort:
            e.setResult(SendUserEvent(m_owner, kServerPort));
            return true;
        case SOCK_SB::kDenied:
            if (m_view)
                m_view->OnUnsupportedInvitation();
            return true;
        default:
            break;
    }
    // The rest carry a transfer, which may have gone since the event was posted.
    if (e.code() != CFileTrans::kCancelled && e.code() != CFileTrans::kFailed &&
        e.code() != CFileTrans::kProgress && e.code() != CFileTrans::kReceived &&
        e.code() != CFileTrans::kSent)
        return false;
    CFileTrans* transfer = TransferIn(e.data());
    // The transfer may have been destroyed after the event was posted. It is matched against the
    // list by pointer before it is dereferenced.
    if (!IsListed(transfer))
        return true;
    switch (e.code()) {
        case CFileTrans::kProgress:
            if (m_view)
                m_view->OnTransferProgress(*transfer);
            break;
        case CFileTrans::kCancelled:
            if (m_view)
                m_view->OnTransferCancelled(*transfer);
            Finished(transfer);
            break;
        case CFileTrans::kFailed:
            if (m_view)
                m_view->OnTransferFailed(*transfer);
            Finished(transfer);
            break;
        case CFileTrans::kReceived:
            if (m_view)
                m_view->OnTransferComplete(*transfer);
            Finished(transfer);
            break;
        case CFileTrans::kSent:
            Finished(transfer);
            // Example: with fileSize 1000 and transferred 600, the send counts as cancelled. It
            // gets SEND_FAILED unless a cancel code was already set.
            if (transfer->transferred != transfer->fileSize) {
                // The send thread ended early (read error, the receiver went
                // away): that is no completed file.
                if (transfer->cancelCode.isEmpty())
                    transfer->cancelCode = QStringLiteral("SEND_FAILED");
                if (m_view)
                    m_view->OnTransferCancelled(*transfer);
                break;
            }
            if (m_view)
                m_view->OnTransferComplete(*transfer);
            if (!transfer->nameSuffix.isEmpty()) {
                // The receiver got "name.exe---": tell them how to get the file back.
                MessageRecord advice = m_outgoing;
                advice.text =
                    QStringLiteral(
                        "차단 확장자 자동변환파일[%1%2]이므로 확장자를 변경[%3]하시기 "
                        "바랍니다.")
                        .arg(transfer->fileName, transfer->nameSuffix, transfer->fileName);
                // The advice goes straight to the session rather than through Send, so it is
                // neither shown in the view nor recorded here.
                m_session.SendText(advice);
            }
            break;
        default:
            break;
    }
    return true;
}

}  // namespace quillon
