// The Passport client sends the password only to a server whose certificate
// is in date, names the host asked for and leads to a trusted issuer: the
// system's, or the configured CA file. Every certificate here is made by the
// test and served by the real local HTTPS server.

#include "net/Passport.h"
#include "tests/net/HttpsServerThread.h"
#include "tools/devserver/http/HttpsServer.h"
#include "tools/devserver/http/OpenSslHandles.h"
#include "tools/devserver/http/SelfSignedCert.h"

#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <QFile>
#include <QMutex>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <functional>
#include <map>
#include <memory>
#include <vector>

using quillon::GetPassportTicket;
using quillon::PassportConfig;
using quillon::PassportResult;
using quillon::devserver::CertificateAndKey;
using quillon::devserver::HttpReply;
using quillon::devserver::HttpsServer;
using Outcome = quillon::PassportResult::Outcome;
namespace devserver = quillon::devserver;

namespace {

using devserver::Bignum;
using devserver::Bio;
using devserver::Cert;
using devserver::Extension;
using devserver::Key;

struct Pem {
    QByteArray certificate;
    QByteArray key;
    // The key is read as EC because Issue makes only P-256 keys. An empty Pem gives a null pair,
    // which is what SetUp checks for.
    CertificateAndKey pair() const {
        return {QSslCertificate(certificate, QSsl::Pem), QSslKey(key, QSsl::Ec, QSsl::Pem)};
    }
};

struct CertificateOrder {
    QByteArray commonName;
    QByteArray altNames;  // "DNS:a,IP:1.2.3.4"; empty for none (a CA)
    // Days from now; negatives lie in the past, so -30 and -1 make a certificate that expired
    // yesterday.
    long notBeforeDays;   // relative to now
    long notAfterDays;
    bool isCa;
    const Pem* issuer;  // nullptr: self-signed
};

// Copies the bytes out of the memory BIO, since the pointer from BIO_get_mem_data points into the
// BIO itself.
QByteArray BioText(BIO* bio) {
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    return size > 0 ? QByteArray(data, size) : QByteArray();
}

bool AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // Given issuer and subject, the key identifier extensions find the right keys; for a
    // self-signed certificate both are the same X509.
    X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
    Extension extension(X509V3_EXT_conf_nid(nullptr, &context, nid, value));
    // X509_add_ext keeps its own copy, so the wrapper may free the built extension; false means
    // the value text could not be built or attached.
    return extension && X509_add_ext(cert, extension.get(), -1) == 1;
}

