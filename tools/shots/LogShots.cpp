// quillon-log-shots OUTDIR: the log window after a conversation, and a
// search with hits in this run and in older log files, then the conversation
// of a chosen hit; a PNG of each. The log gets the records conversations
// report, with logging on into a temporary folder that also holds
// older months, so the pictures need no service; scripts/screenshots.sh runs
// it on its X server.

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPixmap>
#include <QScreen>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <cstdio>
#include <memory>

#include "log/ConversationLog.h"
#include "log/LogWriter.h"
#include "log/gui/CLogFrame.h"
#include "markup/gui/CRichView.h"
#include "settings/SettingsStore.h"
#include "tools/shots/WindowShot.h"

using namespace quillon;

namespace {

// The same account is given to the LogWriter and to the ConversationLog, so the records with it
// count as the user's own.
const QString kOwn = QStringLiteral("demo@quillon.test");
const QString kFriend = QStringLiteral("friend@quillon.test");
const QString kThird = QStringLiteral("third@quillon.test");

// The partner account goes in spare; the callers pass the conversation partner there even for the
// user's own messages.
MessageRecord Said(const QString& account, const QString& name, const QString& partner,
                   const QString& font, quint32 colour, const QString& effects,
                   const QString& text) {
    MessageRecord m;
    m.senderAccount = account;
    m.senderName = name;
    m.spare = partner;
    m.fontName = font;
    m.colour = colour;
    m.effects = effects;
    m.text = text;
    return m;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_LOGGING_RULES", "quillon.trace=false");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString out = PrepareShotTool(argc, argv, dir);
    // The log folder lives inside the temporary directory, so it is removed with it when the tool
    // exits.
    const QString logs = dir.filePath(QStringLiteral("logs"));
    QDir().mkpath(logs);
    // Logging is turned on and pointed at the temporary folder before any log object is created.
    Settings().SetInt("CONFIG", "CHAT_SAVE", 1);
    Settings().SetString("CONFIG", "CHAT_PATH", logs);
    // Fixed position and size, so every run writes pictures of the same size.
    Settings().SetInt("WINDOW", "LOG_X", 40);
    Settings().SetInt("WINDOW", "LOG_Y", 40);
    Settings().SetInt("WINDOW", "LOG_CX", 460);
    Settings().SetInt("WINDOW", "LOG_CY", 340);

    // Two older months on disk.
    const LogWriter writer(logs, QString(), kOwn);
    QDateTime time(QDate(2026, 10, 9), QTime(21, 12, 0));
    // Each older record is stamped 40 seconds after the previous one within its conversation.
    const auto older = [&](const QString& account, const QString& name, const QString& partner,
                           const QString& text) {
        writer.Append(Said(account, name, partner, {}, 0, {}, text), time);
        time = time.addSecs(40);
    };
    older(kFriend, QStringLiteral("친구"), kFriend, QStringLiteral("한글날인데 뭐 해요?"));
    older(kOwn, QStringLiteral("데모 사용자"), kFriend,
          QStringLiteral("집에서 쉬어요. 내일 등산 갈래요?"));
    older(kFriend, QStringLiteral("친구"), kFriend, QStringLiteral("좋아요, 아침 일곱 시에 봐요"));
    // Restarting the clock in a later month puts the second older conversation in a separate
    // month's log.
    time = QDateTime(QDate(2026, 11, 20), QTime(13, 2, 0));
    older(kThird, QStringLiteral("셋째"), kThird, QStringLiteral("지난번 등산 사진 보냈어요"));
    older(kOwn, QStringLiteral("데모 사용자"), kThird,
          QStringLiteral("고마워요! 다음 등산도 같이 가요"));

    ConversationLog conversationLog;
    conversationLog.SetAccount(kOwn);
    QDateTime now(QDate(2026, 12, 13), QTime(14, 5, 9));
    // A fixed clock makes the timestamps of this run the same on every run.
    conversationLog.SetClock([&] { return now; });
    CLogFrame frame(conversationLog);
    // Each recorded message moves the clock on by 23 seconds.
    const auto log = [&](const MessageRecord& record) {
        conversationLog.Record(record);
        now = now.addSecs(23);
    };
    const QString nanum = QStringLiteral("NanumGothic");
    log(Said(kFriend, QStringLiteral("친구"), kFriend, nanum, 0x8B0000, {},
             QStringLiteral("안녕하세요! 주말에 등산 어땠어요? :)")));
    log(Said(kOwn, QStringLiteral("데모 사용자"), kFriend, nanum, 0x000000, {},
             QStringLiteral("좋았어요. 사진은 메일로 보낼게요")));
    log(Said(kFriend, QStringLiteral("친구"), kFriend, nanum, 0x8B0000, QStringLiteral("B"),
             QStringLiteral("고마워요!")));
    log(Said(kThird, QStringLiteral("셋째"), kThird, QStringLiteral("NanumMyeongjo"), 0x006400,
             QStringLiteral("I"), QStringLiteral("오늘 저녁에 시간 있어요?")));
    log(Said(kOwn, QStringLiteral("데모 사용자"), kThird, nanum, 0x000000, {},
             QStringLiteral("네, 일곱 시 이후에는 괜찮아요")));
    // The window is shown before the first shot so it has been laid out.
    frame.ShowWindow();
    SaveWindowShot(frame, out + QStringLiteral("/log-window.png"));

    frame.OpenSearch();
    // The search word appears in both older months and in this run, so the hits span several log
    // files.
    frame.SearchField().setText(QStringLiteral("등산"));
    frame.Search(frame.SearchField().text());
    SaveWindowShot(frame, out + QStringLiteral("/log-search.png"));

    // The last hit: the oldest conversation, around the match.
    QTreeWidget& hits = frame.SearchHits();
    // With no hits, topLevelItem(-1) gives null and no item is selected.
    hits.setCurrentItem(hits.topLevelItem(hits.topLevelItemCount() - 1));
    SaveWindowShot(frame, out + QStringLiteral("/log-search-conversation.png"));
    return 0;
}
