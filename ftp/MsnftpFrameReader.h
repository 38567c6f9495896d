#pragma once

#include <QtGlobal>
#include <memory>

namespace quillon {

// What an MSNFTP sender writes, cut into its pieces without a socket: command
// lines (ASCII, ended by LF) and, once the file flows, data blocks (a 0 byte,
// the length as a 16-bit little-endian number, then that many file bytes). A
// first byte 1 is the sender's cancel. Block data is handed on where it lies
// in the bytes fed, never copied; only lines and block headers cut between
// two reads are collected, in a buffer of kCapacity bytes.
class MsnftpFrameReader final {
  public:
    // Told of each piece in stream order. An answer false means the
    // connection has ended: the reader stops at once.
    class Handler {
      public:
        virtual ~Handler() = default;
        // One command line with its CR LF; a NUL follows it in the buffer.
        virtual bool OnCommandLine(const char* bytes, int length) = 0;
        // A line that does not fit the buffer.
        virtual bool OnLineTooLong() = 0;
        // The sender's cancel.
        virtual bool OnCancel() = 0;
        // A block announces `length` file bytes, before any of them is handed on.
        virtual bool OnBlockHeader(int length) = 0;
        // A piece of the current block's data, valid until the next Feed.
        virtual void OnBlockData(const char* data, qint64 length) = 0;
        // All of the current block's data has been handed on.
        virtual bool OnBlockEnd(int length) = 0;
    };

    static constexpr int kCapacity = 4096;
    // The most file bytes a block may carry: with its header it fits the buffer.
    static constexpr int kMaxBlock = kCapacity - 3;

    explicit MsnftpFrameReader(Handler& handler);
    ~MsnftpFrameReader();

    MsnftpFrameReader(const MsnftpFrameReader&) = delete;
    MsnftpFrameReader& operator=(const MsnftpFrameReader&) = delete;

    // Reads `n` received bytes; false once the handler ended the connection.
    bool Feed(const char* data, qint64 n);
    // Forgets a line, header or block begun: a new connection starts afresh.
    void Reset();

  private:
    bool TakeByte(char byte);
    bool StartBlock(int length);
    bool EndBlock();

    Handler& m_handler;
    std::unique_ptr<char[]> m_buffer;  // the line or block header being collected
    int m_length = 0;
    int m_blockLength = -1;  // inside a block: its length; otherwise -1
    int m_blockTaken = 0;
};

}  // namespace quillon
