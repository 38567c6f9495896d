// quillon-chat-shots OUTDIR: shows conversation windows in the states a user
// meets (a conversation with emoticons and formatted text from both sides, a
// file offer with its links, finished transfers, the frameless mode) and
// writes a PNG of each. The windows are fed what a conversation reports, so
// the pictures need no service; scripts/screenshots.sh runs it on its X server.

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <memory>

#include "chat/CChatFrame.h"
#include "chat/ChatCommandIds.h"
#include "conv/CFileTrans.h"
#include "conv/Conversation.h"
#include "markup/gui/CRichView.h"
#include "settings/SettingsStore.h"
#include "tools/shots/WindowShot.h"

using namespace quillon;

namespace {

const QString kFriend = QStringLiteral("friend@quillon.test");
const QString kThird = QStringLiteral("third@quillon.test");

MessageRecord Said(const QString& account, const QString& name, const QString& font, quint32 colour,
                   const QString& effects, const QString& text) {
    MessageRecord m;
    m.senderAccount = account;
    m.senderName = name;
    m.fontName = font;
    m.colour = colour;
    m.effects = effects;
    m.text = text;
    return m;
}

std::unique_ptr<CFileTrans> Transfer(const QString& name, qint64 size, bool outgoing,
                                     const QString& folder) {
    auto t = std::make_unique<CFileTrans>();
    t->fileName = name;
    t->fileSize = size;
    t->transferred = outgoing ? size : size / 2;
    t->outgoing = outgoing;
    t->folder = folder;
    t->peerAccount = kFriend;
    t->peerName = QStringLiteral("친구");
    return t;
}

struct Scene {
    QObject owner;
    std::unique_ptr<Conversation> conversation;
    std::unique_ptr<CChatFrame> frame;

    explicit Scene(QPoint at) {
        conversation = std::make_unique<Conversation>(&owner);
        conversation->SetOwnIdentity(QStringLiteral("demo@quillon.test"),
                                     QStringLiteral("데모 사용자"));
        conversation->AddParticipant(
            Participant{kFriend, QStringLiteral("친구"), {}, Presence::kOnline});
        frame = std::make_unique<CChatFrame>(*conversation, nullptr);
        frame->move(at);
        frame->resize(360, 460);
        frame->show();
    }
    MessageRecord Own(const QString& text) {
        return Said(QStringLiteral("demo@quillon.test"), QStringLiteral("데모 사용자"),
                    QStringLiteral("NanumGothic"), 0x000000, {}, text);
    }
};

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_LOGGING_RULES", "quillon.trace=false");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString out = PrepareShotTool(argc, argv, dir);
    Settings().SetInt("CONFIG", "MSG_SOUND", 0);
    Settings().SetInt("CONFIG", "MSG_NOTI", 0);
    Settings().SetInt("WINDOW", "CHAT_TOPMOST", 0);
    Settings().SetString("CONFIG", "FONT_FN", QStringLiteral("NanumGothic"));

    // A conversation: both sides, emoticons, the other side's bold blue font,
    // a third joining, and the typing notice.
    {
        Scene scene(QPoint(20, 20));
        CChatFrame& f = *scene.frame;
        f.OnStatus(ConversationView::StatusKind::kEntered,
                   QStringLiteral(" 친구 님이 입장하셨습니다."));
        f.OnOwnMessage(scene.Own(QStringLiteral("안녕하세요! 오늘 날씨 좋네요 :)")));
        f.OnMessage(Said(kFriend, QStringLiteral("친구"), QStringLiteral("NanumMyeongjo"), 0xA05000,
                         QStringLiteral("B"),
                         QStringLiteral("네, 정말 좋아요 (H) 산책 갈까요? (F)")));
        f.OnMessage(Said(kFriend, QStringLiteral("친구"), QStringLiteral("NanumMyeongjo"), 0x2020C0,
                         QStringLiteral("I"), QStringLiteral("커피도 한 잔 (C) 어때요 :D")));
        f.OnOwnMessage(scene.Own(QStringLiteral("좋아요, 셋째도 불러요 (Y)")));
        scene.conversation->AddParticipant(
            Participant{kThird, QStringLiteral("셋째"), {}, Presence::kOnline});
        f.OnJoined(Participant{kThird, QStringLiteral("셋째"), {}, Presence::kOnline}, true);
        f.OnMessage(Said(kThird, QStringLiteral("셋째"), QStringLiteral("NanumGothic"), 0x008000,
                         {}, QStringLiteral("저 왔어요 (L) ;-)")));
        f.OnStatus(ConversationView::StatusKind::kTyping,
                   QStringLiteral(" 친구 님이 메세지 입력중 입니다."));
        f.InputPane().setPlainText(QStringLiteral("곧 출발할게요"));
        SaveWindowShot(f, out + "/chat-conversation.png");
    }

