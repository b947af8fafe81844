#pragma once

#include <QString>

#include <openssl/types.h>

#include <memory>

// The certificate a client shows the server: one PEM file with the
// certificate, any chain certificates after it, and its private key.
class CClientCertificate
{
public:
    // Reads path; on failure none is kept and reason says why, in words for
    // the user.
    bool Load(const QString& path, QString& reason);
    void Clear();
    bool IsLoaded() const { return m_certificate != nullptr; }
    // Makes context present it; false when it could not.
    bool ApplyTo(SSL_CTX* context) const;

private:
    struct SFree {
        void operator()(X509* certificate) const;
        void operator()(STACK_OF(X509) * chain) const;
        void operator()(EVP_PKEY* key) const;
    };

    std::unique_ptr<X509, SFree> m_certificate;
    std::unique_ptr<STACK_OF(X509), SFree> m_chain;
    std::unique_ptr<EVP_PKEY, SFree> m_key;
};
