/*
 * Builds a small certificate authority and a set of certificates by running the openssl command in
 * a temporary folder. Create has to succeed before the files are used: it writes one configuration
 * for all commands, makes the CA and only then issues from it. Each issue is two commands, a
 * request with a fresh key and its signing by the CA. The first command that fails ends the chain
 * and leaves its text in m_error. The path methods only compose names.
 */
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace Qt::Literals::StringLiterals;

// A certificate and its private key, as PEM files.
struct SCertificatePair {
    QString certificateFile;
    QString keyFile;
};

// Throw-away certificates made with the openssl command at test time, in a
// temporary folder removed with the object; nothing of it is ever kept.
//   Server      signed by the test CA, for "localhost", 127.0.0.1 and ::1
//   SelfSigned  for "localhost", 127.0.0.1 and ::1, signed by itself
//   Expired     signed by the test CA, for "localhost", 127.0.0.1 and ::1, expired in 2020
//   OtherHost   signed by the test CA, for "other.tarvo.invalid" only
//   Client      signed by the test CA, for client authentication
class CTestCertificates
{
public:
    // The && chain runs from left to right and stops at the first failure. The CA has to come
    // first, since each Issue signs with ca.pem and ca.key.
    bool Create()
    {
        if (!m_dir.isValid())
            return Failed(u"no temporary folder"_s);
        // The ca command stores a copy of each certificate in new_certs_dir and does not create
        // that folder itself.
        QDir(m_dir.path()).mkdir(u"issued"_s);
        // The ca command needs its database to exist. An empty file is an empty database, and
        // opening it for writing creates it.
        QFile(File(u"index.txt"_s)).open(QIODevice::WriteOnly);
        if (!WriteConfig())
            return Failed(u"cannot write the openssl configuration"_s);
        // With -x509 the req command writes a finished self-signed certificate instead of a
        // request, so these two need no Issue.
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
               Issue(u"other"_s, u"other.tarvo.invalid"_s, u"other_ext"_s, {u"-days"_s, u"30"_s}) &&
               Issue(u"client"_s, u"tarvo client"_s, u"client_ext"_s, {u"-days"_s, u"30"_s});
    }

    // A file of the given files one after the other, as a client
    // certificate is kept (certificate and key in one PEM).
    QString Joined(const QString& name, const QStringList& files) const
    {
        // All parts are read before the target is opened, so truncating cannot cut a part that is
        // also the target. A part that cannot be opened adds nothing.
        QByteArray bytes;
        for (const QString& path : files) {
            QFile part(path);
            if (part.open(QIODevice::ReadOnly))
                bytes += part.readAll();
        }
        QFile joined(File(name));
        if (joined.open(QIODevice::WriteOnly | QIODevice::Truncate))
            joined.write(bytes);
        return joined.fileName();
    }

    QString Error() const { return m_error; }
    QString Folder() const { return m_dir.path(); }
    QString CaFile() const { return File(u"ca.pem"_s); }
    SCertificatePair Server() const { return Pair(u"server"_s); }
    SCertificatePair SelfSigned() const { return Pair(u"selfsigned"_s); }
    SCertificatePair Expired() const { return Pair(u"expired"_s); }
    SCertificatePair OtherHost() const { return Pair(u"other"_s); }
    SCertificatePair Client() const { return Pair(u"client"_s); }

private:
    QString File(const QString& name) const { return m_dir.filePath(name); }

