/*
 * Checks which files CClientCertificate takes as a client certificate and the reason it gives for
 * the others. The first test joins PEM parts from a set of test certificates into one file per
 * case, loads it and tries it on a TLS context. The second builds its own certificate with a key
 * of 512 bits, which is well formed but too weak for TLS. In both, a refused file must leave the
 * object unloaded.
 */
#include "CClientCertificate.h"
#include "TestCertificates.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

#include <memory>

namespace {

// The client key again, behind a passphrase.
QString EncryptedKey(const CTestCertificates& certificates)
{
    const QString path = certificates.Folder() + u"/encrypted.key"_s;
    BIO* in = BIO_new_file(QFile::encodeName(certificates.Client().keyFile).constData(), "r");
    EVP_PKEY* key = in ? PEM_read_bio_PrivateKey(in, nullptr, nullptr, nullptr) : nullptr;
    BIO* out = BIO_new_file(QFile::encodeName(path).constData(), "w");
    char passphrase[] = "secret";
    // With no key string and no callback, OpenSSL takes the last argument as the passphrase, ended
    // by its zero.
    if (key && out)
        PEM_write_bio_PrivateKey(out, key, EVP_aes_256_cbc(), nullptr, 0, nullptr, passphrase);
    // Freeing the output closes the file, so the key is written out before its path is used. These
    // free functions accept null, so a failed step above needs no branch of its own.
    BIO_free(out);
    EVP_PKEY_free(key);
    BIO_free(in);
    return path;
}

// What a client certificate file may hold, and the word for each file that
// cannot be used. Nothing of a refused file is kept.
TEST(ClientCertificate, LoadsOneFileOrSaysWhyNot)
{
    CTestCertificates certificates;
    ASSERT_TRUE(certificates.Create()) << certificates.Error().toStdString();
    const SCertificatePair client = certificates.Client();
    struct SCase {
        const char* name;
        QStringList parts;
        QString reason; // empty: loads
    };
    // The expected reason also decides the result: an empty one means that Load, IsLoaded and
    // ApplyTo must give true, another that all three give false. A file without parts lacks both
    // certificate and key, and the certificate is the one reported. An encrypted key counts as
    // none.
    const SCase cases[] = {
        {"CertificateThenKey", {client.certificateFile, client.keyFile}, {}},
        {"KeyThenCertificate", {client.keyFile, client.certificateFile}, {}},
        {"WithItsChain", {client.certificateFile, certificates.CaFile(), client.keyFile}, {}},
        {"NoKey", {client.certificateFile}, u"it holds no unencrypted private key"_s},
        {"EncryptedKey",
         {client.certificateFile, EncryptedKey(certificates)},
         u"it holds no unencrypted private key"_s},
        {"NoCertificate", {client.keyFile}, u"it holds no certificate"_s},
        {"Empty", {}, u"it holds no certificate"_s},
        {"KeyOfAnother",
         {client.certificateFile, certificates.Server().keyFile},
         u"its private key does not match the certificate"_s},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = certificates.Joined(QString::fromLatin1(c.name) + u".pem"_s, c.parts);
        CClientCertificate certificate;
        QString reason;
        EXPECT_EQ(certificate.Load(path, reason), c.reason.isEmpty());
        EXPECT_EQ(reason, c.reason);
        EXPECT_EQ(certificate.IsLoaded(), c.reason.isEmpty());
        // A fresh context for the case, so nothing applied earlier can affect the result.
        SSL_CTX* context = SSL_CTX_new(TLS_client_method());
        EXPECT_EQ(certificate.ApplyTo(context), c.reason.isEmpty());
        SSL_CTX_free(context);
    }

    CClientCertificate missing;
    QString reason;
    EXPECT_FALSE(missing.Load(certificates.Folder() + u"/missing.pem"_s, reason));
    EXPECT_EQ(reason, u"it cannot be read (No such file or directory)"_s);
}

// A certificate whose key TLS finds too weak to use at all: sound as a
// file, refused when it would be presented.
TEST(ClientCertificate, AKeyTooWeakForTlsIsRefused)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    EVP_PKEY* key = EVP_RSA_gen(512);
    X509* certificate = X509_new();
    ASSERT_TRUE(key && certificate);
    X509_set_version(certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
    // Valid from now for 86400 seconds, one day, so the dates give no cause for refusal.
    X509_gmtime_adj(X509_getm_notBefore(certificate), 0);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 86400);
    X509_set_pubkey(certificate, key);
    // The name still belongs to the certificate and is not freed here. Used again as the issuer,
    // it makes the certificate self-signed.
    X509_NAME* name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("weak"), -1, -1, 0);
    X509_set_issuer_name(certificate, name);
    // Signing comes last because the signature covers the fields set above. SHA-256 just fits this
    // key: 51 bytes of encoded digest and at least 11 of padding make 62 of 64.
    ASSERT_GT(X509_sign(certificate, key, EVP_sha256()), 0);
    const QString path = folder.filePath(u"weak.pem"_s);
    BIO* out = BIO_new_file(QFile::encodeName(path).constData(), "w");
    ASSERT_TRUE(out);
    PEM_write_bio_X509(out, certificate);
    // No cipher is given, so the key is stored unencrypted. It also matches the certificate, which
    // leaves its weakness as the ground for refusal.
    PEM_write_bio_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr);
    BIO_free(out);
    X509_free(certificate);
    EVP_PKEY_free(key);

    CClientCertificate weak;
    QString reason;
    // The refusal comes from Load already, before there is a connection to present the certificate
    // on.
    EXPECT_FALSE(weak.Load(path, reason));
    EXPECT_TRUE(reason.startsWith(u"TLS refuses it ("_s)) << reason.toStdString();
    EXPECT_FALSE(weak.IsLoaded());
}

} // namespace
