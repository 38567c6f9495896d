#pragma once

#include <QByteArray>
#include <QList>

#include "tests/devserver/LineClient.h"

namespace quillon::test {

class NsClient;

// A bare switchboard client: keeps the transaction counter, logs in with USR
// or ANS and reads messages with their payloads.
class SbClient : public LineClient {
  public:
    // XFR SB on `ns`, connect, USR as `account`; the USR answer, or a null
    // array when a step failed.
    QByteArray open(NsClient& ns, const QByteArray& account);
    // Answers an "RNG ..." line as `account`: connect to the address it names,
    // ANS; the lines up to the ANS answer (IRO lines first).
    QList<QByteArray> answer(const QByteArray& rng, const QByteArray& account);

    QByteArray nextTrid() { return QByteArray::number(++m_trid); }
    QByteArray lastTrid() const { return QByteArray::number(m_trid); }
    // Sends "<command> <trid> <arguments>" and returns the next line.
    QByteArray request(const QByteArray& command, const QByteArray& arguments = {});
    // "MSG <trid> <ack> <length>" and the payload.
    void sendMessage(char ack, const QByteArray& payload);
    // A relayed message: its command line and its payload; false when none came whole.
    bool readMessage(QByteArray* line, QByteArray* payload, int timeoutMs = 5000);

  private:
    int m_trid = 0;
};

// The session id of a "CAL n RINGING id" or "RNG id ..." line.
QByteArray SessionIdOf(const QByteArray& line);

}  // namespace quillon::test
