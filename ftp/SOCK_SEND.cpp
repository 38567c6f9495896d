#include "ftp/SOCK_SEND.h"

#include <QVariant>

#include "conv/CFileTrans.h"
#include "ftp/CFileSend.h"
#include "ftp/SendThread.h"
#include "net/LineTokenizer.h"
#include "net/TraceRedaction.h"
#include "net/WireText.h"
#include "platform/DebugTrace.h"

namespace quillon {

SOCK_SEND::SOCK_SEND(CFileSend* server) : m_server(server) {}

SOCK_SEND::~SOCK_SEND() {
    DebugTraceA("SOCK_SEND::~SOCK_SEND()\n");
    m_server = nullptr;  // being destroyed: nothing left for the server to drop
    Close();
    DebugTraceA("Wait SendThread\n");
    // Reports are taken back before the wait and the thread never waits for
    // this (GUI) thread, so the wait ends as soon as its cancelled send fails.
    if (m_thread)
        m_thread->Stop();
    DebugTraceA("Stop SendThread\n");
}

void SOCK_SEND::Close() {
    SOCK_SESSION::Close();
    if (m_thread)
        m_thread->Cancel();
    if (m_server)
        m_server->Drop(this);
}

void SOCK_SEND::OnClose(int error) {
    DebugTraceA("SOCK_SEND::OnClose( %d )\n", error);
    // The receiver is gone: release the descriptor and stop a running send
    // instead of writing into a dead connection until it fails.
    Close();
}

bool SOCK_SEND::OnLine(const char* bytes, int length) {
    const QByteArray raw(bytes, length);
    TraceRedacted(u"S<<", raw);
    LineTokenizer line(raw);
    switch (CommandCode(line.NextToken())) {
        case kNotACommand:
            DebugTraceA("SOCK_SEND: not a command word, line ignored\n");
            return true;
        case EV("VER"):
            return SendF("VER MSNFTP\r\n");
        case EV("USR"): {
            if (!m_server)
                return true;  // already authenticated
            const QString account = FromAnsi(line.NextToken());
            const QString cookie = FromAnsi(line.NextToken());
            CFileTrans* transfer = m_server->Authenticate(*this, account, cookie);
            if (!transfer) {
                SendF("CCL\r\n");
                return false;
            }
            // This connection now belongs to the transfer.
            return SendF("FIL %lld\r\n", static_cast<long long>(transfer->fileSize));
        }
        case EV("TFR"):
            StartSending();
            return true;
        case EV("BYE"):
            return false;
        default:
            return true;  // CCL from the receiver, or anything unknown
    }
}

void SOCK_SEND::Bind(CFileTrans* transfer) {
    m_server = nullptr;
    m_transfer = transfer;
    SetOwner(transfer->owner);
}

void SOCK_SEND::StartSending() {
    // Before USR there is nothing to send; a second TFR would interleave a
    // second copy of the file into the first.
    if (!m_transfer || m_thread)
        return;
    DebugTraceA("Start send thread\n");
    m_transfer->transferred = 0;
    m_thread = SendThread::Start(
        Handle(), m_transfer->FilePath(), m_transfer->fileSize,
        [this](SendThread::Report report, qint64 transferred) {
            // Worker thread, under the thread's lock: only queue it. Stop
            // takes the callback back before m_context goes, and queued
            // calls die with m_context, so Deliver runs only while this
            // object lives.
            QMetaObject::invokeMethod(
                &m_context, [this, report, transferred] { Deliver(report, transferred); },
                Qt::QueuedConnection);
        });
    if (!m_thread) {
        DebugTraceA("Send thread could not start\n");
        Close();
    }
}

void SOCK_SEND::Deliver(SendThread::Report report, qint64 transferred) {
    const EventCode code =
        report == SendThread::Report::kProgress ? CFileTrans::kProgress : CFileTrans::kSent;
    m_transfer->transferred = transferred;
    // The owner may destroy the transfer and this connection while handling
    // it: nothing of this object is touched afterwards.
    SendUserEvent(m_transfer->owner, code, QVariant::fromValue(m_transfer));
}

}  // namespace quillon
