#include "tools/devserver/http/SelfSignedCert.h"

#include "tools/devserver/http/OpenSslHandles.h"

#include <fcntl.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <cerrno>
#include <memory>

namespace quillon::devserver {

namespace {

// The pointer refers into the BIO's own buffer, so the bytes are copied before the BIO is freed;
// an empty BIO gives an empty array.
QByteArray BioText(BIO* bio) {
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    return size > 0 ? QByteArray(data, size) : QByteArray();
}

// Subject and issuer in the context are both this certificate, so "hash" and "keyid:always" are
// computed from its own public key, which must already be set. The handle frees the built
// extension on return whether or not adding it succeeded.
bool AddExtension(X509* cert, int nid, const QByteArray& value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, cert, cert, nullptr, nullptr, 0);
    Extension extension(X509V3_EXT_conf_nid(nullptr, &context, nid, value.constData()));
    return extension && X509_add_ext(cert, extension.get(), -1) == 1;
}

QByteArray SubjectAltNames(const QStringList& hostNames) {
    QByteArrayList entries;
    for (const QString& name : hostNames) {
        const QString trimmed = name.trimmed();
        if (trimmed.isEmpty() || trimmed.contains(u','))
            continue;  // a comma would start another entry of the list
        // A null QHostAddress means the text parsed as neither IPv4 nor IPv6, so it is treated as
        // a DNS name.
        if (QHostAddress(trimmed).isNull())
            entries += "DNS:" + trimmed.toUtf8();
        else
            entries += "IP:" + trimmed.toUtf8();
    }
    return entries.join(',');
}

// Builds a 128-bit random serial number from 16 bytes read big-endian; fails when the random
// generator reports an error.
bool SetRandomSerial(X509* cert) {
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1)
        return false;
    // Clearing the top bit keeps the value below 2^127, e.g. a first byte of 0xFF becomes 0x7F.
    bytes[0] &= 0x7F;  // serial numbers are positive
    Bignum number(BN_bin2bn(bytes, sizeof bytes, nullptr));
    return number && BN_to_ASN1_INTEGER(number.get(), X509_get_serialNumber(cert)) != nullptr;
}

// Writes `data` to `path` through a new file that only the owner may read,
// then renames it into place, so the content is never visible to others.
bool WritePrivateFile(const QString& path, const QByteArray& data) {
    // encodeName gives the local 8-bit form of the path that the POSIX calls below expect.
    const QByteArray target = QFile::encodeName(path);
    const QByteArray temporary = target + ".tmp";
    ::unlink(temporary.constData());
    // O_EXCL means the file is always newly created here, so its mode is the 0600 given now (umask
    // can only clear bits).
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    qsizetype written = 0;
    // Loops over partial writes and retries after EINTR; any other error or a zero-byte write
    // stops the loop with written short of the size.
    while (written < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + written, size_t(data.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += n;
    }
    // fsync before the rename, so the name is never pointed at content that has not reached the
    // disk.
    const bool ok = written == data.size() && ::fsync(fd) == 0;
    // close runs first in the chain, so the descriptor is closed even when writing failed; on any
    // failure the temporary file is removed and the target is left as it was.
    if (::close(fd) != 0 || !ok || ::rename(temporary.constData(), target.constData()) != 0) {
        ::unlink(temporary.constData());
        return false;
    }
    return true;
}

// Truncates an existing file and uses QFile's default permissions; a short write counts as
// failure.
bool WritePublicFile(const QString& path, const QByteArray& data) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

// The pair is usable only when the key belongs to the certificate.
CertificateAndKey ParsePair(const QByteArray& certPem, const QByteArray& keyPem) {
    // Read-only memory BIOs over the byte arrays, which outlive them within this function.
    Bio certBio(BIO_new_mem_buf(certPem.constData(), int(certPem.size())));
    Bio keyBio(BIO_new_mem_buf(keyPem.constData(), int(keyPem.size())));
    if (!certBio || !keyBio)
        return CertificateAndKey();
    Cert cert(PEM_read_bio_X509(certBio.get(), nullptr, nullptr, nullptr));
    Key key(PEM_read_bio_PrivateKey(keyBio.get(), nullptr, nullptr, nullptr));
    // Missing or corrupt PEM, or a key that does not belong to the certificate, all give the null
    // pair.
    if (!cert || !key || X509_check_private_key(cert.get(), key.get()) != 1)
        return CertificateAndKey();
    // Only EC is told apart; any other key type is labelled RSA for QSslKey.
    const QSsl::KeyAlgorithm algorithm =
        EVP_PKEY_get_base_id(key.get()) == EVP_PKEY_EC ? QSsl::Ec : QSsl::Rsa;
    return {QSslCertificate(certPem, QSsl::Pem), QSslKey(keyPem, algorithm, QSsl::Pem)};
}

// Reads at most 1 MiB; a missing or unreadable file gives an empty array, which ParsePair rejects.
QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.read(1024 * 1024) : QByteArray();
}

}  // namespace

