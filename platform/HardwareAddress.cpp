/*
 * Picks a 6-byte machine key. It uses the hardware address of the lowest-indexed non-loopback
 * adapter whose address decodes to six non-zero bytes. Failing that, it uses the first six bytes
 * of an MD5 hash over the machine id and the user id.
 */
#include "platform/HardwareAddress.h"

#include <unistd.h>
#include <QCryptographicHash>
#include <QFile>
#include <QNetworkInterface>

namespace quillon {

namespace {

QByteArray ParseMac(const QString& text) {
    // Colons are dropped before hex decoding. Anything that does not decode to exactly six bytes
    // yields an empty array, so that adapter is skipped.
    const QByteArray bytes = QByteArray::fromHex(text.toLatin1().replace(':', ""));
    return bytes.size() == 6 ? bytes : QByteArray();
}

QByteArray FallbackKey() {
    QByteArray seed;
    for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        QFile file(QString::fromLatin1(path));
        if (file.open(QIODevice::ReadOnly)) {
            seed = file.readAll().trimmed();
            break;
        }
    }
    // The user id is appended even when neither file could be read, so the key differs per user
    // either way.
    seed += ':' + QByteArray::number(static_cast<qulonglong>(getuid()));
    return QCryptographicHash::hash(seed, QCryptographicHash::Md5).left(6);
}

}  // namespace

QByteArray FirstAdapterAddress() {
    QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    // Sorting by interface index makes the choice independent of the order in which the system
    // lists adapters.
    std::sort(interfaces.begin(), interfaces.end(),
              [](const QNetworkInterface& a, const QNetworkInterface& b) {
                  return a.index() < b.index();
              });
    for (const QNetworkInterface& iface : interfaces) {
        if (iface.flags() & QNetworkInterface::IsLoopBack)
            continue;
        const QByteArray mac = ParseMac(iface.hardwareAddress());
        if (!mac.isEmpty() && mac != QByteArray(6, '\0'))
            return mac;
    }
    return FallbackKey();
}

}  // namespace quillon
