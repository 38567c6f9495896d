#pragma once

#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QStringList>

namespace quillon::devserver {

struct CertificateAndKey {
    QSslCertificate certificate;
    QSslKey key;
    bool isNull() const { return certificate.isNull() || key.isNull(); }
};

// A new self-signed certificate (and its private key) valid for the given DNS
// names and IP addresses, e.g. {"localhost", "127.0.0.1"}.
CertificateAndKey CreateSelfSignedCertificate(const QStringList& hostNames);

// Reads the PEM pair from `certPath` / `keyPath`; when either is missing,
// creates a new pair for localhost and 127.0.0.1 and writes both files
// (the key readable by the owner only).
CertificateAndKey LoadOrCreateCertificate(const QString& certPath, const QString& keyPath);

}  // namespace quillon::devserver
