// Sizes and block lengths a stranger states for a file: the invitation's
// Application-FileSize, the size on the sender's FIL line, and the length in
// each MSNFTP block header. Each ends complete, or refused with the
// connection closed and no file left behind.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <QDir>

#include "tests/ftp/InvitedReceive.h"

namespace quillon {
namespace {

using test::BlockHeader;
using test::FramedBlocks;
using test::InvitedReceive;

const QByteArray kData = "hello";

enum class Outcome { Complete, Refused };

struct LengthCase {
    const char* label;
    QByteArray sizeField;  // Application-FileSize
    QByteArray filSize;    // on the FIL line
    QByteArray blocks;     // what the sender sends after TFR
    bool closeAfter;       // the sender closes after its blocks
    Outcome outcome;
    QByteArray fileBytes;  // for Complete: the file written
    const char* code;      // for Refused: the cancel code
};

long PeakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void RunTable(const std::vector<LengthCase>& cases) {
    const long peakBefore = PeakKilobytes();
    for (const LengthCase& c : cases) {
        SCOPED_TRACE(c.label);
        InvitedReceive r;
        const std::vector<std::string> treeBefore = r.Tree();
        const InvitedReceive::Result result =
            r.Receive("length.bin", c.sizeField, c.filSize, c.blocks, c.closeAfter);
        ASSERT_NE(result.transfer, nullptr);
        // Either way the receiver's connection has ended.
        EXPECT_TRUE(result.senderClosed);
        const QStringList files = QDir(r.Inbox()).entryList(QDir::Files | QDir::Hidden);
        if (c.outcome == Outcome::Complete) {
            EXPECT_TRUE(result.complete) << result.transfer->cancelCode.toStdString();
            EXPECT_FALSE(result.failed);
            ASSERT_EQ(files, QStringList{"length.bin"});
            EXPECT_EQ(InvitedReceive::ReadFile(QDir(r.Inbox()).filePath("length.bin")),
                      c.fileBytes);
        } else {
            EXPECT_TRUE(result.failed);
            EXPECT_FALSE(result.complete);
            EXPECT_EQ(result.transfer->cancelCode, QLatin1String(c.code));
            // No partial file is left to pass for a received one.
            EXPECT_EQ(r.Tree(), treeBefore);
        }
    }
    // Announced gigabytes are never allocated up front.
    EXPECT_LT(PeakKilobytes() - peakBefore, 64 * 1024);
}

TEST(TransferLengths, InvitationSizes) {
    const QByteArray five = FramedBlocks(kData);
    RunTable({
        {"0", "0", "0", "", false, Outcome::Complete, "", nullptr},
        {"5", "5", "5", five, false, Outcome::Complete, kData, nullptr},
        {"-1", "-1", "5", five, false, Outcome::Refused, {}, SOCK_RECV::kCodeBadSize},
        {"2^31-1", "2147483647", "5", five, true, Outcome::Refused, {}, SOCK_RECV::kCodeClosed},
        {"2^32", "4294967296", "5", five, true, Outcome::Refused, {}, SOCK_RECV::kCodeClosed},
        {"2^63-1",
         "9223372036854775807",
         "5",
         five,
         true,
         Outcome::Refused,
         {},
         SOCK_RECV::kCodeClosed},
        {"2^64",
         "18446744073709551616",
         "5",
         five,
         true,
         Outcome::Refused,
         {},
         SOCK_RECV::kCodeBadSize},
        {"-2^63",
         "-9223372036854775808",
         "5",
         five,
         true,
         Outcome::Refused,
         {},
         SOCK_RECV::kCodeBadSize},
        {"non-digits", "five", "5", five, false, Outcome::Refused, {}, SOCK_RECV::kCodeBadSize},
        {"digits then text",
         "5abc",
         "5",
         five,
         false,
         Outcome::Refused,
         {},
         SOCK_RECV::kCodeBadSize},
        {"missing", "", "5", five, false, Outcome::Refused, {}, SOCK_RECV::kCodeBadSize},
        {"hex", "0x5", "5", five, false, Outcome::Refused, {}, SOCK_RECV::kCodeBadSize},
        {"+5", "+5", "5", five, false, Outcome::Complete, kData, nullptr},
        {"blank before", " 5", "5", five, false, Outcome::Complete, kData, nullptr},
        {"blank after", "5 ", "5", five, false, Outcome::Complete, kData, nullptr},
        // Fewer bytes than offered, then the sender goes: no file.
        {"short", "6", "6", five, true, Outcome::Refused, {}, SOCK_RECV::kCodeClosed},
    });
}

// The invitation's size counts; the sender's FIL line cannot change it.
TEST(TransferLengths, FilSizesAreTheSendersWordOnly) {
    const QByteArray five = FramedBlocks(kData);
    const QByteArray fils[] = {"0",    "-1", "2147483647", "4294967296", "18446744073709551616",
                               "five", "+5", " 5",         "5 ",         "",
                               "6",    "5 5"};
    std::vector<LengthCase> cases;
    for (const QByteArray& fil : fils)
        cases.push_back(
            {fil.constData(), "5", fil, five, false, Outcome::Complete, kData, nullptr});
    RunTable(cases);
}

TEST(TransferLengths, BlockHeaders) {
    const int max = SOCK_RECV::kMaxBlock;
    const QByteArray big(max, 'x');
    const QByteArray five = BlockHeader(5) + kData;
    RunTable({
        // Empty blocks carry nothing and change nothing.
        {"zero-length blocks", "5", "5", BlockHeader(0) + BlockHeader(0) + five + BlockHeader(0),
         false, Outcome::Complete, kData, nullptr},
        {"largest block", QByteArray::number(max), "0", BlockHeader(max) + big, false,
         Outcome::Complete, big, nullptr},
        {"one past the largest",
         QByteArray::number(max + 1),
         "0",
         BlockHeader(max + 1) + big + "x",
         false,
         Outcome::Refused,
         {},
         SOCK_RECV::kCodeBroken},
        {"-1 (0xFFFF)",
         "70000",
         "0",
         BlockHeader(0xFFFF) + QByteArray(100, 'x'),
         false,
         Outcome::Refused,
         {},
         SOCK_RECV::kCodeBroken},
        {"past the offered size",
         "5",
         "5",
         BlockHeader(6) + "hello!",
         false,
         Outcome::Refused,
         {},
         SOCK_RECV::kCodeBroken},
        {"second block past the size",
         "5",
         "5",
         BlockHeader(3) + "hel" + BlockHeader(3) + "lo!",
         false,
         Outcome::Refused,
         {},
         SOCK_RECV::kCodeBroken},
        {"cancel block",
         "5",
         "5",
         BlockHeader(3) + "hel" + BlockHeader(0, 1),
         false,
         Outcome::Refused,
         {},
         SOCK_RECV::kCodeCancelled},
        {"header cut short",
         "5",
         "5",
         BlockHeader(5).left(2),
         true,
         Outcome::Refused,
         {},
         SOCK_RECV::kCodeClosed},
        {"data cut short",
         "5",
         "5",
         BlockHeader(5) + "hel",
         true,
         Outcome::Refused,
         {},
         SOCK_RECV::kCodeClosed},
        // A first byte other than 0 or 1 starts a line, not a block.
        {"unknown kind",
         "5",
         "5",
         BlockHeader(5, 2) + kData,
         true,
         Outcome::Refused,
         {},
         SOCK_RECV::kCodeClosed},
        {"unknown kind, endless",
         "5",
         "5",
         BlockHeader(5, '\xFF') + QByteArray(8192, 'x'),
         false,
         Outcome::Refused,
         {},
         SOCK_RECV::kCodeBroken},
    });
}

}  // namespace
}  // namespace quillon
