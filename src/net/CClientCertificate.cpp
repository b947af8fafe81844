/*
 * Loads one PEM file into a certificate, its chain and its key, and installs them in a TLS
 * context. Load reads into local owners first and moves them to the members once certificate and
 * key are known to match, then tries them on a throwaway context; after a failure the object is
 * empty. ApplyTo only reads the members, so one loaded object can serve a new context for every
 * connection attempt.
 */
#include "CClientCertificate.h"

#include <QFile>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// A file that is no certificate at all is refused long before this.
constexpr qint64 kMaxFileBytes = 1024 * 1024;

// A key behind a passphrase is not read: nobody is there to type it, and
// OpenSSL would otherwise ask on the terminal.
int NoPassphrase(char*, int, int, void*)
{
    return 0;
}

struct SBioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
using CBio = std::unique_ptr<BIO, SBioFree>;

// The BIO reads bytes in place without copying them, so the array must outlive it; each call
// starts again at the first byte.
CBio MemoryBio(const QByteArray& bytes)
{
    return CBio(BIO_new_mem_buf(bytes.constData(), static_cast<int>(bytes.size())));
}

} // namespace

void CClientCertificate::SFree::operator()(X509* certificate) const
{
    X509_free(certificate);
}

void CClientCertificate::SFree::operator()(STACK_OF(X509) * chain) const
{
    // Frees the certificates in the stack as well, since the chain owns each one pushed to it.
    sk_X509_pop_free(chain, X509_free);
}

void CClientCertificate::SFree::operator()(EVP_PKEY* key) const
{
    EVP_PKEY_free(key);
}

void CClientCertificate::Clear()
{
    m_certificate.reset();
    m_chain.reset();
    m_key.reset();
}

bool CClientCertificate::Load(const QString& path, QString& reason)
{
    Clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        reason = u"it cannot be read ("_s + file.errorString() + u')';
        return false;
    }
    const QByteArray bytes = file.read(kMaxFileBytes);
    file.close();
    std::unique_ptr<X509, SFree> certificate;
    std::unique_ptr<STACK_OF(X509), SFree> chain(sk_X509_new_null());
    std::unique_ptr<EVP_PKEY, SFree> key;
    {
        CBio bio = MemoryBio(bytes);
        if (bio)
            certificate.reset(PEM_read_bio_X509_AUX(bio.get(), nullptr, NoPassphrase, nullptr));
        // Goes on in the same BIO behind the first certificate, so the file's order becomes the
        // chain's order; the loop ends when no further certificate can be read.
        while (certificate && chain) {
            X509* next = PEM_read_bio_X509(bio.get(), nullptr, NoPassphrase, nullptr);
            if (!next)
                break;
            if (!sk_X509_push(chain.get(), next))
                X509_free(next);
        }
    }
    // A fresh BIO from the start, since the key may stand before or between the certificates.
    if (CBio bio = MemoryBio(bytes))
        key.reset(PEM_read_bio_PrivateKey(bio.get(), nullptr, NoPassphrase, nullptr));
    // The read that ended the chain loop leaves an error in OpenSSL's queue, which a later check
    // of the queue would take for its own.
    ERR_clear_error();
    if (!certificate) {
        reason = u"it holds no certificate"_s;
        return false;
    }
    if (!key) {
        reason = u"it holds no unencrypted private key"_s;
        return false;
    }
    if (X509_check_private_key(certificate.get(), key.get()) != 1) {
        ERR_clear_error();
        reason = u"its private key does not match the certificate"_s;
        return false;
    }
    m_certificate = std::move(certificate);
    m_chain = std::move(chain);
    m_key = std::move(key);
    // Tried once here, so that a certificate TLS refuses (a key too weak) is
    // told now and not on every address.
    SSL_CTX* trial = SSL_CTX_new(TLS_client_method());
    const bool accepted = trial && ApplyTo(trial);
    SSL_CTX_free(trial);
    if (!accepted) {
        const unsigned long error = ERR_peek_error();
        const char* why = error != 0 ? ERR_reason_error_string(error) : nullptr;
        reason = u"TLS refuses it ("_s + QString::fromLatin1(why ? why : "unknown") + u')';
        ERR_clear_error();
        Clear();
        return false;
    }
    return true;
}

bool CClientCertificate::ApplyTo(SSL_CTX* context) const
{
    if (!IsLoaded() || SSL_CTX_use_certificate(context, m_certificate.get()) != 1)
        return false;
    // add1 takes a reference of its own, so m_chain keeps its certificates when the context is
    // freed.
    for (int i = 0; m_chain && i < sk_X509_num(m_chain.get()); ++i) {
        if (SSL_CTX_add1_chain_cert(context, sk_X509_value(m_chain.get(), i)) != 1)
            return false;
    }
    return SSL_CTX_use_PrivateKey(context, m_key.get()) == 1 &&
           SSL_CTX_check_private_key(context) == 1;
}
