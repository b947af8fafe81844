#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

using namespace Qt::Literals::StringLiterals;

// A certificate and its private key, as PEM files.
struct SCertificatePair {
    QString certificateFile;
    QString keyFile;
};

// Throw-away certificates made with the openssl command at test time, in a
// temporary folder removed with the object; nothing of it is ever kept.
//   Server      signed by the test CA, for "localhost" and 127.0.0.1
//   SelfSigned  for "localhost" and 127.0.0.1, signed by itself
//   Expired     signed by the test CA, for "localhost" and 127.0.0.1, expired in 2020
//   OtherHost   signed by the test CA, for "other.tarvo.invalid" only
class CTestCertificates
{
public:
    bool Create()
    {
        if (!m_dir.isValid())
            return Failed(u"no temporary folder"_s);
        QDir(m_dir.path()).mkdir(u"issued"_s);
        QFile(File(u"index.txt"_s)).open(QIODevice::WriteOnly);
        if (!WriteConfig())
            return Failed(u"cannot write the openssl configuration"_s);
        return Run({u"req"_s, u"-x509"_s, u"-config"_s, File(u"ca.cnf"_s), u"-extensions"_s,
                    u"ca_ext"_s, u"-days"_s, u"30"_s, u"-subj"_s, u"/CN=Tarvo Test CA"_s,
                    u"-keyout"_s, File(u"ca.key"_s), u"-out"_s, CaFile()}) &&
               Run({u"req"_s, u"-x509"_s, u"-config"_s, File(u"ca.cnf"_s), u"-extensions"_s,
                    u"loopback_ext"_s, u"-days"_s, u"30"_s, u"-subj"_s, u"/CN=localhost"_s,
                    u"-keyout"_s, SelfSigned().keyFile, u"-out"_s, SelfSigned().certificateFile}) &&
               Issue(u"server"_s, u"localhost"_s, u"loopback_ext"_s, {u"-days"_s, u"30"_s}) &&
               Issue(
                   u"expired"_s, u"localhost"_s, u"loopback_ext"_s,
                   {u"-startdate"_s, u"20200101000000Z"_s, u"-enddate"_s, u"20200201000000Z"_s}) &&
               Issue(u"other"_s, u"other.tarvo.invalid"_s, u"other_ext"_s, {u"-days"_s, u"30"_s});
    }

    QString Error() const { return m_error; }
    QString Folder() const { return m_dir.path(); }
    QString CaFile() const { return File(u"ca.pem"_s); }
    SCertificatePair Server() const { return Pair(u"server"_s); }
    SCertificatePair SelfSigned() const { return Pair(u"selfsigned"_s); }
    SCertificatePair Expired() const { return Pair(u"expired"_s); }
    SCertificatePair OtherHost() const { return Pair(u"other"_s); }

private:
    QString File(const QString& name) const { return m_dir.filePath(name); }

    SCertificatePair Pair(const QString& name) const
    {
        return {File(name + u".pem"_s), File(name + u".key"_s)};
    }

    bool Failed(const QString& error)
    {
        m_error = error;
        return false;
    }

    bool WriteConfig() const
    {
        const QByteArray folder = QFile::encodeName(m_dir.path());
        QFile config(File(u"ca.cnf"_s));
        if (!config.open(QIODevice::WriteOnly))
            return false;
        config.write("[req]\n"
                     "distinguished_name = req_dn\n"
                     "default_md = sha256\n"
                     "default_keyfile = unused.key\n"
                     "encrypt_key = no\n"
                     "[req_dn]\n"
                     "[ca]\n"
                     "default_ca = test_ca\n"
                     "[test_ca]\n"
                     "database = " +
                     folder +
                     "/index.txt\n"
                     "new_certs_dir = " +
                     folder +
                     "/issued\n"
                     "certificate = " +
                     folder +
                     "/ca.pem\n"
                     "private_key = " +
                     folder +
                     "/ca.key\n"
                     "rand_serial = yes\n"
                     "default_md = sha256\n"
                     "policy = any_policy\n"
                     "unique_subject = no\n"
                     "copy_extensions = none\n"
                     "[any_policy]\n"
                     "commonName = supplied\n"
                     "[ca_ext]\n"
                     "basicConstraints = critical,CA:TRUE\n"
                     "keyUsage = critical,keyCertSign,cRLSign\n"
                     "subjectKeyIdentifier = hash\n"
                     "[loopback_ext]\n"
                     "basicConstraints = critical,CA:FALSE\n"
                     "keyUsage = critical,digitalSignature,keyEncipherment\n"
                     "extendedKeyUsage = serverAuth\n"
                     "subjectAltName = DNS:localhost,IP:127.0.0.1\n"
                     "[other_ext]\n"
                     "basicConstraints = critical,CA:FALSE\n"
                     "keyUsage = critical,digitalSignature,keyEncipherment\n"
                     "extendedKeyUsage = serverAuth\n"
                     "subjectAltName = DNS:other.tarvo.invalid\n");
        return config.error() == QFileDevice::NoError;
    }

    bool Issue(const QString& name, const QString& commonName, const QString& extensions,
               const QStringList& dates)
    {
        const QString request = File(name + u".csr"_s);
        return Run({u"req"_s, u"-new"_s, u"-config"_s, File(u"ca.cnf"_s), u"-subj"_s,
                    u"/CN="_s + commonName, u"-keyout"_s, Pair(name).keyFile, u"-out"_s,
                    request}) &&
               Run(QStringList{u"ca"_s, u"-batch"_s, u"-notext"_s, u"-config"_s, File(u"ca.cnf"_s),
                               u"-extensions"_s, extensions, u"-in"_s, request, u"-out"_s,
                               Pair(name).certificateFile} +
                   dates);
    }

    // Keys are P-256: quick to make, and every TLS library takes them.
    bool Run(QStringList arguments)
    {
        if (arguments.first() == u"req"_s)
            arguments << u"-newkey"_s << u"ec"_s << u"-pkeyopt"_s
                      << u"ec_paramgen_curve:prime256v1"_s << u"-nodes"_s;
        QProcess openssl;
        openssl.setProcessChannelMode(QProcess::MergedChannels);
        openssl.setWorkingDirectory(m_dir.path());
        openssl.start(u"openssl"_s, arguments);
        if (!openssl.waitForFinished(60000) || openssl.exitStatus() != QProcess::NormalExit ||
            openssl.exitCode() != 0)
            return Failed(u"openssl "_s + arguments.join(u' ') + u" failed: "_s +
                          QString::fromLocal8Bit(openssl.readAll()) + openssl.errorString());
        return true;
    }

    QTemporaryDir m_dir;
    QString m_error;
};