// A certificate as the order says, signed by the issuer's key (or its own).
// Returns an empty Pem when OpenSSL fails.
Pem Issue(const CertificateOrder& order) {
    // Each certificate gets a fresh P-256 key, even when another key signs it.
    Key key(EVP_EC_gen("P-256"));
    Cert cert(X509_new());
    if (!key || !cert)
        return {};
    Cert issuerCert;
    Key issuerKey;
    // The issuer's PEM text is parsed back so its subject becomes the new issuer name and its key
    // signs the certificate.
    if (order.issuer) {
        Bio certBio(BIO_new_mem_buf(order.issuer->certificate.constData(),
                                    int(order.issuer->certificate.size())));
        Bio keyBio(BIO_new_mem_buf(order.issuer->key.constData(), int(order.issuer->key.size())));
        issuerCert.reset(PEM_read_bio_X509(certBio.get(), nullptr, nullptr, nullptr));
        issuerKey.reset(PEM_read_bio_PrivateKey(keyBio.get(), nullptr, nullptr, nullptr));
        if (!issuerCert || !issuerKey)
            return {};
    }
    X509* x = cert.get();
    // Without an issuer, the certificate names and signs itself.
    X509* signer = issuerCert ? issuerCert.get() : x;
    EVP_PKEY* signingKey = issuerKey ? issuerKey.get() : key.get();

    unsigned char serial[16];
    if (RAND_bytes(serial, sizeof serial) != 1)
        return {};
    // DER serials are signed, so clearing the top bit keeps the 128-bit random serial positive.
    serial[0] &= 0x7F;
    Bignum number(BN_bin2bn(serial, sizeof serial, nullptr));
    X509_NAME* subject = X509_get_subject_name(x);
    // Version value 2 means X.509 v3, which the extensions below require. Both validity dates are
    // the current time moved by the order's day offsets.
    if (!number || !BN_to_ASN1_INTEGER(number.get(), X509_get_serialNumber(x)) ||
        X509_set_version(x, 2) != 1 ||
        !X509_time_adj_ex(X509_getm_notBefore(x), order.notBeforeDays, 0, nullptr) ||
        !X509_time_adj_ex(X509_getm_notAfter(x), order.notAfterDays, 0, nullptr) ||
        X509_NAME_add_entry_by_txt(
            subject, "CN", MBSTRING_UTF8,
            reinterpret_cast<const unsigned char*>(order.commonName.constData()), -1, -1, 0) != 1 ||
        X509_set_issuer_name(x, X509_get_subject_name(signer)) != 1 ||
        X509_set_pubkey(x, key.get()) != 1)
        return {};
    // A CA may sign certificates and CRLs; a leaf gets CA:FALSE, digital signature and serverAuth
    // for use as a TLS server certificate.
    const bool extended =
        order.isCa ? AddExtension(x, signer, NID_basic_constraints, "critical,CA:TRUE") &&
                         AddExtension(x, signer, NID_key_usage, "critical,keyCertSign,cRLSign")
                   : AddExtension(x, signer, NID_basic_constraints, "critical,CA:FALSE") &&
                         AddExtension(x, signer, NID_key_usage, "critical,digitalSignature") &&
                         AddExtension(x, signer, NID_ext_key_usage, "serverAuth");
    // The subject key identifier must come first: for a self-signed certificate, keyid:always
    // reads it from this same certificate.
    if (!extended || !AddExtension(x, signer, NID_subject_key_identifier, "hash") ||
        !AddExtension(x, signer, NID_authority_key_identifier, "keyid:always"))
        return {};
    // CAs are ordered with empty altNames, so they carry no subject alternative name.
    if (!order.altNames.isEmpty() &&
        !AddExtension(x, signer, NID_subject_alt_name, order.altNames.constData()))
        return {};
    // Signing comes after every field and extension; any later change would not be covered by the
    // signature.
    if (X509_sign(x, signingKey, EVP_sha256()) <= 0)
        return {};

    Bio certOut(BIO_new(BIO_s_mem()));
    Bio keyOut(BIO_new(BIO_s_mem()));
    // The key is written unencrypted, so QSslKey can read it back without a passphrase.
    if (!certOut || !keyOut || PEM_write_bio_X509(certOut.get(), x) != 1 ||
        PEM_write_bio_PrivateKey(keyOut.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) !=
            1)
        return {};
    return {BioText(certOut.get()), BioText(keyOut.get())};
}

// The Authorization header of every request a server was sent, per port.
class Log {
  public:
    // Server handlers write here while the test reads through at(); the mutex guards m_seen
    // between them.
    void add(quint16 port, const QByteArray& authorization) {
        QMutexLocker lock(&m_mutex);
        m_seen.push_back({port, authorization});
    }
    // Copies in arrival order; an empty result means no request reached that port's handler.
    std::vector<QByteArray> at(quint16 port) const {
        QMutexLocker lock(&m_mutex);
        std::vector<QByteArray> result;
        for (const auto& [seenPort, authorization] : m_seen) {
            if (seenPort == port)
                result.push_back(authorization);
        }
        return result;
    }

  private:
    mutable QMutex m_mutex;
    std::vector<std::pair<quint16, QByteArray>> m_seen;
};

// Keys into s_made; FileOf also uses the enum's number as the file name.
enum class Made {
    Ca,
    Good,
    Expired,
    NotYetValid,
    OtherHost,
    OtherHostNamedInCn,  // the alternative names decide, not the common name
    SelfSigned,
    SelfSignedExpired,
    SelfSignedOtherHost,
};

