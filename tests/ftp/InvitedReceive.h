#pragma once

// A file received the way a stranger offers it: an invitation on a scripted
// switchboard, the sender's ACCEPT with its address, and the MSNFTP receive
// connection to a scripted sender on loopback, all through the real
// switchboard session and receiver.

#include <gtest/gtest.h>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "conv/CFileTrans.h"
#include "conv/SOCK_SB.h"
#include "ftp/SOCK_RECV.h"
#include "settings/SettingsStore.h"
#include "tests/support/RecordingOwner.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/TestUtil.h"

namespace quillon::test {

inline QByteArray BlockHeader(int length, char kind = 0) {
    QByteArray header(3, '\0');
    header[0] = kind;
    header[1] = static_cast<char>(length & 0xFF);
    header[2] = static_cast<char>((length >> 8) & 0xFF);
    return header;
}

// The data framed as a sender does, at most `blockSize` bytes per block.
inline QByteArray FramedBlocks(const QByteArray& data, int blockSize = 1000) {
    QByteArray out;
    for (qsizetype at = 0; at < data.size(); at += blockSize) {
        const QByteArray part = data.mid(at, blockSize);
        out += BlockHeader(static_cast<int>(part.size())) + part;
    }
    return out;
}

class InvitedReceive {
  public:
    static constexpr char kAuth[] = "777";

    InvitedReceive() {
        m_previous = InstallSettings(std::make_unique<SettingsStore>(
            m_settingsDir.filePath(QStringLiteral("quillon_unicode.ini")),
            m_settingsDir.filePath(QStringLiteral("user/settings.json"))));
        QDir(m_root.path()).mkdir(QStringLiteral("in"));

        m_owner.answer = [this](const UserEvent& e) -> QVariant {
            if (e.code() == SOCK_SB::kFindTransfer)
                if (CFileTrans* t = Offered(e.text()))
                    return QVariant::fromValue(t);
            return {};
        };
        m_sb.SetOwnAccount(QStringLiteral("me@x.test"));
        m_sb.SetReceiveStarter(
            [](CFileTrans& t, const QString& auth, const QList<TransferCandidate>& candidates) {
                SOCK_RECV::Start(t, auth, QStringLiteral("me@x.test"), candidates);
            });
        EXPECT_TRUE(
            m_sb.Connect(QStringLiteral("127.0.0.1"), QString::number(m_switchboard.port()), "ck"));
        EXPECT_TRUE(m_switchboard.waitForTail(0, "USR 0 me@x.test ck\r\n"));
    }
    ~InvitedReceive() {
        m_sb.Close();
        InstallSettings(std::move(m_previous));
    }

    QString Root() const { return m_root.path(); }
    QString Inbox() const { return m_root.filePath(QStringLiteral("in")); }

