#include "PrivateFile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool WriteReplacing(const QByteArray& target, const QByteArray& bytes, mode_t mode,
                    const struct stat* owner)
{
    const QByteArray temporary = target + ".new";
    // A stale or planted name is removed, and the new file must be the one
    // made here: never a link followed to a file elsewhere.
    ::unlink(temporary.constData());
    const int fd =
        ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    bool ok = true;
    // Only root may give a file away; for anyone else the owner is already us.
    if (owner && (owner->st_uid != ::geteuid() || owner->st_gid != ::getegid()))
        ok = ::fchown(fd, owner->st_uid, owner->st_gid) == 0 || errno == EPERM;
    ok = ok && ::fchmod(fd, mode) == 0;
    const char* data = bytes.constData();
    std::size_t left = static_cast<std::size_t>(bytes.size());
    while (ok && left > 0) {
        const ssize_t n = ::write(fd, data, left);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok) {
            data += n;
            left -= static_cast<std::size_t>(n);
        }
    }
    ok = ok && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    ok = ok && ::rename(temporary.constData(), target.constData()) == 0;
    if (!ok)
        ::unlink(temporary.constData());
    return ok;
}

} // namespace

bool WritePrivateFile(const QString& path, const QByteArray& bytes)
{
    return WriteReplacing(QFile::encodeName(path), bytes, 0600, nullptr);
}

QString FileBehindLinks(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isSymLink())
        return path;
    // canonicalFilePath follows every link and is empty for a dangling one.
    return info.canonicalFilePath();
}

bool RewriteExistingFile(const QString& path, const QByteArray& bytes)
{
    const QString file = FileBehindLinks(path);
    if (file.isEmpty())
        return false;
    const QByteArray target = QFile::encodeName(file);
    struct stat info {
    };
    if (::stat(target.constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    // The mode says it even to root, who may write anything: a file the user
    // made read-only stays as it is.
    if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ||
        ::access(target.constData(), W_OK) != 0)
        return false;
    return WriteReplacing(target, bytes, info.st_mode & 07777, &info);
}
