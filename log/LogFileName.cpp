#include "log/LogFileName.h"

#include <ctime>

namespace quillon {

namespace {

bool IsControl(QChar c) {
    return c.unicode() < 0x20 || c.unicode() == 0x7F || c.category() == QChar::Other_Control;
}

// By hand, not with a regular expression: a pattern never matches in text that
// is not valid UTF-16 (a lone surrogate), which would leave ".." unsplit.
QStringList SplitFolders(const QString& name) {
    QStringList parts;
    QString part;
    for (const QChar c : name) {
        if (c != QLatin1Char('/') && c != QLatin1Char('\\')) {
            part += c;
        } else if (!part.isEmpty()) {
            parts << part;
            part.clear();
        }
    }
    if (!part.isEmpty())
        parts << part;
    return parts;
}

// One strftime field ("%Y", "%Ey" ...) of the local time.
QString Strftime(const QByteArray& field, const std::tm& local) {
    char buffer[128];
    const std::size_t n = std::strftime(buffer, sizeof buffer, field.constData(), &local);
    return QString::fromLocal8Bit(buffer, static_cast<qsizetype>(n));
}

}  // namespace

QString SafeAccountName(const QString& account) {
    // Nothing at all would join the text around it ("{FID}.txt" a hidden ".txt").
    if (account.isEmpty())
        return QStringLiteral("_");
    QString safe = account;
    for (QChar& c : safe)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || IsControl(c))
            c = QLatin1Char('_');
    safe.replace(QLatin1String(".."), QLatin1String("__"));
    if (safe.startsWith(QLatin1Char('.')))
        safe[0] = QLatin1Char('_');
    return safe;
}

bool TemplateClimbsOut(const QString& nameTemplate) {
    return SplitFolders(nameTemplate).contains(QLatin1String(".."));
}

std::optional<QStringList> ExpandLogName(const QString& nameTemplate, const QString& ownAccount,
                                         const QString& partnerAccount, const QDateTime& now) {
    const time_t seconds = static_cast<time_t>(now.toSecsSinceEpoch());
    std::tm local{};
    localtime_r(&seconds, &local);

    const QString uid = QStringLiteral("{UID}");
    const QString fid = QStringLiteral("{FID}");
    QString name;
    for (qsizetype i = 0; i < nameTemplate.size();) {
        // The accounts go in after the time fields are known, so a "%" in an
        // account is never taken for a field.
        if (nameTemplate.mid(i, uid.size()) == uid) {
            name += SafeAccountName(ownAccount);
            i += uid.size();
            continue;
        }
        if (nameTemplate.mid(i, fid.size()) == fid) {
            name += SafeAccountName(partnerAccount);
            i += fid.size();
            continue;
        }
        const QChar c = nameTemplate.at(i);
        if (c == QLatin1Char('%') && i + 1 < nameTemplate.size()) {
            qsizetype length = 2;
            QChar next = nameTemplate.at(i + 1);
            if ((next == QLatin1Char('E') || next == QLatin1Char('O')) &&
                i + 2 < nameTemplate.size()) {
                length = 3;
                next = nameTemplate.at(i + 2);
            }
            // Only ASCII names a field; before any other character "%" stays
            // itself, so a character beyond ASCII is never cut in half.
            if (next.unicode() < 0x80) {
                name += Strftime(nameTemplate.mid(i, length).toLatin1(), local);
                i += length;
                continue;
            }
        }
        name += c;
        ++i;
    }
    for (QChar& c : name)
        if (IsControl(c))
            c = QLatin1Char('_');

    const QStringList parts = SplitFolders(name);
    // A last component "." names the folder it is in, not a file.
    if (parts.isEmpty() || parts.contains(QLatin1String("..")) || parts.last() == u'.')
        return std::nullopt;
    return parts;
}

}  // namespace quillon
