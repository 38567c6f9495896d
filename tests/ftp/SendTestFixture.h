#pragma once

#include <gtest/gtest.h>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <memory>
#include <vector>

#include "conv/CFileTrans.h"
#include "ftp/CFileSend.h"
#include "ftp/SOCK_SEND.h"
#include "settings/SettingsStore.h"
#include "tests/ftp/SendTestReceiver.h"
#include "tests/support/RecordingOwner.h"
#include "tests/support/TestUtil.h"

namespace quillon::test {

// A settings store of its own whose SEND_PORT starts a run of five free
// ports, a server, and a window that records what the transfers report.
class SendFixture : public ::testing::Test {
  protected:
    SendFixture() {
        m_previous = InstallSettings(
            std::make_unique<SettingsStore>(m_dir.filePath(QStringLiteral("quillon_unicode.ini")),
                                            m_dir.filePath(QStringLiteral("user/settings.json"))));
        m_basePort = FreePortRun();
        Settings().Set(Key::kSendPort, m_basePort);
    }
    ~SendFixture() override { InstallSettings(std::move(m_previous)); }

    // The first of five consecutive ports nobody listens on.
    static quint16 FreePortRun() {
        for (int attempt = 0; attempt < 50; ++attempt) {
            QTcpServer probe;
            if (!probe.listen(QHostAddress::Any, 0) || probe.serverPort() > 65535 - 5)
                continue;
            const quint16 base = probe.serverPort();
            probe.close();
            bool free = true;
            for (int i = 0; i < CFileSend::kPortsTried && free; ++i) {
                QTcpServer other;
                free = other.listen(QHostAddress::Any, static_cast<quint16>(base + i));
            }
            if (free)
                return base;
        }
        ADD_FAILURE() << "no run of free ports";
        return 0;
    }

    // Deterministic bytes that differ from block to block.
    static QByteArray Pattern(qint64 size) {
        QByteArray bytes(size, Qt::Uninitialized);
        quint32 x = 2463534242u;
        for (qint64 i = 0; i < size; ++i) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            bytes[i] = static_cast<char>(x);
        }
        return bytes;
    }

    // A file with `content`, offered, accepted by the receiver's account
    // (SendTestReceiver's) with `cookie` issued to it, and registered.
    std::unique_ptr<CFileTrans> Offer(const QByteArray& content, const QString& cookie) {
        auto transfer = std::make_unique<CFileTrans>();
        transfer->owner = &m_owner;
        transfer->outgoing = true;
        transfer->folder = m_dir.path();
        transfer->fileName = QStringLiteral("file-%1.bin").arg(cookie);
        transfer->cookie = cookie;
        transfer->authCookie = cookie;
        transfer->peerAccount = QStringLiteral("someone@example.com");
        transfer->fileSize = content.size();
        QFile file(transfer->FilePath());
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        m_server.Register(transfer.get());
        return transfer;
    }

    // Connects a receiver and authenticates it; false when FIL did not announce `size`.
    bool Handshake(SendTestReceiver& receiver, const QString& cookie, qint64 size) {
        const quint16 port = m_server.Port();
        return port != 0 && receiver.Connect(port) && receiver.Handshake(cookie.toLatin1()) == size;
    }

    // `transferred` as each 410 found it, in percent of `size`.
    void RecordProgress(qint64 size) {
        m_owner.answer = [this, size](const UserEvent& event) {
            if (event.code() == CFileTrans::kProgress) {
                auto* transfer = event.data().value<CFileTrans*>();
                m_progress.push_back(static_cast<int>(transfer->transferred * 100 / size));
            }
            return QVariant();
        };
    }

    QTemporaryDir m_dir;
    std::unique_ptr<SettingsStore> m_previous;
    quint16 m_basePort = 0;
    RecordingOwner m_owner;
    CFileSend m_server;
    std::vector<int> m_progress;
};

}  // namespace quillon::test