    // A text the switchboard lost twice: named for the user to send again.
    {
        Scene scene(QPoint(20, 20));
        CChatFrame& f = *scene.frame;
        f.OnOwnMessage(scene.Own(QStringLiteral("회의는 세 시에 시작해요")));
        f.OnMessage(Said(kFriend, QStringLiteral("친구"), QStringLiteral("NanumGothic"), 0, {},
                         QStringLiteral("네, 알겠어요")));
        const MessageRecord lost = scene.Own(QStringLiteral("자료는 제가 준비할게요 :)"));
        f.OnOwnMessage(lost);
        f.OnNotDelivered(lost);
        SaveWindowShot(f, out + "/chat-not-delivered.png");
    }

    // File offers: one received with its answer links, one of ours waiting.
    {
        Scene scene(QPoint(20, 20));
        CChatFrame& f = *scene.frame;
        f.OnMessage(Said(kFriend, QStringLiteral("친구"), QStringLiteral("NanumGothic"), 0, {},
                         QStringLiteral("사진 보내 드릴게요")));
        auto offered = Transfer(QStringLiteral("여행 사진.jpg"), 2621440, false, dir.path());
        f.OnFileOffered(*offered);
        auto mine = Transfer(QStringLiteral("회의록.pdf"), 1536, true, dir.path());
        f.OnOwnFileOffered(*mine);
        SaveWindowShot(f, out + "/chat-file-offer.png");
    }

    // Finished transfers: received with its open links, sent, and the
    // progress of another in the status line.
    {
        Scene scene(QPoint(20, 20));
        CChatFrame& f = *scene.frame;
        f.OnMessage(Said(kFriend, QStringLiteral("친구"), QStringLiteral("NanumGothic"), 0, {},
                         QStringLiteral("잘 받았어요 :)")));
        auto got = Transfer(QStringLiteral("여행 사진.jpg"), 2621440, false, dir.path());
        f.OnTransferComplete(*got);
        auto sent = Transfer(QStringLiteral("회의록.pdf"), 1536, true, dir.path());
        f.OnTransferComplete(*sent);
        auto running = Transfer(QStringLiteral("음악.mp3"), 4000000, false, dir.path());
        f.OnTransferProgress(*running);
        SaveWindowShot(f, out + "/chat-file-done.png");
    }

    // Frameless: the caption, menu and borders cut away, the header moves it.
    {
        Scene scene(QPoint(20, 20));
        CChatFrame& f = *scene.frame;
        f.OnOwnMessage(scene.Own(QStringLiteral("프레임 없이도 :)")));
        f.OnMessage(Said(kFriend, QStringLiteral("친구"), QStringLiteral("NanumGothic"), 0x804000,
                         QStringLiteral("U"), QStringLiteral("깔끔하네요 (*)")));
        f.OnCommand(ChatCmd::kHideFrame);
        SaveWindowShot(f, out + "/chat-frameless.png");
        f.OnCommand(ChatCmd::kHideFrame);
    }
    return 0;
}
