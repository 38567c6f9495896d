#include "contacts/CustomNameFile.h"

#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include "platform/AtomicFile.h"
#include "platform/DebugTrace.h"
#include "platform/TextCodec.h"

namespace quillon {

namespace {

const char kBom[] = "\xFF\xFE";

CustomNameWriteFailureHandler& FailureHandler() {
    static CustomNameWriteFailureHandler handler;
    return handler;
}
bool lastWriteFailed = false;

bool IsKeyDelimiter(QChar c) {
    return c == QLatin1Char('"') || c == QLatin1Char('=');
}

void ParseLine(QStringView line, CustomNameMap& names) {
    qsizetype i = 0;
    const qsizetype n = line.size();
    const bool quoted = n > 0 && line[0] == QLatin1Char('"');
    while (i < n && IsKeyDelimiter(line[i]))
        ++i;
    const qsizetype keyStart = i;
    while (i < n && !IsKeyDelimiter(line[i]))
        ++i;
    const QStringView key = line.mid(keyStart, i - keyStart);
    // Exactly one separator, so a name may itself start with "=" or a quote.
    if (quoted && i < n && line[i] == QLatin1Char('"'))
        ++i;
    if (i < n && line[i] == QLatin1Char('='))
        ++i;
    if (quoted && i < n && line[i] == QLatin1Char('"'))
        ++i;
    const qsizetype valueStart = i;
    // Only a quoted line ends its name at a quote; a plain one runs to the end.
    if (quoted) {
        while (i < n && line[i] != QLatin1Char('"'))
            ++i;
    } else {
        i = n;
    }
    const QStringView value = line.mid(valueStart, i - valueStart);
    if (key.isEmpty() || value.isEmpty())
        return;
    names[key.toString()] = value.toString();
}

// An account the line format cannot hold: it would be read back as another
// account (the part before an "=" or a quote), whose name it would replace.
bool IsWritableAccount(const QString& account) {
    for (const QChar c : account)
        if (IsKeyDelimiter(c) || c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            return false;
    return !account.isEmpty();
}

// The UTF-16 decoder passes half a surrogate pair through; the file is
// anyone's to write, and such a name is no text to show or send.
QString WithoutLoneSurrogates(QString text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        else if (text[i].isSurrogate())
            text[i] = QChar::ReplacementCharacter;
    }
    return text;
}

QString Decode(const QByteArray& bytes) {
    if (bytes.startsWith(kBom)) {
        // The file's own mark is skipped above; a U+FEFF after it starts an
        // account and is kept.
        QStringDecoder decoder(QStringConverter::Utf16LE,
                               QStringConverter::Flag::ConvertInitialBom);
        return WithoutLoneSurrogates(decoder.decode(QByteArrayView(bytes).sliced(2)));
    }
    return FromAnsi(bytes);
}

// A line break inside a name would cut it in two on the next reading.
QString OneLine(QString text) {
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

}  // namespace

void ParseCustomNames(const QByteArray& bytes, CustomNameMap& names) {
    const QString text = Decode(bytes);
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != QLatin1Char('\r') && text[i] != QLatin1Char('\n'))
            continue;
        if (i > start)
            ParseLine(QStringView(text).mid(start, i - start), names);
        start = i + 1;
    }
}

QByteArray SerializeCustomNames(const CustomNameMap& names) {
    QString text;
    for (const auto& [account, name] : names) {
        if (name.isEmpty())
            continue;
        if (!IsWritableAccount(account)) {
            DebugTraceA("CustomNames: an account the file cannot hold, its name not kept\n");
            continue;
        }
        text += account + QLatin1Char('=') + OneLine(name) + QStringLiteral("\r\n");
    }
    QStringEncoder encoder(QStringConverter::Utf16LE);
    return QByteArray(kBom, 2) + QByteArray(encoder.encode(text));
}

QString CustomNameFilePath(const QString& dir, const QString& account) {
    if (account.isEmpty() || account.contains(QLatin1Char('/')) ||
        account.contains(QLatin1Char('\\')) || account.contains(QLatin1String("..")))
        return {};
    for (const QChar c : account)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return {};
    QString path = dir;
    if (!path.isEmpty() && !path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path + account + QStringLiteral(".txt");
}

bool ReadCustomNameFile(const QString& path, CustomNameMap& names) {
    if (path.isEmpty())
        return false;
    RemoveInterruptedWrites(path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    ParseCustomNames(file.readAll(), names);
    return true;
}

bool WriteCustomNameFile(const QString& path, const CustomNameMap& names) {
    const AtomicWriteResult written = WriteFileAtomically(path, SerializeCustomNames(names));
    if (!written) {
        DebugTrace(QStringLiteral("File Open error : %1\n").arg(path));
        DebugTrace(QStringLiteral("CustomNames: %1\n").arg(written.error));
    }
    const bool firstFailure = !written.ok && !lastWriteFailed;
    lastWriteFailed = !written.ok;
    if (firstFailure && FailureHandler())
        FailureHandler()(path, written.error);
    return written.ok;
}

void SetCustomNameWriteFailureHandler(CustomNameWriteFailureHandler handler) {
    FailureHandler() = std::move(handler);
}

}  // namespace quillon