    // Issue writes to the same names that the accessors return: "server" gives server.pem and
    // server.key.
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
        // With unique_subject = no the database takes both "server" and "expired", which share the
        // subject CN=localhost. Extensions come from the section named by -extensions, as
        // copy_extensions = none ignores those of a request. rand_serial saves a serial number
        // file. [req_dn] is empty but must be there, because req looks it up even when -subj gives
        // the name. IP:::1 is the prefix IP: followed by the address ::1.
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
                     "subjectAltName = DNS:localhost,IP:127.0.0.1,IP:::1\n"
                     "[other_ext]\n"
                     "basicConstraints = critical,CA:FALSE\n"
                     "keyUsage = critical,digitalSignature,keyEncipherment\n"
                     "extendedKeyUsage = serverAuth\n"
                     "subjectAltName = DNS:other.tarvo.invalid\n"
                     "[client_ext]\n"
                     "basicConstraints = critical,CA:FALSE\n"
                     "keyUsage = critical,digitalSignature\n"
                     "extendedKeyUsage = clientAuth\n");
        return config.error() == QFileDevice::NoError;
    }

    // dates is either -days, counted from now, or a fixed -startdate and -enddate, which is how an
    // already expired certificate is made.
    bool Issue(const QString& name, const QString& commonName, const QString& extensions,
               const QStringList& dates)
    {
        const QString request = File(name + u".csr"_s);
        // openssl takes a slash in the subject as the start of a new field, so commonName must not
        // hold one. -batch keeps ca from asking for confirmation, and -notext leaves only PEM in
        // the certificate file.
        return Run({u"req"_s, u"-new"_s, u"-config"_s, File(u"ca.cnf"_s), u"-subj"_s,
                    u"/CN="_s + commonName, u"-keyout"_s, Pair(name).keyFile, u"-out"_s,
                    request}) &&
               Run(QStringList{u"ca"_s, u"-batch"_s, u"-notext"_s, u"-config"_s, File(u"ca.cnf"_s),
                               u"-extensions"_s, extensions, u"-in"_s, request, u"-out"_s,
                               Pair(name).certificateFile} +
                   dates);
    }

    // Keys are P-256: quick to make, and every TLS library takes them.
    // Started with posix_spawn, not QProcess: QProcess starts its child in a
    // way the thread checker cannot follow, and it then reports races in
    // the test program that do not exist.
    bool Run(QStringList arguments)
    {
        // Only req makes keys, so ca gets none of these options. -nodes leaves the key without a
        // pass phrase. The check looks at the first argument and so must come before "openssl" is
        // prepended.
        if (arguments.first() == u"req"_s)
            arguments << u"-newkey"_s << u"ec"_s << u"-pkeyopt"_s
                      << u"ec_paramgen_curve:prime256v1"_s << u"-nodes"_s;
        arguments.prepend(u"openssl"_s);
        // encoded owns the bytes that argv points into, so it is filled completely first and must
        // live until the child has been started.
        std::vector<QByteArray> encoded;
        for (const QString& argument : arguments)
            encoded.push_back(QFile::encodeName(argument));
        std::vector<char*> argv;
        for (QByteArray& argument : encoded)
            argv.push_back(argument.data());
        argv.push_back(nullptr);

        const QString outputFile = File(u"openssl.out"_s);
        const QByteArray output = QFile::encodeName(outputFile);
        const QByteArray folder = QFile::encodeName(m_dir.path());
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child performs these actions in the order they are added. Descriptor 2 is copied
        // from 1 only after 1 is the output file, so both streams land there. The folder change
        // puts files with a relative name in the temporary folder.
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, output.constData(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        posix_spawn_file_actions_addchdir_np(&actions, folder.constData());
        pid_t pid = -1;
        // The return value is the error number itself, so the message below is made from it and
        // not from errno.
        const int error = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        const QString command = arguments.join(u' ');
        if (error != 0)
            return Failed(command + u" cannot start: "_s + QString::fromLocal8Bit(strerror(error)));

        int status = 0;
        // A signal can interrupt the wait while the child is still running; only then is the wait
        // repeated.
        while (::waitpid(pid, &status, 0) < 0)
            if (errno != EINTR)
                return Failed(command + u": "_s + QString::fromLocal8Bit(strerror(errno)));
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
            return true;
        // The file is truncated at each start, so it holds the messages of this command alone.
        QFile messages(outputFile);
        return Failed(command + u" failed: "_s +
                      (messages.open(QIODevice::ReadOnly)
                           ? QString::fromLocal8Bit(messages.readAll())
                           : QString()));
    }

    QTemporaryDir m_dir;
    // Empty until a step fails; a later success does not clear it.
    QString m_error;
};
