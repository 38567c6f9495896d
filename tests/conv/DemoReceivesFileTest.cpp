/*
 * Runs the demo program as a child process with file acceptance switched on, then signs a second
 * client in as a friend, opens a conversation to the demo account and offers it a generated file.
 * The test first waits for the demo to print that it is waiting, then waits for it to exit, and
 * finally compares the bytes saved in the receive folder with what was written.
 */
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>

#include "tests/ftp/FileClient.h"

using namespace quillon;
using namespace quillon::test;

// The demo program, with FILE_ACCEPT on, takes a file a friend offers into
// FILE_PATH through the same receive connection a window uses.
TEST(DemoReceivesFileTest, OfferedFileLandsInTheReceiveFolder) {
    LocalService service;
    ASSERT_TRUE(service.started);
    QTemporaryDir inbox, outbox;
    // Listening on port 0 lets the system pick a free port; closing the probe releases it so the
    // demo can take it as its send port.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::Any, 0));
    const quint16 sendPort = probe.serverPort();
    probe.close();
    Settings().Set(Key::kFileAccept, 1);
    Settings().Set(Key::kFilePath, inbox.path());
    Settings().Set(Key::kSendPort, sendPort);

    QProcess demo;
    demo.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    demo.start(QStringLiteral(QUILLON_DEMO_BUILT_AT),
               {"--settings", service.dir.filePath("quillon_unicode.ini"), "--account", kDemo,
                "--password", "demo", "--receive"});
    QByteArray printed;
    // Output accumulates across polls because each read returns only what arrived since the last
    // one; stopping on NotRunning lets the assertion below print an early exit instead of waiting
    // the full 30 seconds.
    ASSERT_TRUE(WaitUntil(
        [&] {
            printed += demo.readAllStandardOutput();
            return printed.contains("waiting for a file") || demo.state() == QProcess::NotRunning;
        },
        30000));
    ASSERT_TRUE(printed.contains("waiting for a file")) << printed.constData();

    FileClient pal(kFriend);
    ASSERT_TRUE(pal.client.SignIn(kFriend));
    ASSERT_TRUE(WaitUntil([&] {
        const ContactRecord* record = pal.client.model.Find(kDemo);
        return record && record->status == Presence::kOnline;
    }));
    Conversation* conversation = pal.client.router.OpenConversation(kDemo);
    // The offer goes to a conversation that is no longer waiting, meaning the demo has joined it.
    ASSERT_TRUE(WaitUntil([&] { return conversation && !conversation->IsWaiting(); }, 10000));

    // Each line is 14 UTF-8 bytes, so 5000 repeats give 70000 bytes, sent under a non-ASCII file
    // name.
    const QByteArray content = QByteArray("파일 내용\n").repeated(5000);
    const QString path = outbox.filePath(QStringLiteral("보낸 파일.txt"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    conversation->OfferFiles({path});

    ASSERT_TRUE(WaitUntil(
        [&] {
            printed += demo.readAllStandardOutput();
            return demo.state() == QProcess::NotRunning;
        },
        60000))
        << printed.constData();
    // A last read picks up whatever was printed between the final poll and the exit.
    printed += demo.readAllStandardOutput();
    EXPECT_EQ(demo.exitCode(), 0) << printed.constData();
    EXPECT_TRUE(printed.contains("file received: ")) << printed.constData();
    QFile received(QDir(inbox.path()).filePath(QStringLiteral("보낸 파일.txt")));
    ASSERT_TRUE(received.open(QIODevice::ReadOnly));
    EXPECT_EQ(received.readAll(), content);
}
