// The file-transfer half of a conversation: offering dropped files, answering
// offers, and following each transfer to its end.

#include <QFileInfo>
#include <QRandomGenerator>
#include <algorithm>

#include "app/SettingsStore.h"
#include "conv/BlockedExtensions.h"
#include "conv/Conversation.h"
#include "net/TraceRedaction.h"
#include "platform/DebugTrace.h"
#include "platform/UserEvent.h"

namespace quillon {

namespace {

CFileTrans* TransferIn(const QVariant& data) {
    return data.canConvert<CFileTrans*>() ? data.value<CFileTrans*>() : nullptr;
}

}  // namespace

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
            transfer->cookie = QString::number(QRandomGenerator::system()->bounded(1, 0x7fffffff));
        } while (FindTransfer(transfer->cookie));
        if (IsBlockedExtension(info.suffix()))
            transfer->nameSuffix = QStringLiteral("---");
        CFileTrans* offer = transfer.get();
        transfers_.push_back(std::move(transfer));
        SendUserEvent(owner_, kRegisterOffer, QVariant::fromValue(offer));
        if (view_)
            view_->OnOwnFileOffered(*offer);
        if (!waiting_)
            session_.SendFileInvitation(*offer);
        made.push_back(offer);
    }
    return made;
}

void Conversation::OfferWaitingTransfers() {
    for (const auto& transfer : transfers_)
        if (transfer->outgoing && !transfer->HasConnection())
            session_.SendFileInvitation(*transfer);
}

bool Conversation::IsListed(const CFileTrans* transfer) const {
    for (const auto& listed : transfers_)
        if (listed.get() == transfer)
            return true;
    return false;
}

CFileTrans* Conversation::FindTransfer(const QString& cookie) const {
    for (const auto& transfer : transfers_)
        if (transfer->cookie == cookie)
            return transfer.get();
    return nullptr;
}

bool Conversation::AcceptTransfer(CFileTrans* transfer) {
    DebugTrace(QStringLiteral("Accept ; %1\n").arg(transfer ? kTraceHidden : QLatin1StringView()));
    if (SendUserEvent(owner_, kReceiveFolder).toInt() != 0)
        return false;  // no folder to receive into
    if (!IsListed(transfer) || transfer->outgoing)
        return false;
    return session_.AcceptInvitation(transfer->cookie);
}

bool Conversation::RefuseTransfer(CFileTrans* transfer) {
    DebugTrace(QStringLiteral("deny ; %1\n").arg(transfer ? kTraceHidden : QLatin1StringView()));
    if (!IsListed(transfer) || transfer->outgoing)
        return false;
    return session_.CancelInvitation(transfer->cookie, QStringLiteral("REJECT"));
}

bool Conversation::WithdrawTransfer(CFileTrans* transfer) {
    DebugTrace(QStringLiteral("Cancel ; %1\n").arg(transfer ? kTraceHidden : QLatin1StringView()));
    if (!IsListed(transfer) || !transfer->outgoing)
        return false;
    SendUserEvent(owner_, kTransferDone, QVariant::fromValue(transfer));
    return session_.CancelInvitation(transfer->cookie, QStringLiteral("TIMEOUT"));
}

void Conversation::OnFileOffered(std::unique_ptr<CFileTrans> transfer) {
    if (!transfer)
        return;
    const auto received = std::count_if(transfers_.begin(), transfers_.end(),
                                        [](const auto& listed) { return !listed->outgoing; });
    if (received >= kMaxReceivedOffers) {
        DebugTraceA("Conversation: too many offers received, one more refused\n");
        session_.CancelInvitation(transfer->cookie, QStringLiteral("REJECT"));
        return;
    }
    transfer->owner = this;
    transfer->outgoing = false;
    CFileTrans* offer = transfer.get();
    transfers_.push_back(std::move(transfer));
    if (view_)
        view_->OnFileOffered(*offer);
    if (Settings().GetInt(QStringLiteral("CONFIG"), QStringLiteral("FILE_ACCEPT"), 0) == 1)
        AcceptTransfer(offer);
}

void Conversation::Finished(CFileTrans* transfer) {
    SendUserEvent(owner_, kTransferDone, QVariant::fromValue(transfer));
}

bool Conversation::OnTransferEvent(UserEvent& e) {
    switch (e.code()) {
        case SOCK_SB::kFileOffered:
            OnFileOffered(e.takeObject<CFileTrans>());
            return true;
        case SOCK_SB::kFindTransfer:
            if (CFileTrans* found = FindTransfer(e.text()))
                e.setResult(QVariant::fromValue(found));
            return true;
        case kServerPort:
            e.setResult(SendUserEvent(owner_, kServerPort));
            return true;
        case SOCK_SB::kDenied:
            if (view_)
                view_->OnUnsupportedInvitation();
            return true;
        default:
            break;
    }
    // The rest carry a transfer, which may have gone since the event was posted.
    if (e.code() != SOCK_SB::kTransferCancelled && e.code() != kTransferProgress &&
        e.code() != kFileReceived && e.code() != kFileSent)
        return false;
    CFileTrans* transfer = TransferIn(e.data());
    if (!IsListed(transfer))
        return true;
    switch (e.code()) {
        case kTransferProgress:
            if (view_)
                view_->OnTransferProgress(*transfer);
            break;
        case SOCK_SB::kTransferCancelled:
            if (view_)
                view_->OnTransferCancelled(*transfer);
            Finished(transfer);
            break;
        case kFileReceived:
            if (view_)
                view_->OnTransferComplete(*transfer);
            Finished(transfer);
            break;
        case kFileSent:
            Finished(transfer);
            if (transfer->transferred != transfer->fileSize) {
                // The send thread ended early (read error, the receiver went
                // away): that is no completed file.
                if (transfer->cancelCode.isEmpty())
                    transfer->cancelCode = QStringLiteral("SEND_FAILED");
                if (view_)
                    view_->OnTransferCancelled(*transfer);
                break;
            }
            if (view_)
                view_->OnTransferComplete(*transfer);
            if (!transfer->nameSuffix.isEmpty()) {
                // The receiver got "name.exe---": tell them how to get the file back.
                MessageRecord advice = outgoing_;
                advice.text =
                    QStringLiteral(
                        "차단 확장자 자동변환파일[%1%2]이므로 확장자를 변경[%3]하시기 "
                        "바랍니다.")
                        .arg(transfer->fileName, transfer->nameSuffix, transfer->fileName);
                session_.SendText(advice);
            }
            break;
        default:
            break;
    }
    return true;
}

}  // namespace quillon
