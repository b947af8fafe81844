/*
 * Finds the folder for the program's files, creates it on request, and keeps the chosen path for
 * the whole process. ProcessProgramFolderSources gathers the candidates, and ChooseProgramFolder
 * picks among them without reading the environment itself. The result takes effect only through
 * SetProgramFolder, which must run before ProgramFilePath gives useful paths.
 */
#include "ProgramFolder.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Empty until SetProgramFolder runs; until then ProgramFilePath would give a path directly under
// "/".
QString g_programFolder;

// A relative path is resolved against the current directory at the time of the call.
QString Absolute(const QString& path)
{
    return QDir::cleanPath(QDir(path).absolutePath());
}

QString EnvironmentText(const char* name)
{
    // An unset variable and an empty one both give an empty string, which ChooseProgramFolder
    // passes over.
    return qEnvironmentVariable(name);
}

} // namespace

QString ChooseProgramFolder(const SProgramFolderSources& sources)
{
    if (!sources.homeOption.isEmpty())
        return Absolute(sources.homeOption);
    if (!sources.envHome.isEmpty())
        return Absolute(sources.envHome);
    if (!sources.executableDir.isEmpty() &&
        QFileInfo(sources.executableDir + u"/Tarvo.ini"_s).isFile())
        return Absolute(sources.executableDir);
    // A relative XDG_CONFIG_HOME is invalid and is ignored, as the XDG rules say.
    if (!sources.xdgConfigHome.isEmpty() && QDir::isAbsolutePath(sources.xdgConfigHome))
        return Absolute(sources.xdgConfigHome + u"/tarvo"_s);
    return Absolute(sources.userHome + u"/.config/tarvo"_s);
}

SProgramFolderSources ProcessProgramFolderSources(const QString& homeOption)
{
    SProgramFolderSources sources;
    sources.homeOption = homeOption;
    sources.envHome = EnvironmentText("TARVO_HOME");
    const QFileInfo executable(u"/proc/self/exe"_s);
    const QString target = executable.symLinkTarget();
    // If the link cannot be read, executableDir stays empty and the portable copy is not
    // considered.
    if (!target.isEmpty())
        sources.executableDir = QFileInfo(target).absolutePath();
    sources.xdgConfigHome = EnvironmentText("XDG_CONFIG_HOME");
    sources.userHome = EnvironmentText("HOME");
    if (sources.userHome.isEmpty()) {
        // getpwuid returns storage that a later call may overwrite, so the folder name is copied
        // at once.
        if (const passwd* entry = getpwuid(getuid()))
            sources.userHome = QString::fromLocal8Bit(entry->pw_dir);
    }
    if (sources.userHome.isEmpty())
        sources.userHome = u"/"_s;
    return sources;
}

// Needs a valid error pointer. With only /a present, /a/b/c first creates /a/b through the
// recursion and then c.
bool EnsureFolder(const QString& path, QString* error)
{
    const QFileInfo info(path);
    if (info.isDir())
        return true;
    if (info.exists()) {
        *error = u"%1 exists and is not a folder"_s.arg(path);
        return false;
    }
    // Walk up so the message names the part that failed, and the reason.
    const QString parent = info.absolutePath();
    if (parent != path && !EnsureFolder(parent, error))
        return false;
    // Mode 0700 applies just to folders made here; existing parents keep theirs.
    if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0 && errno != EEXIST) {
        *error = u"cannot create %1: %2"_s.arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    return true;
}

void SetProgramFolder(const QString& path)
{
    g_programFolder = path;
}

const QString& ProgramFolder()
{
    return g_programFolder;
}

QString ProgramFilePath(const QString& fileName)
{
    return g_programFolder + u'/' + fileName;
}
