#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include "tests/devserver/LineClient.h"

namespace quillon::test {

class DevServerProcess;

// A signed-in notification-server connection for tests that start after sign-in:
// keeps the transaction counter and reads the service's MSG payloads.
class NsClient : public LineClient {
  public:
    // Dispatch, notification server, Passport ticket, USR OK and the profile
    // message. False when any step failed.
    bool signIn(const DevServerProcess& server, const QByteArray& account, const QString& password);

    QByteArray profile() const { return m_profile; }
    QByteArray nextTrid() { return QByteArray::number(++m_trid); }
    QByteArray lastTrid() const { return QByteArray::number(m_trid); }

    // Sends "<command> <trid> <arguments>" and returns the next line.
    QByteArray request(const QByteArray& command, const QByteArray& arguments = {});

    // SYN with version 0: the reply line and every counted line after it.
    QList<QByteArray> syncList();

    // The first CHG: its reply, the ILN lines and the CHL that follows; the
    // challenge is kept for answerChallenge().
    QList<QByteArray> goOnline(const QByteArray& status = "NLN");
    QByteArray challenge() const { return m_challenge; }
    // The answer our client gives ("QRY <trid> <id> 32" and 32 digits).
    void answerChallenge(const QByteArray& challenge);

    // Everything the server sent that has not been read: a ping is sent and the
    // lines before its answer are returned.
    QList<QByteArray> unread();

    // "MSG Hotmail Hotmail <n>" and its n bytes; the header line and the payload.
    bool readServiceMessage(QByteArray* header, QByteArray* payload);

  private:
    int m_trid = 0;
    QByteArray m_profile;
    QByteArray m_challenge;
};

// The challenge answer as the protocol defines it: MD5 of the challenge and
// the product key, in lower-case hex.
QByteArray ChallengeAnswer(const QByteArray& challenge);

}  // namespace quillon::test
