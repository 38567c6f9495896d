/*
 * Splits an MSNFTP byte stream into command lines, cancels and data blocks as bytes arrive,
 * calling the handler for each piece. Feed passes block data straight from the caller's bytes,
 * takes whole three-byte headers in place, and sends everything else through TakeByte, which
 * collects partial lines and headers in m_buffer. StartBlock and EndBlock mark a block's limits
 * through m_blockLength. A false answer from the handler stops Feed at once.
 */
#include "ftp/MsnftpFrameReader.h"

#include <algorithm>

namespace quillon {

namespace {

int BlockLength(const char* header) {
    // Bytes 1 and 2 are a little-endian length: header bytes 0, 0x00, 0x08 give 2048, and the
    // largest possible value is 65535.
    return static_cast<unsigned char>(header[1]) | (static_cast<unsigned char>(header[2]) << 8);
}

}  // namespace

MsnftpFrameReader::MsnftpFrameReader(Handler& handler)
    : m_handler(handler), m_buffer(new char[kCapacity]()) {}

MsnftpFrameReader::~MsnftpFrameReader() = default;

void MsnftpFrameReader::Reset() {
    m_length = 0;
    m_blockLength = -1;
    m_blockTaken = 0;
}

bool MsnftpFrameReader::Feed(const char* data, qint64 n) {
    for (qint64 i = 0; i < n;) {
        if (m_blockLength >= 0) {
            // For example, in a 2048-byte block with 1000 bytes already taken and 500 bytes left
            // in this read, 500 bytes are handed on and the block stays open.
            const qint64 take = std::min<qint64>(m_blockLength - m_blockTaken, n - i);
            m_handler.OnBlockData(data + i, take);
            m_blockTaken += static_cast<int>(take);
            i += take;
            // The block ends on the byte that completes it, before the next header is read.
            if (m_blockTaken == m_blockLength && !EndBlock())
                return false;
        } else if (m_length == 0 && n - i >= 3 && data[i] == 0) {
            // A whole block header at hand: taken as it lies, not byte by byte.
            const int length = BlockLength(data + i);
            i += 3;
            if (!StartBlock(length))
                return false;
        } else if (!TakeByte(data[i++])) {
            return false;
        }
    }
    return true;
}

bool MsnftpFrameReader::TakeByte(char byte) {
    m_buffer[m_length++] = byte;
    const unsigned char kind = static_cast<unsigned char>(m_buffer[0]);
    // A first byte of 1 is the cancel, reported as soon as it arrives.
    if (kind == 1)
        return m_handler.OnCancel();
    if (kind != 0) {
        if (byte == '\n') {
            // The length includes the LF; the NUL after it is not counted.
            const int length = m_length;
            m_buffer[length] = '\0';
            m_length = 0;
            return m_handler.OnCommandLine(m_buffer.get(), length);
        }
        // Room stays for the LF and the NUL behind the line.
        if (m_length >= kCapacity - 1)
            return m_handler.OnLineTooLong();
        return true;
    }
    if (m_length < 3)
        return true;
    // The buffer is emptied before the block starts, so the next byte after the block begins a new
    // piece.
    m_length = 0;
    return StartBlock(BlockLength(m_buffer.get()));
}

bool MsnftpFrameReader::StartBlock(int length) {
    if (!m_handler.OnBlockHeader(length))
        return false;
    m_blockLength = length;
    m_blockTaken = 0;
    // A zero-length block has no data bytes that could complete it in Feed, so it ends right here.
    return length > 0 || EndBlock();
}

bool MsnftpFrameReader::EndBlock() {
    const int length = m_blockLength;
    // The reader is out of the block before the handler hears of it, so the handler may Reset or
    // end the connection.
    m_blockLength = -1;
    return m_handler.OnBlockEnd(length);
}

}  // namespace quillon