    // Every entry under the temporary tree (files, folders, links), relative
    // to it, sorted.
    std::vector<std::string> Tree() const {
        std::vector<std::string> entries;
        QDirIterator it(Root(),
                        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            entries.push_back(QDir(Root()).relativeFilePath(it.next()).toStdString());
        std::sort(entries.begin(), entries.end());
        return entries;
    }

    // The offer with this cookie, as the switchboard handed it over.
    CFileTrans* Offered(const QString& cookie) const {
        for (const RecordingOwner::Record& r : m_owner.records())
            if (r.code == SOCK_SB::kFileOffered)
                if (auto* t = dynamic_cast<CFileTrans*>(r.object.get()); t && t->cookie == cookie)
                    return t;
        return nullptr;
    }

    // The outcome of one receive.
    struct Result {
        CFileTrans* transfer = nullptr;
        bool complete = false;      // 406 raised
        bool failed = false;        // 402 raised by the receiver
        bool tfrSent = false;       // the receiver asked for the data
        bool senderClosed = false;  // the receiver closed its connection
    };

    // Offers a file with these raw header values, accepts it, and plays the
    // sender: VER, FIL with `filSize`, then `blocks` once TFR arrives. With
    // `closeAfter` the sender closes after its blocks. Waits for the end.
    Result Receive(const QByteArray& fileField, const QByteArray& sizeField,
                   const QByteArray& filSize, const QByteArray& blocks, bool closeAfter = false) {
        Result result;
        const QByteArray cookie = QByteArray::number(++m_cookies);
        const QByteArray payload =
            "MIME-Version: 1.0\r\nContent-Type: text/x-msmsgsinvite; charset=UTF-8\r\n\r\n"
            "Application-Name: File Transfer\r\n"
            "Application-GUID: {5D3E02AB-6190-11d3-BBBB-00C04F795683}\r\n"
            "Invitation-Command: INVITE\r\nInvitation-Cookie: " +
            cookie + "\r\nApplication-File: " + fileField +
            "\r\nApplication-FileSize: " + sizeField + "\r\nConnectivity: N\r\n\r\n";
        m_switchboard.send(
            0, "MSG peer@x.test Peer " + QByteArray::number(payload.size()) + "\r\n" + payload);
        if (!WaitUntil([&] { return Offered(QString::fromLatin1(cookie)) != nullptr; })) {
            ADD_FAILURE() << "no offer";
            return result;
        }
        result.transfer = Offered(QString::fromLatin1(cookie));
        // As the conversation does on accepting: the folder goes with the transfer.
        result.transfer->folder = Inbox();
        EXPECT_TRUE(m_sb.AcceptInvitation(QString::fromLatin1(cookie)));
        const QByteArray accept =
            "MIME-Version: 1.0\r\nContent-Type: text/x-msmsgsinvite; charset=UTF-8\r\n\r\n"
            "Invitation-Command: ACCEPT\r\nInvitation-Cookie: " +
            cookie + "\r\nIP-Address: 127.0.0.1\r\nIP-Address-Internal: 127.0.0.1\r\nPort: " +
            QByteArray::number(m_sender.port()) + "\r\nAuthCookie: " + kAuth + "\r\n\r\n";
        m_switchboard.send(
            0, "MSG peer@x.test Peer " + QByteArray::number(accept.size()) + "\r\n" + accept);

        const int index = m_connections++;
        const int ended = Ended();
        EXPECT_TRUE(m_sender.waitForConnection(index));
        EXPECT_TRUE(m_sender.waitForTail(index, "VER MSNFTP\r\n"));
        m_sender.send(index, "VER MSNFTP\r\n");
        EXPECT_TRUE(m_sender.waitForTail(index, QByteArray("USR me@x.test ") + kAuth + "\r\n"));
        m_sender.send(index, "FIL " + filSize + "\r\n");
        // The receiver either asks for the data or ends at once (refused, or an
        // empty file).
        EXPECT_TRUE(WaitUntil(
            [&] { return m_sender.received(index).endsWith("TFR\r\n") || Ended() > ended; }));
        result.tfrSent = m_sender.received(index).endsWith("TFR\r\n");
        if (result.tfrSent) {
            m_sender.send(index, blocks);
            if (closeAfter)
                m_sender.close(index);
        }
        EXPECT_TRUE(WaitUntil([&] { return Ended() > ended; }));
        result.senderClosed = m_sender.waitForDisconnect(index);
        ProcessEvents();
        result.complete = CountFor(CFileTrans::kReceived, result.transfer) == 1;
        result.failed = CountFor(CFileTrans::kCancelled, result.transfer) == 1;
        return result;
    }

    static QByteArray ReadFile(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    static void WriteFile(const QString& path, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

  private:
    int Ended() const {
        return m_owner.count(CFileTrans::kReceived) + m_owner.count(CFileTrans::kCancelled);
    }
    int CountFor(EventCode code, const CFileTrans* transfer) const {
        int n = 0;
        for (const RecordingOwner::Record& r : m_owner.records())
            if (r.code == code && r.data.canConvert<CFileTrans*>() &&
                r.data.value<CFileTrans*>() == transfer)
                ++n;
        return n;
    }

    QTemporaryDir m_settingsDir;
    QTemporaryDir m_root;
    std::unique_ptr<SettingsStore> m_previous;
    ScriptedServer m_sender;
    ScriptedServer m_switchboard;
    RecordingOwner m_owner;
    SOCK_SB m_sb{&m_owner};
    int m_cookies = 0;
    int m_connections = 0;
};

}  // namespace quillon::test
