#include "CSessionList.h"
#include "CClientContainer.h"
#include "CLineFramer.h"
#include "CSettings.h"
#include "Codepage.h"
#include "ProgramFolder.h"
#include "SServerLine.h"

#include <QApplication>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <memory>

using namespace Qt::Literals::StringLiterals;

// Feeds arbitrary server lines, valid UTF-8 or not, to a session that has a
// channel and a query open, the way the reader hands them over.
namespace {

// Every window keeps its scrollback, so a session that lived through a whole
// campaign would end at the memory limit; a new one starts this often.
constexpr int kInputsPerSession = 500;

struct SFuzzSession {
    SFuzzSession()
    {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static int argc = 1;
        static char name[] = "server_line_fuzzer";
        static char* argv[] = {name, nullptr};
        app = std::make_unique<QApplication>(argc, argv);
        SetProgramFolder(folder.path());
        Restart();
    }

    void Restart()
    {
        // The container owns the bar as the main window's does, so the bar
        // and its windows go before the container's other children.
        container.reset();
        container = std::make_unique<CClientContainer>(nullptr);
        container->resize(240, 320);
        container->Create();
        bar = &container->Sessions().First();
        theSettings.Logging = 0;
        bar->CreateChatWindow(ChatWindowKind::Channel, QStringLiteral("#a"));
        bar->CreateChatWindow(ChatWindowKind::Query, QStringLiteral("bob"));
        inputs = 0;
    }

    std::unique_ptr<QApplication> app;
    QTemporaryDir folder;
    std::unique_ptr<CClientContainer> container;
    CSession* bar = nullptr;
    int inputs = 0;
};

// The line written back from its parts parses to the same parts: no
// parameter is lost, split or joined on the way.
void CheckRoundTrip(const QString& line)
{
    const SServerLine parsed = SServerLine::Parse(line);
    QString written = u"@t :"_s + parsed.prefixText + u' ' + parsed.command;
    if (parsed.IsNumeric() && !parsed.target.isEmpty()) {
        const bool whole = parsed.target.contains(u' ') || parsed.target.startsWith(u':');
        written += (whole ? u" :"_s : u" "_s) + parsed.target;
    }
    if (!parsed.params.isEmpty())
        written += u' ' + parsed.ParamText();
    const SServerLine again = SServerLine::Parse(written);
    if (again.prefixText != parsed.prefixText || again.command != parsed.command ||
        again.target != parsed.target || again.params != parsed.params ||
        again.lastIsTrailing != parsed.lastIsTrailing)
        std::abort();
    for (const QString& param :
         parsed.params.first(parsed.ParamCount() - (parsed.lastIsTrailing ? 1 : 0))) {
        if (param.isEmpty() || param.contains(u' ') || param.startsWith(u':'))
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static SFuzzSession* session = new SFuzzSession;
    if (++session->inputs > kInputsPerSession)
        session->Restart();
    QStringList lines;
    CLineFramer framer;
    framer.Feed(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size), kCodepageUtf8,
                lines);
    framer.Feed("\n", 1, kCodepageUtf8, lines);
    for (const QString& line : lines) {
        CheckRoundTrip(line);
        session->bar->HandleServerLine(line);
    }
    return 0;
}
