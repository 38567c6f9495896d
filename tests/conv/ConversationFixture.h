#pragma once

#include <gtest/gtest.h>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

#include "conv/Conversation.h"
#include "conv/ConversationRecorder.h"
#include "conv/ConversationView.h"
#include "platform/Ticks.h"
#include "settings/SettingsStore.h"
#include "tests/support/ManualClock.h"
#include "tests/support/RecordingOwner.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/TestUtil.h"

namespace quillon::test {

// Writes what the window would be told as one line per report, so a test
// compares a whole sequence at once.
class RecordingView final : public ConversationView {
  public:
    void OnOwnMessage(const MessageRecord& m) override {
        own.push_back(m);
        log << QStringLiteral("own %1").arg(m.text);
    }
    void OnMessage(const MessageRecord& m) override {
        received.push_back(m);
        log << QStringLiteral("msg %1: %2").arg(m.senderName, m.text);
    }
    void OnStatus(StatusKind kind, const QString& text) override {
        log << QStringLiteral("status %1%2").arg(static_cast<int>(kind)).arg(text);
    }
    void OnJoined(const Participant& p, bool isNew) override {
        log << QStringLiteral("joined %1 %2").arg(p.account, isNew ? "new" : "again");
    }
    void OnLeft(const Participant& p, bool byInactivity, bool wasOnly) override {
        log << QStringLiteral("left %1%2%3")
                   .arg(p.account, byInactivity ? " idle" : "", wasOnly ? " only" : "");
    }
    void OnParticipantChanged(const Participant& p) override {
        log << QStringLiteral("changed %1 %2 %3")
                   .arg(p.account, PresenceToWire(p.status), p.friendlyName);
    }
    // Named by the error number the switchboard sent.
    void OnError(ConversationError reason, const QString& detail) override {
        const char* number = reason == ConversationError::kInviteFailed         ? "217"
                             : reason == ConversationError::kSwitchboardRefused ? "800"
                                                                                : "913";
        log << QStringLiteral("error %1 %2").arg(QLatin1String(number), detail);
    }
    void OnClosed() override { log << QStringLiteral("closed"); }
    void OnNotDelivered(const MessageRecord& m) override {
        notDelivered.push_back(m);
        log << QStringLiteral("not delivered %1").arg(m.text);
    }
    void OnHeld(std::size_t count) override { log << QStringLiteral("held %1").arg(count); }
    void OnFileOffered(const CFileTrans& t) override {
        log << QStringLiteral("offered %1").arg(t.fileName);
    }
    void OnOwnFileOffered(const CFileTrans& t) override {
        log << QStringLiteral("offering %1").arg(t.fileName);
    }
    void OnTransferProgress(const CFileTrans&) override { ++progress; }
    void OnTransferComplete(const CFileTrans& t) override {
        log << QStringLiteral("complete %1").arg(t.fileName);
    }
    void OnTransferCancelled(const CFileTrans& t) override {
        log << QStringLiteral("cancelled %1 %2").arg(t.fileName, t.cancelCode);
    }
    void OnTransferFailed(const CFileTrans& t) override {
        log << QStringLiteral("failed %1 %2").arg(t.fileName, t.cancelCode);
    }
    void OnUnsupportedInvitation() override { log << QStringLiteral("unsupported"); }

    // The lines since the last call.
    QStringList Take() {
        QStringList out = log;
        log.clear();
        return out;
    }

    QStringList log;
    std::vector<MessageRecord> own;
    std::vector<MessageRecord> received;
    std::vector<MessageRecord> notDelivered;
    int progress = 0;
};

// Keeps what a conversation hands to the log.
class RecordingRecorder final : public ConversationRecorder {
  public:
    void Record(const MessageRecord& m) override { records.push_back(m); }
    std::vector<MessageRecord> records;
};

// Settings of its own, so display names and the contact model read defaults
// and nothing touches the user's store.
class SettingsFixture : public ::testing::Test {
  protected:
    SettingsFixture() {
        m_previous = InstallSettings(
            std::make_unique<SettingsStore>(m_dir.filePath(QStringLiteral("quillon_unicode.ini")),
                                            m_dir.filePath(QStringLiteral("user/settings.json"))));
    }
    ~SettingsFixture() override { InstallSettings(std::move(m_previous)); }

  private:
    QTemporaryDir m_dir;
    std::unique_ptr<SettingsStore> m_previous;
};

// What one connection of a scripted switchboard receives, read in order.
class WireReader {
  public:
    WireReader(ScriptedServer& server, int index) : m_server(server), m_index(index) {}

    // The next bytes the client sent, exactly `expected` long when they arrive.
    QByteArray Next(qsizetype length) {
        EXPECT_TRUE(m_server.waitForBytes(m_index, m_read + length)) << "waiting for " << length;
        const QByteArray out = m_server.received(m_index).mid(m_read, length);
        m_read += out.size();
        return out;
    }
    QByteArray Next(const QByteArray& expected) { return Next(expected.size()); }
    // The next text message the client sent, as TextCommand writes it: the
    // message id header (kept in `lastId`) taken out and the length made to fit.
    QByteArray NextText() {
        QByteArray line;
        while (!line.endsWith("\r\n")) {
            const QByteArray byte = Next(1);
            if (byte.isEmpty())
                return line;
            line += byte;
        }
        QByteArray payload = Next(line.trimmed().split(' ').last().toInt());
        const QByteArray header = QByteArray(SOCK_SB::kMessageIdHeader) + ": ";
        lastId.clear();
        if (const qsizetype at = payload.indexOf(header); at >= 0) {
            const qsizetype end = payload.indexOf("\r\n", at);
            lastId = payload.mid(at + header.size(), end - at - header.size());
            payload.remove(at, end + 2 - at);
        }
        QList<QByteArray> words = line.trimmed().split(' ');
        words.last() = QByteArray::number(payload.size());
        return words.join(' ') + "\r\n" + payload;
    }
    // Nothing more arrived so far.
    bool Idle() {
        ProcessEvents();
        return m_server.received(m_index).size() == m_read;
    }

    QByteArray lastId;

  private:
    ScriptedServer& m_server;
    int m_index;
    qsizetype m_read = 0;
};

inline QString Referral(const ScriptedServer& server, const char* cookie = "17.42") {
    return QStringLiteral("127.0.0.1:%1 CKI %2").arg(server.port()).arg(QLatin1String(cookie));
}

// The exact command that carries a text message from me@x.test in Tahoma,
// without its message id (see WireReader::NextText).
inline QByteArray TextCommand(int trId, const QString& text) {
    const QByteArray payload =
        "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=UTF-8\r\n"
        "X-MMS-IM-Format: FN=Tahoma; EF=; CO=0; CS=0; PF=0\r\n\r\n" +
        text.toUtf8();
    return "MSG " + QByteArray::number(trId) + " A " + QByteArray::number(payload.size()) + "\r\n" +
           payload;
}

inline QByteArray TypingCommand(int trId) {
    const QByteArray payload =
        "MIME-Version: 1.0\r\nContent-Type: text/x-msmsgscontrol\r\nTypingUser: me@x.test\r\n\r\n";
    return "MSG " + QByteArray::number(trId) + " U " + QByteArray::number(payload.size()) + "\r\n" +
           payload;
}

inline MessageRecord TahomaFont() {
    MessageRecord font;
    font.fontName = QStringLiteral("Tahoma");
    return font;
}

}  // namespace quillon::test
