// The MSNFTP stream cut into lines and blocks without a socket: however the
// bytes arrive, the pieces are the same, and the reader stops where its
// handler ends the connection.

#include "ftp/MsnftpFrameReader.h"

#include <gtest/gtest.h>
#include <QByteArray>
#include <QStringList>

namespace quillon {
namespace {

QByteArray Block(const QByteArray& data) {
    QByteArray header(3, '\0');
    header[1] = static_cast<char>(data.size() & 0xFF);
    header[2] = static_cast<char>((data.size() >> 8) & 0xFF);
    return header + data;
}

// Writes each piece as a line; block data is joined per block, so the cuts
// between reads do not show.
class Recorder final : public MsnftpFrameReader::Handler {
  public:
    QStringList pieces;
    QString stopAt;  // the piece after which the connection ends

    bool OnCommandLine(const char* bytes, int length) override {
        EXPECT_EQ(bytes[length], '\0');
        return Add(QStringLiteral("line ") + QString::fromLatin1(bytes, length).trimmed());
    }
    bool OnLineTooLong() override { return Add(QStringLiteral("too long")); }
    bool OnCancel() override { return Add(QStringLiteral("cancel")); }
    bool OnBlockHeader(int length) override {
        m_data.clear();
        return Add(QStringLiteral("header %1").arg(length));
    }
    void OnBlockData(const char* data, qint64 length) override {
        EXPECT_GT(length, 0);
        m_data.append(data, length);
    }
    bool OnBlockEnd(int length) override {
        EXPECT_EQ(m_data.size(), length);
        return Add(QStringLiteral("block ") + QString::fromLatin1(m_data.toHex()));
    }

  private:
    bool Add(const QString& piece) {
        pieces << piece;
        return piece != stopAt;
    }
    QByteArray m_data;
};

QStringList Read(const QByteArray& stream, int cut, const QString& stopAt = {}) {
    Recorder recorder;
    recorder.stopAt = stopAt;
    MsnftpFrameReader reader(recorder);
    for (qsizetype at = 0; at < stream.size(); at += cut)
        if (!reader.Feed(stream.constData() + at, std::min<qsizetype>(cut, stream.size() - at)))
            break;
    return recorder.pieces;
}

// Lines, then blocks whose data holds the line and block markers, an empty
// block, and the sender's cancel.
const QByteArray kStream = "VER MSNFTP\r\nFIL 7\r\n" + Block(QByteArray("\x00\x01\n\r", 4)) +
                           Block({}) + Block(QByteArray("\x01\x00\x00", 3)) + "\x01\x00\x00";

const QStringList kPieces = {"line VER MSNFTP", "line FIL 7",   "header 4",
                             "block 00010a0d",  "header 0",     "block ",
                             "header 3",        "block 010000", "cancel"};

TEST(MsnftpFrameReaderTest, EveryCutOfTheStreamGivesThePiecesOfTheWhole) {
    for (int cut = 1; cut <= kStream.size(); ++cut)
        EXPECT_EQ(Read(kStream, cut), kPieces) << "cut " << cut;
}

TEST(MsnftpFrameReaderTest, NothingIsReadAfterTheHandlerEndedTheConnection) {
    for (const QString& stop :
         QStringList{"line FIL 7", "header 4", "block 00010a0d", "header 0"}) {
        const QStringList expected = kPieces.mid(0, kPieces.indexOf(stop) + 1);
        for (int cut : {1, 5, static_cast<int>(kStream.size())})
            EXPECT_EQ(Read(kStream, cut, stop), expected) << stop.toStdString() << " cut " << cut;
    }
}

TEST(MsnftpFrameReaderTest, ALineIsCutOffOnlyWhenItCannotFitTheBuffer) {
    // With its CR LF a line may take all but the byte for the NUL behind it.
    const QByteArray fits = "X" + QByteArray(MsnftpFrameReader::kCapacity - 4, 'a') + "\r\n";
    EXPECT_EQ(Read(fits, 1000).size(), 1);
    EXPECT_TRUE(Read(fits, 1000).front().startsWith("line X"));
    const QByteArray longer = "X" + QByteArray(MsnftpFrameReader::kCapacity, 'a') + "\r\n";
    EXPECT_EQ(Read(longer, 1000, QStringLiteral("too long")), QStringList{"too long"});
}

}  // namespace
}  // namespace quillon
