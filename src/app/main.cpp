#include "CSingleInstance.h"
#include "CTarvoApp.h"
#include "CTranslations.h"
#include "CommandLine.h"
#include "ProgramFolder.h"
#include "VersionString.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLocale>
#include <QStringList>

#include <cstdio>

using namespace Qt::Literals::StringLiterals;

namespace {

// How long a later start waits for the running one to answer.
constexpr int kActivateTimeoutMs = 5000;

} // namespace

int main(int argc, char* argv[])
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));

    // Answered before any Qt object, so they work without a display.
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

    CSingleInstance instance(folder);
    if (!instance.TryLock()) {
        // Needs no display: the running instance shows its own window.
        QCoreApplication core(argc, argv);
        if (instance.ActivateRunningInstance(kActivateTimeoutMs))
            return 0;
        std::fprintf(stderr, "tarvo: another Tarvo uses %s and does not answer\n",
                     qPrintable(folder));
        return 1;
    }

    QApplication app(argc, argv);
    // Lets a Wayland compositor match the window to the installed entry.
    QGuiApplication::setDesktopFileName(u"io.github.tarvo.Tarvo"_s);
    // The desktop's language: LANGUAGE, LC_ALL, LC_MESSAGES, LANG.
    CTranslations translations;
    translations.Load(QLocale::system().uiLanguages());
    CTarvoApp tarvo(instance);
    return tarvo.Run();
}
