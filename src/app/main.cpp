#include "CSettings.h"
#include "CommandLine.h"
#include "ProgramFolder.h"
#include "VersionString.h"

#include <QStringList>

#include <cstdio>

int main(int argc, char* argv[])
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));

    const SCommandLine commandLine = ParseCommandLine(args);
    if (!commandLine.error.isEmpty()) {
        std::fprintf(stderr, "tarvo: %s\n%s", qPrintable(commandLine.error),
                     qPrintable(UsageText()));
        return 2;
    }
    if (commandLine.help) {
        std::fputs(qPrintable(UsageText()), stdout);
        return 0;
    }
    if (commandLine.version) {
        std::printf("%s\n", qPrintable(VersionString()));
        return 0;
    }

    const QString folder = ChooseProgramFolder(ProcessProgramFolderSources(commandLine.home));
    QString error;
    if (!EnsureFolder(folder, &error)) {
        std::fprintf(stderr, "tarvo: cannot use the program folder: %s\n", qPrintable(error));
        return 2;
    }
    SetProgramFolder(folder);
    theSettings.Load();
    return 0;
}
