#include "CChannelBar.h"
#include "CLineFramer.h"
#include "CSettings.h"
#include "Codepage.h"
#include "ProgramFolder.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QWidget>

#include <cstdint>
#include <cstdlib>

// Feeds arbitrary server lines, valid UTF-8 or not, to a session that has a
// channel and a query open, the way the reader hands them over.
namespace {

struct SFuzzSession {
    SFuzzSession()
    {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static int argc = 1;
        static char name[] = "server_line_fuzzer";
        static char* argv[] = {name, nullptr};
        app = new QApplication(argc, argv);
        folder = new QTemporaryDir;
        SetProgramFolder(folder->path());
        container = new QWidget;
        container->resize(240, 320);
        bar = new CChannelBar(container);
        bar->OnCreate();
        theSettings.Logging = 0;
        bar->CreateChatWindow(ChatWindowKind::Channel, QStringLiteral("#a"));
        bar->CreateChatWindow(ChatWindowKind::Query, QStringLiteral("bob"));
    }

    QApplication* app;
    QTemporaryDir* folder;
    QWidget* container;
    CChannelBar* bar;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static SFuzzSession session;
    QStringList lines;
    CLineFramer framer;
    framer.Feed(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size), kCodepageUtf8,
                lines);
    framer.Feed("\n", 1, kCodepageUtf8, lines);
    for (const QString& line : lines)
        session.bar->HandleServerLine(line);
    return 0;
}