class PassportCertificate : public ::testing::Test {
  protected:
    // All nine certificates are made once for the suite and shared by every test.
    static void SetUpTestSuite() {
        // Both spellings are set so that requests to the local servers bypass any proxy configured
        // in the environment.
        qputenv("no_proxy", "127.0.0.1,localhost");
        qputenv("NO_PROXY", "127.0.0.1,localhost");
        const QByteArray here = "DNS:localhost,IP:127.0.0.1";
        // Raw heap objects, freed in TearDownTestSuite.
        s_made = new std::map<Made, Pem>;
        auto& made = *s_made;
        made[Made::Ca] = Issue({"quillon test CA", {}, -1, 3650, true, nullptr});
        // std::map keeps element addresses stable across insertions, so this pointer stays valid
        // while the later certificates are issued.
        const Pem* ca = &made[Made::Ca];
        made[Made::Good] = Issue({"127.0.0.1", here, -1, 365, false, ca});
        made[Made::Expired] = Issue({"127.0.0.1", here, -30, -1, false, ca});
        // Valid only from two days ahead, so it is not yet in date.
        made[Made::NotYetValid] = Issue({"127.0.0.1", here, 2, 365, false, ca});
        made[Made::OtherHost] = Issue({"other.example", "DNS:other.example", -1, 365, false, ca});
        // The common name is the host asked for but the alternative names are not, so a check that
        // goes by the alternative names must reject it.
        made[Made::OtherHostNamedInCn] =
            Issue({"127.0.0.1", "DNS:other.example", -1, 365, false, ca});
        made[Made::SelfSigned] = Issue({"127.0.0.1", here, -1, 365, false, nullptr});
        made[Made::SelfSignedExpired] = Issue({"127.0.0.1", here, -30, -1, false, nullptr});
        made[Made::SelfSignedOtherHost] =
            Issue({"other.example", "DNS:other.example", -1, 365, false, nullptr});
        s_dir = new QTemporaryDir;
    }
    static void TearDownTestSuite() {
        delete s_made;
        delete s_dir;
    }

    // Fails each test early if any certificate could not be made.
    void SetUp() override {
        ASSERT_TRUE(s_dir->isValid());
        for (const auto& [which, pem] : *s_made)
            ASSERT_FALSE(pem.pair().isNull()) << "certificate " << int(which) << " not made";
    }

    // A file holding just that certificate, as a user would configure it.
    static QString FileOf(Made which) {
        // Each certificate's file is written once and reused by later tests, since an existing
        // file is left as it is.
        const QString path = s_dir->filePath(QStringLiteral("%1.pem").arg(int(which)));
        QFile file(path);
        if (!file.exists() && file.open(QIODevice::WriteOnly))
            file.write(s_made->at(which).certificate);
        return path;
    }

    quint16 serve(Made which, std::function<HttpReply(const devserver::HttpRequest&)> answer) {
        // The port is known only after add returns, yet the handler needs it for the log; sharing
        // it lets the handler read the value assigned here.
        auto port = std::make_shared<quint16>(0);
        *port = m_servers.add(s_made->at(which).pair(),
                              [this, port, answer](const devserver::HttpRequest& request) {
                                  // Every request is logged before it is answered, so tests can
                                  // tell whether the password was sent at all.
                                  m_log.add(*port, request.header("Authorization"));
                                  return answer(request);
                              });
        return *port;
    }

    // A login server that hands out a ticket to whoever asks.
    quint16 login(Made which) {
        // Any request gets a success header whose ticket, t=OK&p=1, Run should hand back.
        return serve(which, [](const devserver::HttpRequest&) {
            HttpReply reply;
            reply.headers = {
                {"Authentication-Info", "Passport1.4 da-status=success,from-PP='t=OK&p=1'"}};
            return reply;
        });
    }

    // A nexus that names `loginPort` as the login server.
    PassportConfig nexus(Made which, quint16 loginPort, const QString& caFile) {
        const quint16 port = serve(which, [loginPort](const devserver::HttpRequest&) {
            HttpReply reply;
            reply.headers = {{"PassportURLs", "DARealm=Passport.Net,DALogin=127.0.0.1:" +
                                                  QByteArray::number(loginPort) + "/login2.srf"}};
            return reply;
        });
        PassportConfig config;
        config.nexusUrl = QStringLiteral("https://127.0.0.1:%1/rdr/pprdr.asp").arg(port);
        config.caFile = caFile;
        return config;
    }

    // Fixed credentials; the login server's log is later searched for pwd=secret.
    static PassportResult Run(const PassportConfig& config) {
        return GetPassportTicket(config, QStringLiteral("user@example.com"),
                                 QStringLiteral("secret"), QStringLiteral("lc=1033,id=507"));
    }

    static inline std::map<Made, Pem>* s_made = nullptr;
    static inline QTemporaryDir* s_dir = nullptr;
    // Declared before m_servers so it is destroyed after them and outlives the handlers that write
    // to it.
    Log m_log;
    quillon::test::HttpsServerThread m_servers;
};

