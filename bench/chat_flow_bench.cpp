// Times what a conversation window does with one incoming message made of
// 2,000 emoticon codes (a peer must not be able to freeze the window): the
// message goes through the window's message flow, names, attributes and
// pictures, into a display that already holds 100 ordinary messages. Prints
// the median of a few runs, and the same for a plain text of the same length
// as a baseline.

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextDocument>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "chat/CChatFrame.h"
#include "conv/Conversation.h"
#include "markup/Emoticons.h"
#include "markup/gui/CRichView.h"
#include "resources/EmoticonArt.h"
#include "settings/SettingsStore.h"

using namespace quillon;

namespace {

constexpr int kRuns = 7;

MessageRecord Message(const QString& text) {
    MessageRecord m;
    m.senderAccount = QStringLiteral("friend@quillon.test");
    m.senderName = QStringLiteral("친구");
    m.fontName = QStringLiteral("Nanum%20Gothic");
    m.colour = 0x804000;
    m.effects = QStringLiteral("B");
    m.text = text;
    return m;
}

// Every code of the table in turn, 2,000 of them.
QString EmoticonFlood() {
    QStringList codes;
    for (int cell = 0; cell < CEmoticonTable::kCells; ++cell)
        if (CEmoticonTable::HasCode(cell))
            codes << CEmoticonTable::GetCode(cell);
    QString text;
    for (int i = 0; i < 2000; ++i)
        text += codes[i % codes.size()];
    return text;
}

double MedianMs(const QString& text) {
    std::vector<double> runs;
    for (int run = 0; run < kRuns; ++run) {
        QObject owner;
        Conversation conversation(&owner);
        conversation.AddParticipant(Participant{
            QStringLiteral("friend@quillon.test"), QStringLiteral("친구"), {}, Presence::kOnline});
        CChatFrame frame(conversation, nullptr);
        frame.resize(420, 520);
        frame.show();
        for (int i = 0; i < 100; ++i)
            frame.OnMessage(Message(QStringLiteral("지난 메세지 %1 (H) 입니다 :)").arg(i)));
        QApplication::processEvents();
        QElapsedTimer timer;
        timer.start();
        frame.OnMessage(Message(text));
        // Shown means laid out (the view lays appends out once the event
        // loop turns) and painted.
        QApplication::processEvents();
        frame.DisplayPane().document()->documentLayout()->documentSize();
        frame.DisplayPane().viewport()->repaint();
        runs.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(runs.begin(), runs.end());
    return runs[runs.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "quillon.trace=false");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    InstallSettings(std::make_unique<SettingsStore>(dir.filePath("quillon_unicode.ini"),
                                                    dir.filePath("user.json")));
    Settings().CreateIniFile();
    // No sound, no pop-up: only the window's own work is timed.
    Settings().SetInt("CONFIG", "MSG_SOUND", 0);
    Settings().SetInt("CONFIG", "MSG_NOTI", 0);

    const QString flood = EmoticonFlood();
    const double emoticons = MedianMs(flood);
    const double plain = MedianMs(QString(flood.size(), QChar(u'가')));
    std::printf("one incoming message of 2,000 emoticon codes (%lld characters), median of %d\n",
                static_cast<long long>(flood.size()), kRuns);
    std::printf("  emoticons %.1f ms, plain text of the same length %.1f ms\n", emoticons, plain);
    std::printf("result emoticon_message_2000_ms %.1f ms\n", emoticons);
    std::printf("result plain_message_same_length_ms %.1f ms\n", plain);
    return 0;
}