CertificateAndKey CreateSelfSignedCertificate(const QStringList& hostNames) {
    // Nothing usable to name the certificate for, so no key is generated.
    const QByteArray altNames = SubjectAltNames(hostNames);
    if (altNames.isEmpty())
        return CertificateAndKey();

    // EVP_EC_gen is the OpenSSL 3 call that generates a key on the named curve.
    Key key(EVP_EC_gen("P-256"));
    Cert cert(X509_new());
    if (!key || !cert)
        return CertificateAndKey();
    X509* x = cert.get();
    // A non-empty altNames implies a non-empty list, so first() has an element; the common name is
    // cut to 64 bytes.
    const QByteArray commonName = hostNames.first().trimmed().toUtf8().left(64);
    X509_NAME* name = X509_get_subject_name(x);
    // Version 2 means X.509 v3 (the field is zero-based). Validity runs from one day back to 3653
    // days ahead, about ten years, and issuer equals subject, which makes it self-signed.
    if (X509_set_version(x, 2) != 1 || !SetRandomSerial(x) ||
        !X509_time_adj_ex(X509_getm_notBefore(x), -1, 0, nullptr) ||
        !X509_time_adj_ex(X509_getm_notAfter(x), 3653, 0, nullptr) ||
        X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("quillon devserver"), -1,
                                   -1, 0) != 1 ||
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                                   reinterpret_cast<const unsigned char*>(commonName.constData()),
                                   -1, -1, 0) != 1 ||
        X509_set_issuer_name(x, name) != 1 || X509_set_pubkey(x, key.get()) != 1)
        return CertificateAndKey();
    // CA:TRUE lets the certificate be handed to a client as its own CA file.
    if (!AddExtension(x, NID_basic_constraints, "critical,CA:TRUE") ||
        !AddExtension(x, NID_key_usage, "critical,digitalSignature,keyCertSign") ||
        !AddExtension(x, NID_ext_key_usage, "serverAuth") ||
        !AddExtension(x, NID_subject_key_identifier, "hash") ||
        !AddExtension(x, NID_authority_key_identifier, "keyid:always") ||
        !AddExtension(x, NID_subject_alt_name, altNames))
        return CertificateAndKey();
    // X509_sign returns the signature length, with 0 or less on error.
    if (X509_sign(x, key.get(), EVP_sha256()) <= 0)
        return CertificateAndKey();

    Bio certBio(BIO_new(BIO_s_mem()));
    Bio keyBio(BIO_new(BIO_s_mem()));
    // The key is written without a cipher, so the PEM on disk is unencrypted.
    if (!certBio || !keyBio || PEM_write_bio_X509(certBio.get(), x) != 1 ||
        PEM_write_bio_PrivateKey(keyBio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) !=
            1)
        return CertificateAndKey();
    // The algorithm is fixed to Ec because the key was generated on P-256 above.
    return {QSslCertificate(BioText(certBio.get()), QSsl::Pem),
            QSslKey(BioText(keyBio.get()), QSsl::Ec, QSsl::Pem)};
}

CertificateAndKey LoadOrCreateCertificate(const QString& certPath, const QString& keyPath) {
    // Both files must exist; if only one does, a new pair is created and overwrites it.
    if (QFileInfo::exists(certPath) && QFileInfo::exists(keyPath)) {
        CertificateAndKey existing = ParsePair(ReadFile(certPath), ReadFile(keyPath));
        if (!existing.isNull())
            return existing;
        // Unreadable or mismatched files are replaced by a fresh pair below.
    }
    CertificateAndKey created =
        CreateSelfSignedCertificate({QStringLiteral("localhost"), QStringLiteral("127.0.0.1")});
    if (created.isNull())
        return CertificateAndKey();
    // Certificate and key may sit in different folders, so both are created; a failure here shows
    // up as a failed write below.
    QDir().mkpath(QFileInfo(certPath).absolutePath());
    QDir().mkpath(QFileInfo(keyPath).absolutePath());
    // The key is written first, through the owner-only path.
    if (!WritePrivateFile(keyPath, created.key.toPem()) ||
        !WritePublicFile(certPath, created.certificate.toPem()))
        return CertificateAndKey();
    return created;
}

}  // namespace quillon::devserver
