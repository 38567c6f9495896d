#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>
#include <deque>

#include "tools/devserver/SwitchboardMember.h"

namespace quillon::devserver {

class Switchboard;

// The demo contact, played by the server: always online, it joins any
// conversation it is called to and answers each text message with the same
// text, after a typing notice, so a new user has someone to talk to.
class EchoBot : public QObject, public SwitchboardMember {
  public:
    static constexpr char kAccount[] = "echo@quillon.test";
    // Long enough for the typing notice to be seen before the answer.
    static constexpr int kReplyDelayMs = 300;
    // Messages waiting for an answer; more are not answered.
    static constexpr qsizetype kMaxPending = 16;
    // The largest payload a client takes from the service; the echo is cut to fit.
    static constexpr qsizetype kMaxPayload = 1664;

    static bool isBotAccount(const QString& account);

    // Joins nobody by itself: the caller adds it to `room`, which owns it.
    EchoBot(Switchboard& room, const QString& account, const QByteArray& wireName);
    ~EchoBot() override;

    QString account() const override { return m_account; }
    QByteArray wireName() const override { return m_wireName; }
    bool isPerson() const override { return false; }
    void deliverLine(const QByteArray&) override {}
    void deliverMessage(const SwitchboardMember& sender, const QByteArray& line,
                        const QByteArray& payload) override;

    // The text of a text/plain message, or a null array for any other kind.
    static QByteArray plainText(const QByteArray& payload);
    // The answer to `text`, as a whole payload no longer than kMaxPayload.
    static QByteArray replyPayload(const QByteArray& text);
    static QByteArray typingPayload(const QString& account);

  private:
    void startReply();
    void sendReply();

    Switchboard& m_room;
    QString m_account;
    QByteArray m_wireName;
    std::deque<QByteArray> m_pending;  // texts to answer, oldest first
    QTimer m_replyTimer;
};

}  // namespace quillon::devserver