// The nexus is trusted; only the login server's certificate changes.
TEST_F(PassportCertificate, PasswordGoesOnlyToALoginServerWithAValidCertificateForItsHost) {
    const struct {
        const char* what;
        Made login;
        Outcome outcome;
    } cases[] = {
        {"signed by the configured CA", Made::Good, Outcome::Ticket},
        {"expired", Made::Expired, Outcome::Unreachable},
        {"not yet valid", Made::NotYetValid, Outcome::Unreachable},
        {"for other.example", Made::OtherHost, Outcome::Unreachable},
        {"for other.example, 127.0.0.1 only in the common name", Made::OtherHostNamedInCn,
         Outcome::Unreachable},
        {"self-signed, not configured", Made::SelfSigned, Outcome::Unreachable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new login server for each case; its own port keeps that case's entries in the log
        // apart from other cases'.
        const quint16 loginPort = login(c.login);
        const PassportResult result = Run(nexus(Made::Good, loginPort, FileOf(Made::Ca)));
        EXPECT_EQ(result.outcome, c.outcome) << result.detail.toStdString();
        // Only requests that reached this case's login server are examined.
        const std::vector<QByteArray> asked = m_log.at(loginPort);
        if (c.outcome == Outcome::Ticket) {
            EXPECT_EQ(result.ticket, "t=OK&p=1");
            ASSERT_EQ(asked.size(), 1u);
            // The password travels in the Authorization header as pwd=secret.
            EXPECT_TRUE(asked[0].contains("pwd=secret")) << asked[0].constData();
        } else {
            EXPECT_TRUE(result.ticket.isEmpty());
            for (const QByteArray& authorization : asked)
                EXPECT_TRUE(authorization.isEmpty()) << "the password reached the login server";
            // An empty log, not merely empty headers, shows that no request got through the
            // handshake.
            EXPECT_TRUE(asked.empty()) << "the TLS handshake should have failed";
        }
    }
}

// The whole service (nexus and login server) behind one certificate, with a
// chosen CA file: being the configured file vouches for a self-signed
// certificate, but not for one out of date or for another host.
TEST_F(PassportCertificate, SelfSignedCertificateIsTrustedOnlyAsTheConfiguredCaFile) {
    // The nexus serves the same certificate as the login server here, so a rejected certificate
    // stops the run at the nexus.
    const struct {
        const char* what;
        Made served;
        QString caFile;
        Outcome outcome;
    } cases[] = {
        {"self-signed, itself the CA file", Made::SelfSigned, FileOf(Made::SelfSigned),
         Outcome::Ticket},
        {"self-signed, another CA configured", Made::SelfSigned, FileOf(Made::Ca),
         Outcome::Unreachable},
        {"self-signed, no CA file", Made::SelfSigned, QString(), Outcome::Unreachable},
        {"self-signed, expired, itself the CA file", Made::SelfSignedExpired,
         FileOf(Made::SelfSignedExpired), Outcome::Unreachable},
        {"self-signed for other.example, itself the CA file", Made::SelfSignedOtherHost,
         FileOf(Made::SelfSignedOtherHost), Outcome::Unreachable},
        {"CA-signed, only a self-signed certificate configured", Made::Good,
         FileOf(Made::SelfSigned), Outcome::Unreachable},
        {"CA-signed, no CA file", Made::Good, QString(), Outcome::Unreachable},
        {"CA-signed, the CA configured", Made::Good, FileOf(Made::Ca), Outcome::Ticket},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const quint16 loginPort = login(c.served);
        const PassportConfig config = nexus(c.served, loginPort, c.caFile);
        // The port is read back from the URL because nexus returns only the config.
        const quint16 nexusPort = QUrl(config.nexusUrl).port();
        const PassportResult result = Run(config);
        EXPECT_EQ(result.outcome, c.outcome) << result.detail.toStdString();
        if (c.outcome == Outcome::Ticket) {
            EXPECT_EQ(result.ticket, "t=OK&p=1");
            // One request each: the nexus for the login address, then the login server for the
            // ticket.
            EXPECT_EQ(m_log.at(nexusPort).size(), 1u);
            EXPECT_EQ(m_log.at(loginPort).size(), 1u);
        } else {
            EXPECT_TRUE(result.ticket.isEmpty());
            // A failed case must stop at the nexus, so neither server logs a request.
            EXPECT_TRUE(m_log.at(nexusPort).empty()) << "the nexus should not have been asked";
            EXPECT_TRUE(m_log.at(loginPort).empty()) << "the password reached the login server";
        }
    }
}

}  // namespace
