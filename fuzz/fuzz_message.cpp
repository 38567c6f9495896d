// Feeds arbitrary MSG payloads to the switchboard's message parser: text
// messages, typing notices and invitations (INVITE, ACCEPT either way, CANCEL)
// with a conversation that knows one transfer, as a hostile peer would send
// them. An offered file name must come out as one plain name in the folder,
// and only an offer we accepted may start a receive.
#include <QCoreApplication>

#include "conv/CFileTrans.h"
#include "conv/MessageFormat.h"
#include "conv/SOCK_SB.h"
#include "ftp/ReceivedFileName.h"
#include "fuzz/FuzzSupport.h"
#include "net/HeaderBlock.h"
#include "platform/UserEvent.h"

using namespace quillon;

namespace {

// The conversation's side: the one transfer it knows under `cookie`, and the
// port its file-send server would listen on.
class Conversation final : public QObject {
  public:
    QString cookie;
    int serverPort = 0;
    CFileTrans transfer;

  protected:
    void customEvent(QEvent* event) override {
        UserEvent* user = AsUserEvent(event);
        if (!user)
            return;
        switch (user->code()) {
            case SOCK_SB::kFindTransfer:
                if (!cookie.isEmpty() && user->text() == cookie)
                    user->setResult(QVariant::fromValue(&transfer));
                break;
            case SOCK_SB::kServerPort:
                user->setResult(serverPort);
                break;
            case SOCK_SB::kFileOffered:
                if (const std::unique_ptr<CFileTrans> offered = user->takeObject<CFileTrans>())
                    CheckOfferedName(offered->fileName);
                break;
            default:
                break;
        }
    }

  private:
    static void CheckOfferedName(const QString& offered) {
        const ReceivedNameParts parts = SplitReceivedName(SafeReceivedName(offered));
        for (const int attempt : {0, 99}) {
            const QString name = NumberedName(parts, attempt);
            fuzz::Check(!name.isEmpty() && name != u"." && name != u"..", "an empty or dot name");
            fuzz::Check(!name.contains(u'/') && !name.contains(QChar(0)), "a name with a folder");
            fuzz::Check(name.toUtf8().size() <= 255, "a name longer than a file system takes");
        }
    }
};

class Parser final : public SOCK_SB {
  public:
    using SOCK_SB::ParseMessage;
    using SOCK_SB::SOCK_SB;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::StartApp();
    if (size < 1)
        return 0;
    Conversation conversation;
    // The first byte: which cookie the conversation knows, whether it can
    // listen, whether the transfer is our offer, and whether we accepted it.
    conversation.cookie = data[0] & 1 ? QStringLiteral("77") : QString();
    conversation.serverPort = data[0] & 2 ? 6891 : 0;
    conversation.transfer.owner = &conversation;
    conversation.transfer.cookie = conversation.cookie;
    conversation.transfer.outgoing = (data[0] & 4) != 0;
    const bool accepted = (data[0] & 8) != 0;
    {
        Parser sb(&conversation);
        sb.SetOwnAccount(QStringLiteral("me@example.com"));
        int starts = 0;
        sb.SetReceiveStarter([&](CFileTrans& transfer, const QString& authCookie,
                                 const QList<TransferCandidate>& candidates) {
            fuzz::Check(&transfer == &conversation.transfer, "a transfer nobody asked for");
            fuzz::Check(!authCookie.isEmpty() && candidates.size() == 4, "a start without cookie");
            ++starts;
        });
        // Not connected: the answer goes nowhere, the acceptance is noted.
        if (accepted && !conversation.transfer.outgoing)
            sb.AcceptInvitation(conversation.cookie);
        const QByteArray payload = fuzz::Bytes(data + 1, size - 1);
        sb.ParseMessage(payload);
        fuzz::Check(starts == 0 || (!conversation.cookie.isEmpty() && accepted &&
                                    !conversation.transfer.outgoing),
                    "a start for an offer we did not accept");

        // The text parts on their own, as the conversation reads them.
        QByteArray headerText, body;
        HeaderBlock::Split(payload, headerText, body);
        const HeaderBlock headers(headerText);
        MessageRecord record = ReadTextMessage(headers, body, QString(), QString());
        ApplyFormat(body, record);
        (void)DecodeFontName(body);
        (void)ParseColour(body);
    }
    QCoreApplication::sendPostedEvents();
    return 0;
}
