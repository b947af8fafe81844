/*
 * Turns the input bytes into steps against a real main window that stays alive from one input to
 * the next, and leaves most failures to the sanitizers, with a few aborting checks of its own.
 * LLVMFuzzerTestOneInput hands the bytes to one CSessionFuzzer, whose Run puts the session back to
 * a known state, decodes steps through CProgram until the bytes or the SBudget run out, then waits
 * for connections and update checks to end. Step chooses an action from one byte. Server lines
 * pass through Deliver to a network's session, while keys, clicks and menus reach the widgets as
 * Qt events. theSettings and the temporary program folder are shared by all inputs, so BeginInput
 * and EndInput must undo what a step can change there.
 */
#include "CChannelBar.h"
#include "CChannelWindow.h"
#include "CClientContainer.h"
#include "CInputLine.h"
#include "CLineFramer.h"
#include "CLogSearch.h"
#include "Log.h"
#include "CMainFrame.h"
#include "CNickList.h"
#include "CSessionList.h"
#include "CSettings.h"
#include "CTextWindow.h"
#include "CUpdateCheck.h"
#include "Codepage.h"
#include "ProgramFolder.h"
#include "ScriptedPrompt.h"
#include "SettingKeyTable.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <QWheelEvent>

#include <netinet/in.h>
#include <sys/socket.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

using namespace Qt::Literals::StringLiterals;

// A whole shown session under the sanitizers: the input is a small program
// of server lines (realistic ones with fuzzed pieces, and raw ones), window
// switches, paints at fuzzed sizes, typing, and context menus that stay
// open while more lines arrive. Update checks are on and go to a local port
// that refuses them, as do the connections a typed /server makes; nothing
// here reaches the network.
//
// Each step starts with one byte; the bytes after it fill its pieces. A
// program that runs out of bytes reads zeros.
namespace {

// Scrollback and logs grow with every input; a new session starts this often.
constexpr int kInputsPerSession = 500;

// Marks on each update check: met by the fuzzer, and finished.
constexpr char kSeen[] = "fuzzSeen";
// Both marks are dynamic properties on the check object itself, so they go when it goes and no
// separate list of checks has to be kept in step with it.
constexpr char kDone[] = "fuzzDone";

// What one input may do, so that one input stays well under a second.
struct SBudget {
    // Steps run from inside an open menu are taken from the same count.
    int steps = 256;
    // Counted per framed line, not per step. A bouncer burst of 25 networks can take 80 of them: 4
    // opening lines, 25 listings, the end of the batch and up to 2 changes for each network.
    int lines = 96;
    int paints = 4;
    int menus = 4;
    // Characters for the generated long texts: the wide word, the repeated word and the long
    // capability list. The longest wide word takes 24000, so five of them fit into the 131072 and
    // a sixth is cut to 11072. Short texts and raw bytes are not charged.
    qsizetype text = 128 * 1024;
};

// Decodes the input front to back. What a byte means depends on everything read before it, so
// adding or removing a read in a step changes what the rest of an existing input does.
class CProgram
{
public:
    CProgram(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}

    bool AtEnd() const { return m_pos >= m_size; }
    std::uint8_t Byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    // The count must be positive. One byte is read, so a count above 256 would leave its upper
    // values out of reach, and small results come slightly more often: with 41 choices, 0 to 9
    // each answer to 7 byte values and the others to 6. After the end of the input the result is
    // 0, so a switch takes its case 0.
    int Pick(int count) { return Byte() % count; }
    // A length byte, then that many bytes (fewer at the end of the input).
    QByteArray Bytes(int maxLength)
    {
        const std::size_t length = std::min<std::size_t>(Pick(maxLength + 1), m_size - m_pos);
        const QByteArray bytes(reinterpret_cast<const char*>(m_data + m_pos),
                               static_cast<qsizetype>(length));
        m_pos += length;
        return bytes;
    }

private:
    // Not owned. The buffer belongs to the caller of Run, and a program lives no longer than that
    // call.
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
};

// The settings /set may change: the layout, the fonts, the colours and the
// texts' looks. The server, the log folder and the update check stay put.
const std::array kSettableKeys{
    u"NicklistWidth"_s,   u"ChannelBarHeight"_s, u"ConversationFontSize"_s, u"NicklistFontSize"_s,
    u"ButtonFontSize"_s,  u"ConversationFont"_s, u"NicklistFont"_s,         u"ButtonFont"_s,
    u"SortButtons"_s,     u"Timestamps"_s,       u"StripColorCodes"_s,      u"OffscreenBuffering"_s,
    u"ForegroundColor"_s, u"BackgroundColor"_s,  u"RejoinOnConnect"_s,      u"PassCommandsRaw"_s,
    u"LogTimestamps"_s,   u"Codepage"_s,
};

// Whether a line entered in the input line stays off the network: it must
// not connect nor move the server or the logs. Reads the command word the
// way the command interpreter does.
bool IsHarmlessCommand(const QString& text)
{
    // The test looks at the first character alone, so callers pass trimmed text; a leading space
    // would make a command look like a message.
    if (!text.startsWith(u'/'))
        return true;
    const qsizetype space = text.indexOf(u' ');
    // In "/SET Codepage 1" the space is at 4, so mid(1, 3) gives "SET", which is then lowered to
    // "set".
    const QString word = (space < 0 ? text.mid(1) : text.mid(1, space - 1)).toLower();
    if (word == u"connect"_s || word == u"server"_s || word == u"serversecure"_s)
        return false;
    if (word != u"set"_s)
        return true;
    // Extra spaces before the key are dropped first, so "/set   Server x" gives "Server" and is
    // refused. A bare "/set" gives an empty key, which matches nothing in the list and is refused
    // too.
    const QString key = space < 0 ? QString() : text.mid(space + 1).trimmed().section(u' ', 0, 0);
    for (const QString& settable : kSettableKeys) {
        // A list of what is allowed: a setting added to the program later stays refused here until
        // someone enters it in kSettableKeys.
        if (settable.compare(key, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// A TCP port on the loopback that is bound but never listens, so every
// connection to it is refused at once and no other program can take it.
int ReserveRefusingPort()
{
    // The descriptor is left open for the life of the process. Closing it would give the port
    // back, and then another program could listen there.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port in the address is still zero, so bind lets the system choose a free one and
    // getsockname reads back which it was. The order of the tests keeps a failed socket away from
    // both calls.
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        std::fprintf(stderr, "session_fuzzer: no loopback port to refuse update checks\n");
        std::abort();
    }
    return ntohs(address.sin_port);
}

// Holds the application, the window and the program folder for the whole process. Restart replaces
// the window and its sessions; the application, the folder and the reserved port stay.
class CSessionFuzzer
{
public:
    // The order is fixed by what each part needs: the port before the update server's address, the
    // environment before the application, the folder before any file in it, and the finished
    // baseline before Restart copies it.
    CSessionFuzzer()
    {
        // Qt reads the platform name when the application object is built, so this has to come
        // first. The last argument overwrites a value the caller's environment may already have.
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        m_refusingPort = ReserveRefusingPort();
        const QByteArray server = "127.0.0.1:" + QByteArray::number(m_refusingPort);
        setenv("TARVO_UPDATE_SERVER", server.constData(), 1);
        // QApplication keeps a reference to argc and the argv pointer for as long as it lives, so
        // these have to be static rather than locals of the constructor.
        static int argc = 1;
        static char name[] = "session_fuzzer";
        static char* argv[] = {name, nullptr};
        m_app = std::make_unique<QApplication>(argc, argv);
        SetProgramFolder(m_folder.path());

        // A saved TLS server with its passwords, as the user's file has them,
        // so that /server to it and to others meets them.
        const QString saved = m_folder.filePath(u"saved.ini"_s);
        QFile file(saved);
        if (!file.open(QIODevice::WriteOnly) ||
            file.write("Server=127.0.0.1\nServerSecure=1\nServerPass=fuzz-pass\n"
                       "SaslUser=fuzzer\nSaslPassword=fuzz-sasl\n") < 0) {
            std::fprintf(stderr, "session_fuzzer: cannot write %s\n", qPrintable(saved));
            std::abort();
        }
        // Writes are buffered until the file is closed; without this, LoadFrom could find an empty
        // file.
        file.close();
        theSettings.LoadFrom(saved);
        QFile::remove(saved);
        // These come after the load, so they win over whatever the file set.
        theSettings.Server = u"127.0.0.1"_s;
        theSettings.ServerPort = m_refusingPort;
        theSettings.AutoConnect = 0;
        theSettings.CheckForUpdates = 1;
        theSettings.Logging = 1;
        theSettings.LogDirectory = u"logs"_s;
        // Restart and BeginInput both copy this back. A setting meant to hold for every input must
        // therefore be made above this line; one made below would be lost at the first Restart.
        m_baseline = theSettings;
        // Whatever menu or dialog opens where no step expects one (a hold
        // recognised late, a message box) is closed again.
        m_watchdog.setInterval(100);
        QObject::connect(&m_watchdog, &QTimer::timeout, [this] {
            // An open Menu step ends its own popup. If the watchdog closed it, the steps meant to
            // run under the open menu would run without one.
            if (!m_inMenu)
                CloseMenusAndDialogs();
        });
        m_watchdog.start();
        Restart();
    }

    void Run(const std::uint8_t* data, std::size_t size)
    {
        // Restart sets the count to 1, which stands for the input about to run. The constructor's
        // Restart runs none, so the first session takes 499 inputs, and later ones take 500: the
        // call that reaches 501 restarts and becomes number 1.
        if (++m_inputs > kInputsPerSession)
            Restart();
        BeginInput();
        CProgram program(data, size);
        SBudget budget;
        // The end is tested between steps, not inside them, so the last step may fill its missing
        // pieces with zeros. An empty input runs no step but still goes through BeginInput and
        // EndInput.
        while (!program.AtEnd() && budget.steps > 0)
            Step(program, budget, 0);
        EndInput();
    }

private:
    // These accessors ask the frame each time instead of keeping pointers, because Restart
    // destroys the frame and everything below it.
    CChannelBar& Bar() { return m_frame->ClientContainer()->ChannelBar(); }
    CSessionList& L() { return m_frame->ClientContainer()->Sessions(); }
    CSession& S() { return L().First(); }
    CInputLine& Input() { return *m_frame->InputLine(); }

    void Restart()
    {
        // The old window goes before the new one is made, so two never share theSettings and the
        // program folder.
        m_frame.reset();
        // processEvents does not carry out deleteLater, and no outer event loop runs here that
        // would. Without this call the old session's deferred objects would pile up from restart
        // to restart.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The settings file, the settings in memory and the second network's file are all put back
        // before the new frame exists, so nothing in its construction can meet what the last
        // session left.
        QFile::remove(ProgramFilePath(u"Tarvo.ini"_s));
        theSettings = m_baseline;
        WriteSecondNetwork(m_refusingPort);
        m_frame = std::make_unique<CMainFrame>();
        // The sessions are given the address of a member, which outlives each frame: Restart
        // replaces the frame alone, and the members are declared so that the frame would be
        // destroyed before the prompt.
        L().SetPrompt(&m_prompt);
        m_frame->show();
        QCoreApplication::processEvents();
        m_inputs = 1;
    }

    // Each input starts from the same windows and settings, so that a
    // finding replays from its input alone.
    void BeginInput()
    {
        // Must come before the lines below that read theSettings, such as the one that restores
        // the nick.
        theSettings = m_baseline;
        m_toSecond = false;
        // Also what /set changed in its windows goes back to its file's.
        WriteSecondNetwork(m_refusingPort);
        // Brings the second network back if the last input removed its file, so the file has to be
        // written first, and Second() is looked up after this.
        L().ReloadNetworks();
        for (CSession* network : {&S(), Second()}) {
            // Closing a window changes the list being walked, so the walk stops there and starts
            // again. It ends when a pass meets nothing but System windows. A null network skips
            // the loop.
            for (bool found = true; network && found;) {
                found = false;
                for (const auto& window : network->Windows()) {
                    if (window->Kind() != ChatWindowKind::System) {
                        network->CloseChatWindow(window->Name());
                        found = true;
                        break;
                    }
                }
            }
        }
        CSession& bar = S();
        for (bool found = true; found;) {
            found = false;
            for (const auto& window : bar.Windows()) {
                if (window->Kind() != ChatWindowKind::System) {
                    bar.CloseChatWindow(window->Name());
                    found = true;
                    break;
                }
            }
        }
        // The nick comes first, as the 005 line below is addressed to it. That line then replaces
        // the channel types and prefixes an earlier input may have announced through ISupport.
        bar.SetOwnNick(theSettings.Nick1);
        bar.Caps().Reset();
        bar.HandleServerLine(u":srv 005 "_s + bar.OwnNick() +
                             u" CHANTYPES=# PREFIX=(ov)@+ :are supported by this server"_s);
        // A policy an earlier input kept would send this one's connects elsewhere.
        for (QStringView host : kHosts)
            L().StsPolicies().Apply(host.toString(), m_refusingPort, 0);
        // Without a fixed choice, the window shown at the start would depend on which ones the
        // last input had open.
        L().ActivateWindow(1);
        Input().clear();
        // A tap or a menu item of an earlier input may have left text here, which a paste in this
        // one would pick up.
        QGuiApplication::clipboard()->clear();
        m_frame->resize(400, 640);
        // Lets the resize and the closed windows settle, so the first step does not meet events
        // that belong to the setup.
        QCoreApplication::processEvents();
    }

    void EndInput()
    {
        CloseMenusAndDialogs();
        // A /server's connection is refused at once; its end is waited for,
        // and a reconnect it set off is called off, so the next input starts
        // without either.
        const QDeadlineTimer refused(2000);
        const auto anyActive = [this] {
            for (const auto& network : L().Sessions()) {
                if (network->IsWorkerActive())
                    return true;
            }
            return false;
        };
        // The wait blocks until some event comes. The watchdog timer fires every 100 ms and so
        // wakes it, which lets the two-second limit be tested even when no connection reports
        // anything.
        while (anyActive() && !refused.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // A disconnect may end a bouncer's networks, which shortens the list.
        for (std::size_t i = 0; i < L().Sessions().size(); ++i) {
            if (L().Sessions()[i]->IsConnectionWanted())
                L().Sessions()[i]->Disconnect();
        }
        // A bouncer's networks opened by this input's lines go with it.
        for (CSession* network : {&S(), Second()}) {
            if (network)
                L().EndBouncerNetworks(*network);
        }
        // A check still running would be charged to the next input.
        const QDeadlineTimer deadline(2000);
        while (UpdateChecks() > 0 && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // Events first, then the deletions: a handler that runs here may call deleteLater, and the
        // next line then frees that object within the same input.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Comes last, after everything above that might still write to a log, so the next input
        // starts with an empty folder.
        QDir(ProgramFilePath(u"logs"_s)).removeRecursively();
    }

    // The checks that have not finished. Each is met right after the line
    // that started it, before any event could end it.
    int UpdateChecks() const
    {
        int running = 0;
        for (CUpdateCheck* check :
             m_frame->findChildren<CUpdateCheck*>(Qt::FindDirectChildrenOnly)) {
            // This function runs after every delivered line, so the mark keeps Finished from being
            // connected again and again to one check.
            if (!check->property(kSeen).toBool()) {
                check->setProperty(kSeen, true);
                // The check is also the context object, so the connection ends together with it
                // and the lambda cannot run on a deleted check.
                QObject::connect(check, &CUpdateCheck::Finished, check,
                                 [check] { check->setProperty(kDone, true); });
            }
            // A check that has finished can stay a child of the frame for a while, so the number
            // of children would be too high; the mark decides.
            if (!check->property(kDone).toBool())
                ++running;
        }
        return running;
    }

    // Whatever the server sends, one check at a time at most: a server that
    // repeats its welcome must not start a connection per line.
    void CheckUpdateChecks() const
    {
        // Tested after each line and not at the end of the input, since by then two overlapping
        // checks may both have finished.
        if (const int running = UpdateChecks(); running > 1) {
            std::fprintf(stderr, "session_fuzzer: %d update checks running at once\n", running);
            std::abort();
        }
    }

    // As the main window does before the program ends.
    static void CloseMenusAndDialogs()
    {
        // Closing one window can bring up another, so the pass is repeated until one finds
        // nothing. The limit of eight keeps a dialog that comes back each time from holding the
        // fuzzer here for good.
        for (int round = 0; round < 8; ++round) {
            bool closed = false;
            for (QWidget* window : QApplication::topLevelWidgets()) {
                if (!window->isVisible())
                    continue;
                // A rejected dialog ends its exec as if the user had cancelled, so the code that
                // opened it takes that path.
                if (auto* dialog = qobject_cast<QDialog*>(window)) {
                    dialog->reject();
                    closed = true;
                } else if (window->isModal() || window->windowType() == Qt::Popup) {
                    // Reaches menus and modal windows that are not dialogs. The main frame is
                    // neither, so it stays open.
                    window->close();
                    closed = true;
                }
            }
            if (!closed)
                return;
        }
    }

    CChatWindow* ShownWindow() { return L().ShownWindow(); }

    // Null when no window or another kind is shown. The kind is tested before the cast, which has
    // no check of its own.
    CChannelWindow* ShownChannel()
    {
        CChatWindow* shown = ShownWindow();
        return shown && shown->Kind() == ChatWindowKind::Channel
                   ? static_cast<CChannelWindow*>(shown)
                   : nullptr;
    }

    CTextWindow* ShownText()
    {
        if (CChannelWindow* channel = ShownChannel())
            return channel->TextView();
        // A channel keeps its text in a view of its own; a window of another kind is taken to be
        // the text view itself. A null window stays null through the cast, so callers test the
        // result.
        return static_cast<CTextWindow*>(ShownWindow());
    }

    // The steps. Server lines come most often.
    void Step(CProgram& program, SBudget& budget, int depth)
    {
        // Charged before the choice, so a step that finds nothing to do still costs one and a long
        // input of such steps also comes to an end.
        --budget.steps;
        const std::uint8_t op = program.Byte();
        // The width of a range is its weight: template lines take 96 of the 256 values, the
        // network step just one. Moving a bound changes what existing inputs do. A missing byte
        // reads as 0, which is a template line.
        if (op < 96)
            TemplateLine(program, budget);
        else if (op < 112)
            RawLine(program, budget);
        else if (op < 124)
            ShowWindow(program);
        else if (op < 136)
            Paint(program, budget);
        else if (op < 144)
            Resize(program);
        else if (op < 160)
            Menu(program, budget, depth);
        else if (op < 180)
            Type(program);
        else if (op < 196)
            Key(program);
        else if (op < 208)
            QCoreApplication::processEvents();
        else if (op < 216)
            Tap(program);
        else if (op < 228)
            SelectMember(program);
        else if (op < 236)
            Scroll(program);
        else if (op < 244)
            Set(program);
        else if (op < 250)
            DoubleTapMember(program);
        else if (op < 253)
            CapLine(program, budget);
        else if (op < 255)
            ChangeServer(program);
        else
            Network(program, budget);
    }

    // A second network, on the refusing port: its lines, its windows shown,
    // and the network going and coming back while they are.
    CSession* Second() { return L().FindFurther(u"two"_s); }

    static void WriteSecondNetwork(int port)
    {
        QDir().mkpath(ProgramFilePath(u"networks"_s));
        QFile file(ProgramFilePath(u"networks/two.ini"_s));
        // Truncating drops what /set stored in the file. The file is closed when this function
        // returns, so a ReloadNetworks right after the call reads the complete text.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write("Server = 127.0.0.1\r\nServerPort = " + QByteArray::number(port) +
                       "\r\nAutoConnect = 0\r\nNick1 = second\r\n") < 0) {
            std::fprintf(stderr, "session_fuzzer: cannot write networks/two.ini\n");
            std::abort();
        }
    }

    void Network(CProgram& program, SBudget& budget)
    {
        switch (program.Pick(8)) {
        // The switch lasts for the following steps: Deliver sends lines to the second network
        // until this case comes again or the next input begins.
        case 0:
            m_toSecond = !m_toSecond;
            break;
        case 1:
            Input().setText(program.Pick(2) ? u"/network two"_s : u"/network Status"_s);
            PressKey(&Input(), Qt::Key_Return);
            break;
        // Takes the network away while its window may be shown and m_toSecond may still be set.
        // Deliver then finds no second network and gives the lines to the first, until case 3
        // brings it back.
        case 2:
            QFile::remove(ProgramFilePath(u"networks/two.ini"_s));
            L().ReloadNetworks();
            break;
        case 3:
            WriteSecondNetwork(m_refusingPort);
            L().ReloadNetworks();
            break;
        case 4:
            SetInFurtherNetwork(program);
            break;
        case 5:
            BouncerNetworks(program, budget);
            break;
        case 6:
            SearchWhileALogChanges(program);
            break;
        default:
            // The byte is read only if the second network exists, so the meaning of the bytes that
            // follow depends on whether an earlier step removed it.
            if (CSession* second = Second())
                L().ShowWindow(
                    second->Windows().GetAt(program.Byte() % second->Windows().GetCount()));
            break;
        }
    }

    // A connection key typed in a further network's window (the second's or
    // a bouncer's network's) is that network's: Tarvo.ini's stay as they were.
    void SetInFurtherNetwork(CProgram& program)
    {
        static const std::array kKeys{
            u"ServerPass"_s,  u"SaslPassword"_s, u"SaslUser"_s,      u"PasswordServer"_s,
            u"Nick1"_s,       u"Nick2"_s,        u"Ident"_s,         u"Realname"_s,
            u"QuitMessage"_s, u"Codepage"_s,     u"AutoReconnect"_s, u"FloodProtection"_s};
        const QString key = kKeys[program.Pick(kKeys.size())];
        QString value = QString::fromUtf8(program.Bytes(24));
        value.replace(u'\n', u' ').replace(u'\r', u' ');
        // Both are read before the list is looked at, so the step takes the same bytes whether or
        // not a further network exists.
        const int network = program.Byte();
        const int window = program.Byte();
        std::vector<CSession*> further;
        for (const auto& each : L().Sessions()) {
            if (!each->IsFirst())
                further.push_back(each.get());
        }
        if (further.empty())
            return;
        CSession& typedIn = *further[static_cast<std::size_t>(network) % further.size()];
        // Shown before typing, because the shown window decides which network the /set belongs to.
        L().ShowWindow(typedIn.Windows().GetAt(window % typedIn.Windows().GetCount()));
        // A full copy taken just before the command, so a difference found below can come from
        // nothing but this key press.
        const CSettings before = theSettings;
        Input().setText(u"/set "_s + key + u' ' + value);
        PressKey(&Input(), Qt::Key_Return);
        // Goes over all the keys, not just the typed one, so a value stored under the wrong key is
        // found as well.
        for (const QString& each : kKeys) {
            // A name in kKeys has to exist in the setting table, as the result is dereferenced at
            // once.
            const SSettingKey& entry = *FindSettingKey(each);
            if (SettingValueText(theSettings, entry) != SettingValueText(before, entry)) {
                std::fprintf(stderr, "session_fuzzer: /set %s in %s changed Tarvo.ini's\n",
                             qPrintable(each), qPrintable(typedIn.NetworkName()));
                std::abort();
            }
        }
    }

    // Find in Logs over what the session logged, while one of the logs is
    // cut short, emptied, removed or grown under it from a search thread, as
    // logrotate or a shell would: whatever happens, no crash and an end.
    static void SearchWhileALogChanges(CProgram& program)
    {
        // Lines still buffered have to reach the disk first; otherwise the sizes and the search
        // would miss them.
        FlushLogs();
        QStringList logs;
        for (QDirIterator it(LogFolder(), {u"*.log"_s}, QDir::Files, QDirIterator::Subdirectories);
             it.hasNext();)
            logs << it.next();
        if (logs.isEmpty())
            return;
        // A directory gives its files in no fixed order; sorted, the same byte picks the same log
        // when an input is replayed.
        logs.sort();
        const QString changed = logs.at(program.Pick(logs.size()));
        const int how = program.Pick(4);
        const qint64 size = QFileInfo(changed).size();
        // Between 0 and 255 parts in 256 of the size, so a log that is not empty gets shorter each
        // time: 1000 bytes with a byte of 128 are cut to 500.
        const qint64 cutTo = size * program.Byte() / 256;
        SLogSearchQuery query;
        query.text = program.Pick(2) ? u"e"_s : QString::fromUtf8(program.Bytes(8));
        // Both flags are shared with the search's own threads, so they have to be atomic.
        std::atomic<bool> done = false;
        std::atomic<bool> cut = false;
        const auto change = [&] {
            // Results may arrive many times and from several threads; the exchange lets just the
            // first caller through, so the file is changed once.
            if (cut.exchange(true))
                return;
            switch (how) {
            case 0:
                QFile::resize(changed, cutTo);
                break;
            case 1:
                QFile::resize(changed, 0);
                break;
            case 2:
                QFile::remove(changed);
                break;
            default: {
                // Adds one line of 4096 characters and its line end, so a reader that took the
                // size earlier meets more than it expected.
                QFile file(changed);
                if (file.open(QIODevice::Append))
                    file.write(QByteArray(4096, 'x') + "\r\n");
                break;
            }
            }
        };
        CLogSearch search(LogFolder(), u"Status"_s);
        // The change hangs on a result, which puts it in the middle of a running search rather
        // than before or after it.
        search.Start(
            query, [&](const SLogSearchResult&) { change(); }, [&] { done = true; });
        // The callbacks refer to locals of this function, so the threads must have ended before it
        // returns.
        search.Wait();
        // A search without a hit has not changed anything yet, so the change is made here; after a
        // hit this call does nothing.
        change();
        // Wait has returned by now, so a flag still unset means the end was never reported.
        if (!done) {
            std::fprintf(stderr, "session_fuzzer: a search over a changed log never ended\n");
            std::abort();
        }
    }

    // A bouncer lists many networks, then removes most of them at once,
    // some listed again or renamed in the same burst; their end may come
    // within this input or the next step.
    void BouncerNetworks(CProgram& program, SBudget& budget)
    {
        const QByteArray caps = "batch soju.im/bouncer-networks soju.im/bouncer-networks-notify";
        // Plays the whole opening in one burst: the capabilities are offered and acknowledged, the
        // missing-MOTD reply ends the welcome, and a batch for the listing is opened.
        QByteArray lines = ":srv CAP * LS :" + caps + "\n:srv CAP * ACK :" + caps + "\n:srv 422 " +
                           S().OwnNick().toUtf8() +
                           " :No MOTD\n:srv BATCH +l soju.im/bouncer-networks\n";
        // From 2 to 25 networks, which keeps the whole burst below the limit of 96 lines when it
        // comes first in an input.
        const int count = 2 + program.Pick(24);
        for (int id = 0; id < count; ++id)
            lines += "@batch=l :srv BOUNCER NETWORK " + QByteArray::number(id) + " name=n" +
                     QByteArray::number(id) + "\n";
        lines += ":srv BATCH -l\n";
        for (int id = 0; id < count; ++id) {
            const QByteArray network = ":srv BOUNCER NETWORK " + QByteArray::number(id);
            switch (program.Pick(4)) {
            case 0:
                break;
            case 1:
                // Removed and listed again under its old id. All networks that return share the
                // name "back", so several of them clash.
                lines += network + " *\n" + network + " name=back\n";
                break;
            case 2:
                // Gives a name that may belong to another network: with 5 networks, number 1
                // becomes "n4", the name number 4 was listed under.
                lines += network + " name=n" + QByteArray::number(count - id) + "\n";
                break;
            default:
                lines += network + " *\n";
                break;
            }
        }
        Deliver(lines, budget);
        if (program.Pick(2))
            QCoreApplication::processEvents();
    }

    // From 1 to 766, so a size is never zero.
    static int Size(CProgram& program) { return 1 + program.Byte() * 3; }

    void Resize(CProgram& program)
    {
        // Two statements and not two arguments of resize, since C++ leaves the order open in which
        // arguments are evaluated, and the width byte has to come first.
        const int width = Size(program);
        const int height = Size(program);
        m_frame->resize(width, height);
    }

    // Through the framer, as the reader hands lines over: a piece with a line
    // feed in it makes two lines.
    void Deliver(const QByteArray& bytes, SBudget& budget)
    {
        QStringList lines;
        // A new framer for each call, so no unfinished piece from an earlier step is joined to
        // this one.
        CLineFramer framer;
        framer.Feed(bytes.constData(), bytes.size(), kCodepageUtf8, lines);
        // Ends the last piece, which would otherwise stay pending in the framer and be lost with
        // it.
        framer.Feed("\n", 1, kCodepageUtf8, lines);
        for (const QString& line : lines) {
            // What is left of the burst is dropped, so a bouncer list or a batch may remain
            // without its end.
            if (budget.lines <= 0)
                return;
            --budget.lines;
            // Looked up for each line, not held across them; when the second network is gone, the
            // first one takes the line.
            CSession* second = m_toSecond ? Second() : nullptr;
            (second ? *second : S()).HandleServerLine(line);
            // Has to come before any event is processed, because UpdateChecks must connect to a
            // new check before it can finish.
            CheckUpdateChecks();
        }
    }

    QString Nick(CProgram& program)
    {
        switch (program.Pick(8)) {
        case 0:
            return S().OwnNick();
        case 1:
            return u"bob"_s;
        case 2:
            return u"alice"_s;
        case 3:
            return u"op"_s;
        case 4:
            // Differs from "bob" in case alone, so the two must be treated as one nick where names
            // are compared.
            return u"BOB"_s;
        case 5:
            // An empty nick leaves a gap between two spaces, which shifts the parameters behind
            // it.
            return QString();
        case 6:
            // u0 to u62 also occur in the lists made by Names, so these often hit an existing
            // member.
            return u"u"_s + QString::number(program.Byte());
        default:
            return QString::fromUtf8(program.Bytes(16));
        }
    }

    static QString Channel(CProgram& program)
    {
        switch (program.Pick(7)) {
        case 0:
            return u"#a"_s;
        case 1:
            return u"#b"_s;
        case 2:
            return u"#A"_s;
        case 3:
            return u"#"_s;
        case 4:
            // BeginInput announces "#" as the one channel type, so this is no channel until an
            // ISupport line allows "&".
            return u"&local"_s;
        case 5:
            return u"#"_s + QString(60, u'c');
        default:
            return u"#"_s + QString::fromUtf8(program.Bytes(16));
        }
    }

    QString Target(CProgram& program) { return program.Pick(2) ? Channel(program) : S().OwnNick(); }

    static QString Text(CProgram& program, SBudget& budget)
    {
        switch (program.Pick(10)) {
        case 0:
            return u"hello there"_s;
        case 1:
            return QString();
        case 2:
            return u"\x01VERSION\x01"_s;
        case 3:
            // The literal is cut after the escape: a hex escape takes every hex digit that
            // follows, so the A and C of ACTION would become part of the number. The same goes for
            // the b of "bold" below.
            return u"\x01"
                   "ACTION waves\x01"_s;
        case 4:
            return u"\x02"
                   "bold\x02 \x03"
                   "04,12colour\x0f \x1funder\x16 done"_s;
        case 5: {
            // One word far wider than any window.
            qsizetype length = 500 * (1 + program.Pick(48));
            // The wanted length is 500 to 24000 in steps of 500. With the budget spent it becomes
            // zero and the text is empty, but the bytes are read all the same.
            length = std::min(length, budget.text);
            budget.text -= length;
            return QString(length, QChar(u'a' + program.Pick(26)));
        }
        case 6: {
            // Five characters a word, so the count is limited to the words that still fit: with 12
            // characters left, 2 words.
            qsizetype count = std::min<qsizetype>(program.Byte(), budget.text / 5);
            budget.text -= count * 5;
            return u"word "_s.repeated(count);
        }
        case 7:
            return u"see http://example.org/x?y=1 and www.example.com/"_s;
        case 8:
            // Two-byte letters, a character outside the basic plane that takes two QChars, and
            // right-to-left text in one line, for the code that measures and breaks it.
            return u"\u00e4\u00f6\u00fc \U0001F600 \u05e9\u05dc\u05d5\u05dd"_s;
        default:
            return QString::fromUtf8(program.Bytes(64));
        }
    }

    QString Names(CProgram& program)
    {
        // Includes marks that the 005 line of BeginInput does not announce, such as % and ~, so
        // they turn up both as known prefixes and as part of a name.
        static const std::array kPrefixes{u""_s, u"@"_s, u"+"_s, u"@+"_s, u"%"_s, u"~"_s};
        QStringList names;
        const int count = program.Pick(64);
        for (int k = 0; k < count; ++k) {
            const QString prefix = kPrefixes[program.Pick(kPrefixes.size())];
            // Numbered names are distinct within one list; the quarter that comes from Nick may
            // repeat a name, be the own nick or be empty.
            names += prefix + (program.Pick(4) == 0 ? Nick(program) : u"u"_s + QString::number(k));
        }
        return names.join(u' ');
    }

    static QString Modes(CProgram& program)
    {
        static const std::array kLetters{u'o', u'v', u'b', u'k', u'l', u'i', u'h', u'q'};
        QString modes(1, program.Pick(2) ? u'+' : u'-');
        // One to four letters, while the MODE template adds two nicks, so a mode can find its
        // parameter missing or leave one over.
        for (int count = 1 + program.Pick(4); count > 0; --count) {
            if (program.Pick(6) == 0)
                modes += program.Pick(2) ? u'+' : u'-';
            modes += kLetters[program.Pick(kLetters.size())];
        }
        return modes;
    }

    static QString ISupport(CProgram& program)
    {
        static const std::array kPrefixes{u"(ov)@+"_s, u"(qaohv)~&@%+"_s, u"(o)@"_s,
                                          u"()"_s,     u"(ov)@"_s,        u"(ovh)@+"_s};
        static const std::array kTypes{u"#"_s, u"#&"_s, u"&#!+"_s, u"u"_s};
        // One more choice than the table has entries: the index just past the end stands for raw
        // bytes. CapLine and Set use the same scheme.
        const int prefix = program.Pick(kPrefixes.size() + 1);
        const int types = program.Pick(kTypes.size() + 1);
        return u"PREFIX="_s +
               (prefix < int(kPrefixes.size()) ? kPrefixes[prefix]
                                               : QString::fromUtf8(program.Bytes(12))) +
               u" CHANTYPES="_s +
               (types < int(kTypes.size()) ? kTypes[types] : QString::fromUtf8(program.Bytes(4)));
    }

    void TemplateLine(CProgram& program, SBudget& budget)
    {
        const QString me = S().OwnNick();
        const auto from = [&] { return u":"_s + Nick(program) + u"!u@h "_s; };
        QString line;
        // The cases 0 to 39 and the default make 41. A new template needs a higher count as well,
        // or it never comes up.
        switch (program.Pick(41)) {
        case 0:
            line = from() + u"JOIN :"_s + Channel(program);
            break;
        case 1:
            line = u":"_s + me + u"!u@h JOIN "_s + Channel(program);
            break;
        case 2:
            line = from() + u"PART "_s + Channel(program) + u" :"_s + Text(program, budget);
            break;
        case 3:
            line = u":"_s + me + u"!u@h PART "_s + Channel(program);
            break;
        case 4:
            line = from() + u"KICK "_s + Channel(program) + u' ' + Nick(program) + u" :"_s +
                   Text(program, budget);
            break;
        case 5:
            line = from() + u"KICK "_s + Channel(program) + u' ' + me + u" :out"_s;
            break;
        case 6:
            line = u":srv 353 "_s + me + u" = "_s + Channel(program) + u" :"_s + Names(program);
            break;
        case 7:
            line = u":srv 366 "_s + me + u' ' + Channel(program) + u" :End of /NAMES list."_s;
            break;
        case 8:
            line = from() + u"MODE "_s + Channel(program) + u' ' + Modes(program) + u' ' +
                   Nick(program) + u' ' + Nick(program);
            break;
        case 9:
            line = from() + u"NICK :"_s + Nick(program);
            break;
        case 10:
            // Later steps that ask for the own nick build their lines with whatever name the
            // session takes from this one.
            line = u":"_s + me + u"!u@h NICK :"_s + Nick(program);
            break;
        case 11:
            line = from() + u"QUIT :"_s + Text(program, budget);
            break;
        case 12:
            line = from() + u"PRIVMSG "_s + Target(program) + u" :"_s + Text(program, budget);
            break;
        case 13:
            line = from() + u"NOTICE "_s + Target(program) + u" :"_s + Text(program, budget);
            break;
        case 14:
            line = from() + u"PRIVMSG "_s + me + u" :\x01VERSION\x01"_s;
            break;
        case 15:
            // The welcome may carry another nick than the one in use, and may come again at any
            // point, which is what CheckUpdateChecks watches.
            line = u":srv 001 "_s + Nick(program) + u" :Welcome to the network"_s;
            break;
        case 16:
            line = u"PING :"_s + Text(program, budget);
            break;
        case 17:
            line = u"ERROR :Closing Link: "_s + Text(program, budget);
            break;
        case 18:
            line = u":srv 005 "_s + me + u' ' + ISupport(program) + u" :are supported"_s;
            break;
        case 19:
            line = u":srv 332 "_s + me + u' ' + Channel(program) + u" :"_s + Text(program, budget);
            break;
        case 20:
            line = from() + u"TOPIC "_s + Channel(program) + u" :"_s + Text(program, budget);
            break;
        case 21:
            line = u":srv 433 * "_s + Nick(program) + u" :Nickname is already in use"_s;
            break;
        case 22:
            line =
                u":srv 311 "_s + me + u' ' + Nick(program) + u" u h * :"_s + Text(program, budget);
            break;
        case 23:
            line = u":srv 303 "_s + me + u" :"_s + Nick(program) + u' ' + Nick(program);
            break;
        case 24:
            line = from() + u"INVITE "_s + me + u' ' + Channel(program);
            break;
        case 25:
            line = u":srv 372 "_s + me + u" :- "_s + Text(program, budget);
            break;
        case 26:
            line = u":srv 319 "_s + me + u' ' + Nick(program) + u" :@"_s + Channel(program) +
                   u" +"_s + Channel(program);
            break;
        case 27:
            // The factor is a long long, so the product does not overflow: the time runs from 0 to
            // 4278201045, past the range of a signed 32-bit number.
            line = u":srv 333 "_s + me + u' ' + Channel(program) + u' ' + Nick(program) + u' ' +
                   QString::number(program.Byte() * 16777259LL);
            break;
        case 28:
            line = u":srv 317 "_s + me + u' ' + Nick(program) + u' ' +
                   QString::number(program.Byte()) + u" 1230000000 :seconds idle"_s;
            break;
        case 29: {
            static const std::array kTypes{u"netsplit"_s, u"netjoin"_s, u"labeled-response"_s,
                                           u"chathistory"_s, u"x"_s};
            line = u":srv BATCH +"_s + BatchRef(program) + u' ' +
                   kTypes[program.Pick(kTypes.size())] + u" irc.a irc.b"_s;
            break;
        }
        case 30:
            line = u":srv BATCH -"_s + BatchRef(program);
            break;
        case 31:
            line = from() + (program.Pick(2) ? u"AWAY :"_s + Text(program, budget) : u"AWAY"_s);
            break;
        case 32:
            line = from() + u"ACCOUNT "_s + (program.Pick(2) ? Nick(program) : u"*"_s);
            break;
        case 33:
            line = from() + u"CHGHOST "_s + Nick(program) + u' ' + Text(program, budget);
            break;
        case 34:
            line = from() + u"SETNAME :"_s + Text(program, budget);
            break;
        case 35:
            line = from() + u"JOIN "_s + Channel(program) + u' ' +
                   (program.Pick(2) ? Nick(program) : u"*"_s) + u" :"_s + Text(program, budget);
            break;
        case 36:
            line = from() + u"INVITE "_s + Nick(program) + u' ' + Channel(program);
            break;
        case 37: {
            static const std::array kMonitor{u"730"_s, u"731"_s, u"732"_s, u"733"_s, u"734"_s};
            line = u":srv "_s + kMonitor[program.Pick(kMonitor.size())] + u' ' + me + u" :"_s +
                   Nick(program) + u"!u@h,"_s + Nick(program);
            break;
        }
        case 38:
            // The own nick as the sender, as a server echoes a message back.
            line = u":"_s + me + u"!u@h "_s + (program.Pick(2) ? u"PRIVMSG "_s : u"NOTICE "_s) +
                   Target(program) + u" :"_s + Text(program, budget);
            break;
        case 39:
            // At most 64 raw bytes, which make up to 88 base64 characters.
            line = u"AUTHENTICATE "_s +
                   (program.Pick(2) ? u"+"_s : QString::fromLatin1(program.Bytes(64).toBase64()));
            break;
        default: {
            static const std::array kSasl{u"900"_s, u"903"_s, u"904"_s, u"906"_s, u"908"_s};
            line = u":srv "_s + kSasl[program.Pick(kSasl.size())] + u' ' + me + u" :SASL"_s;
            break;
        }
        }
        if (program.Pick(4) == 0)
            line = Tags(program, budget) + u' ' + line;
        // Raw pieces have passed through fromUtf8, which replaces invalid sequences, so a template
        // line is valid UTF-8. Invalid bytes reach the framer through RawLine.
        Deliver(line.toUtf8(), budget);
    }

    void RawLine(CProgram& program, SBudget& budget) { Deliver(program.Bytes(255), budget); }

    // A policy that sends the connection to the port that refuses it.
    QString StsValue() const
    {
        return u"sts=port="_s + QString::number(m_refusingPort) + u",duration=60"_s;
    }

    // A few references, so that lines often name a batch opened before.
    static QString BatchRef(CProgram& program) { return u"r"_s + QString::number(program.Pick(4)); }

    // The tags today's servers send, with fuzzed values and raw ones.
    QString Tags(CProgram& program, SBudget& budget)
    {
        QStringList tags;
        for (int count = 1 + program.Pick(3); count > 0; --count) {
            switch (program.Pick(6)) {
            case 0:
                // Hours run from 10 to 23 and minutes from 00 to 09, so the time is well formed;
                // malformed tags come from the raw case.
                tags << u"time=2026-12-16T"_s + QString::number(10 + program.Pick(14)) + u":0"_s +
                            QString::number(program.Pick(10)) + u":00.000Z"_s;
                break;
            case 1:
                tags << u"batch="_s + BatchRef(program);
                break;
            case 2:
                tags << u"account="_s + Nick(program);
                break;
            case 3:
                tags << u"label="_s + QString::number(program.Byte());
                break;
            case 4:
                // A text with a space in it, such as "hello there", ends the tags early, and the
                // rest is read as the start of the line.
                tags << u"msgid="_s + Text(program, budget);
                break;
            default:
                tags << QString::fromUtf8(program.Bytes(24));
                break;
            }
        }
        return u'@' + tags.join(u';');
    }

    // The capability talk in any state: listings with and without more to
    // come, answers to what was and was not asked for, and the lines that
    // change nothing.
    void CapLine(CProgram& program, SBudget& budget)
    {
        static const std::array kSubcommands{u"LS"_s,  u"ACK"_s,  u"NAK"_s, u"NEW"_s,
                                             u"DEL"_s, u"LIST"_s, u"ls"_s,  u"Ack"_s};
        // Filled on the first call and kept. That holds for StsValue() too, since the port is set
        // once in the constructor.
        static const std::array kNames{u"multi-prefix"_s,
                                       u"server-time"_s,
                                       u"sasl"_s,
                                       u"sasl=PLAIN"_s,
                                       u"sasl=EXTERNAL"_s,
                                       u"sasl="_s,
                                       u"sasl=,,"_s,
                                       u"-multi-prefix"_s,
                                       u"-server-time"_s,
                                       u"-sasl"_s,
                                       u"away-notify"_s,
                                       u"account-notify"_s,
                                       u"account-tag"_s,
                                       u"extended-join"_s,
                                       u"chghost"_s,
                                       u"setname"_s,
                                       u"invite-notify"_s,
                                       u"echo-message"_s,
                                       u"batch"_s,
                                       u"labeled-response"_s,
                                       u"cap-notify"_s,
                                       u"message-tags"_s,
                                       u"sasl=SCRAM-SHA-256,PLAIN"_s,
                                       StsValue(),
                                       u"sts=duration=0"_s,
                                       u"draft/x=a=b"_s,
                                       u"="_s,
                                       u"-"_s,
                                       u"*"_s,
                                       u":"_s};
        const QString target = program.Pick(2) ? u"*"_s : S().OwnNick();
        const QString subcommand = kSubcommands[program.Pick(kSubcommands.size())];
        // A "*" before the list says that another line of the same list follows, which may never
        // come.
        const bool more = program.Pick(2);
        const int form = program.Pick(4);
        QStringList names;
        for (int count = program.Pick(6); count > 0; --count) {
            const int pick = program.Pick(kNames.size() + 1);
            names << (pick < int(kNames.size()) ? kNames[pick]
                                                : QString::fromUtf8(program.Bytes(12)));
        }
        if (form == 3) {
            // A list past the limit of what is collected, names all distinct.
            const int count = program.Byte() * 64;
            // Up to 16320 names, c0, c1 and so on, each charged with its length and one space, so
            // the character budget may end the list sooner.
            for (int k = 0; k < count && budget.text > 0; ++k) {
                names << u"c"_s + QString::number(k);
                budget.text -= names.last().size() + 1;
            }
            // A name the program may know at the very end, where the limit on what is collected
            // decides whether it still counts.
            names << kNames[program.Pick(kNames.size())];
        }
        QString line = u":srv CAP "_s + target + u' ' + subcommand + (more ? u" *"_s : QString());
        // Without a colon a single name is the list.
        if (form == 0 && !names.isEmpty())
            line += u' ' + names.first();
        else
            line += u" :"_s + names.join(u' ');
        Deliver(line.toUtf8(), budget);
    }

    // The first is the host of the saved server with its passwords; the other two have none saved.
    // BeginInput drops the kept policies for the hosts in this list, so a host added here is
    // covered there too.
    static constexpr std::array<QStringView, 3> kHosts{u"127.0.0.1", u"127.0.0.2", u"127.0.0.3"};

    // "/server" and "/serversecure" typed, to the saved server and to
    // others, now and then with a kept policy for the host, which sends
    // either to TLS without a question. Every host is a loopback address on
    // the refusing port, so nothing leaves the machine.
    void ChangeServer(CProgram& program)
    {
        const QString command = program.Pick(2) ? u"/server "_s : u"/serversecure "_s;
        const QString host = kHosts[program.Pick(kHosts.size())].toString();
        if (program.Pick(2))
            L().StsPolicies().Apply(host, m_refusingPort, 60);
        // Entered directly and not through Key, whose check would refuse both commands. The port
        // written here is what keeps that harmless, so it must remain the refusing one.
        Input().setText(command + host + u' ' + QString::number(m_refusingPort));
        PressKey(&Input(), Qt::Key_Return);
    }

    void ShowWindow(CProgram& program)
    {
        CChannelBar& bar = Bar();
        switch (program.Pick(3)) {
        case 0: {
            // The byte is scaled to the width: 128 on a bar 240 wide clicks at 120, and 255 still
            // falls inside.
            Click(&bar, QPointF(program.Byte() * bar.width() / 256.0, bar.height() / 2.0));
            break;
        }
        case 1:
            m_frame->OnNextChan();
            break;
        default:
            // The index is not limited to the windows that exist, so values past the last one are
            // tried as well.
            L().ActivateWindow(program.Byte());
            break;
        }
    }

    void Paint(CProgram& program, SBudget& budget)
    {
        const int width = Size(program);
        const int height = Size(program);
        const int what = program.Pick(4);
        // The three bytes are read before this test, so a paint that is skipped takes as much of
        // the input as one that runs.
        if (budget.paints <= 0)
            return;
        --budget.paints;
        m_frame->resize(width, height);
        // Stays the target for choice 0, and for choice 3 when the shown window is no channel.
        QWidget* target = m_frame.get();
        if (what == 1)
            target = ShownWindow();
        else if (what == 2)
            target = &Bar();
        else if (what == 3 && ShownChannel())
            target = ShownChannel()->NickList();
        if (target)
            target->grab();
    }

    // Opens a context menu and, from inside its own event loop, runs a few
    // more steps (often more lines from the server), then ends it as the
    // user would or as the program's exit does.
    void Menu(CProgram& program, SBudget& budget, int depth)
    {
        const int kind = program.Pick(5);
        const int inner = program.Pick(8);
        const int ending = program.Pick(4);
        const int choice = program.Byte();
        const QPoint at(program.Byte(), program.Byte());
        // One menu at a time: m_inMenu is a single flag, and a nested menu would clear it while
        // the outer one is still open.
        if (depth > 0 || budget.menus <= 0)
            return;
        --budget.menus;

        QWidget* target = nullptr;
        switch (kind) {
        case 0:
            if (CChannelWindow* channel = ShownChannel())
                target = channel->NickList()->viewport();
            break;
        case 1:
            target = &Input();
            break;
        case 2:
            target = &Bar();
            break;
        case 3:
            target = ShownText();
            break;
        default:
            break;
        }

        bool ran = false;
        const auto inside = [&] {
            // Runs from the timer if a menu's loop turns, or from the call further down if none
            // did; the flag makes sure the steps are not run twice.
            if (ran)
                return;
            ran = true;
            // The inner steps draw on the same program and budget, so Run goes on afterwards from
            // the byte where they stopped.
            for (int k = 0; k < inner && !program.AtEnd() && budget.steps > 0; ++k)
                Step(program, budget, depth + 1);
            EndMenu(ending, choice);
        };
        // If the timer has not fired when this function returns, destroying its context object
        // cancels it. Otherwise the lambda would later use locals that are gone.
        QObject scope;
        // A menu blocks in its own event loop until it is closed. The timer, set beforehand, fires
        // inside that loop and is what gets the steps run and the menu ended.
        QTimer::singleShot(0, &scope, inside);
        m_inMenu = true;
        if (kind == 4) {
            m_frame->PopupMenu()->exec(m_frame->mapToGlobal(at));
        } else if (target) {
            QContextMenuEvent event(QContextMenuEvent::Mouse, at, target->mapToGlobal(at));
            QCoreApplication::sendEvent(target, &event);
        }
        // No menu came up: the steps run all the same.
        if (!ran)
            inside();
        m_inMenu = false;
        CloseMenusAndDialogs();
    }

    void EndMenu(int ending, int choice)
    {
        // Has to come before the menu item is chosen: it may be a paste, and by then its lines
        // would already have run.
        GuardPaste();
        // Null if an inner step has closed the menu, in which case there is nothing left to end.
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu) {
            switch (ending) {
            case 0:
                m_frame->OnExit();
                break;
            case 1:
                menu->close();
                break;
            case 2:
                PressKey(menu, Qt::Key_Escape);
                break;
            default:
                ChooseAction(menu, choice);
                break;
            }
        }
        CloseMenusAndDialogs();
    }

    // As the user picks an item: the item active, then Enter.
    void ChooseAction(QMenu* menu, int choice)
    {
        QList<QAction*> actions;
        for (QAction* action : menu->actions()) {
            if (!action->isSeparator())
                actions += action;
        }
        if (actions.isEmpty())
            return;
        // Separators have been dropped, so the choice falls on a real item, wrapping round when
        // the byte exceeds their number.
        QAction* action = actions.at(choice % actions.size());
        // The main menu's items that would connect, open a browser or ask
        // the network are left alone.
        if (menu == m_frame->PopupMenu() && action->text() != u"&About"_s &&
            action->text() != u"&Options"_s && action->text() != u"E&xit"_s)
            return;
        menu->setActiveAction(action);
        PressKey(menu, Qt::Key_Return);
    }

    static void PressKey(QWidget* widget, int key, Qt::KeyboardModifiers modifiers = {},
                         const QString& text = {})
    {
        // The key may close the widget and delete it, so the release is sent only if it still
        // exists.
        const QPointer<QWidget> alive(widget);
        QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
        QCoreApplication::sendEvent(widget, &press);
        if (!alive)
            return;
        QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
        QCoreApplication::sendEvent(widget, &release);
    }

    // A paste of several lines runs each line of the input line's text with
    // the paste in it as a command; none of them may reach the network.
    void GuardPaste()
    {
        QClipboard* clipboard = QGuiApplication::clipboard();
        const QString pasted = clipboard->text().trimmed();
        // A single line merely lands in the input line, where Key checks the whole text before
        // Return runs it.
        if (!pasted.contains(u'\n'))
            return;
        const CInputLine& input = Input();
        const bool selected = input.hasSelectedText();
        const int start = selected ? input.selectionStart() : input.cursorPosition();
        const int end = selected ? input.selectionEnd() : input.cursorPosition();
        // A selection is replaced by the paste, so the pieces are built as they will stand. With
        // "/ser" before the cursor and "ver x" as the first pasted line, the first piece is
        // "/server x", which neither part shows alone.
        const QString combined = input.text().left(start) + pasted + input.text().mid(end);
        for (const QString& piece : combined.split(u'\n', Qt::SkipEmptyParts)) {
            if (!IsHarmlessCommand(piece.trimmed())) {
                // One refused piece drops the whole clipboard, so the paste that follows finds
                // nothing.
                clipboard->clear();
                return;
            }
        }
    }

    QString Typed(CProgram& program)
    {
        static const std::array kCommands{
            u"/join "_s,      u"/part "_s,   u"/query "_s,    u"/me "_s,       u"/msg "_s,
            u"/nick "_s,      u"/raw "_s,    u"/notify "_s,   u"/unnotify "_s, u"/whois "_s,
            u"/mode "_s,      u"/debug"_s,   u"/wintitle "_s, u"/hallo"_s,     u"/quit "_s,
            u"/disconnect"_s, u"/invite "_s, u"/q "_s,        u"/j "_s,        u"/nosuch "_s};
        switch (program.Pick(6)) {
        case 0:
            return u"hello"_s;
        case 1:
            return kCommands[program.Pick(kCommands.size())] + Nick(program);
        case 2:
            return kCommands[program.Pick(kCommands.size())] + Channel(program);
        case 3:
            // The first character of a channel, or of the numbered members that Names makes, for a
            // Tab that follows.
            return program.Pick(2) ? u"#"_s : u"u"_s;
        case 4:
            return kCommands[program.Pick(kCommands.size())] + QString::fromUtf8(program.Bytes(32));
        default:
            return QString::fromUtf8(program.Bytes(48));
        }
    }

    void Type(CProgram& program)
    {
        QString text = Typed(program);
        // Keeps the text on one line, as the command check in Key reads it as a single command.
        text.replace(u'\n', u' ').replace(u'\r', u' ');
        // An insert joins what earlier steps left, so a refused command can grow out of harmless
        // pieces. That is why the check is made at Return and not here.
        if (program.Pick(2))
            Input().insert(text);
        else
            Input().setText(text);
        if (program.Pick(2))
            Key(program);
    }

    void Key(CProgram& program)
    {
        CInputLine& input = Input();
        switch (program.Pick(8)) {
        // Two cases for Return, so entering a line is twice as likely as any other key.
        case 0:
        case 1: {
            const bool plain = program.Pick(2);
            // Checked at this moment because the text may also come from the history, an insert or
            // a paste. With Control held the text does not go through this check.
            if (!plain && !IsHarmlessCommand(input.text().trimmed())) {
                input.clear();
                return;
            }
            PressKey(&input, Qt::Key_Return, plain ? Qt::ControlModifier : Qt::NoModifier);
            break;
        }
        case 2:
            PressKey(&input, Qt::Key_Tab);
            break;
        case 3:
            PressKey(&input, Qt::Key_Up);
            break;
        case 4:
            PressKey(&input, Qt::Key_Down);
            break;
        case 5:
            PressKey(&input, Qt::Key_Back);
            break;
        case 6:
            // One more than the length, so the position behind the last character is reached too
            // and an empty text gives 0.
            input.setCursorPosition(program.Byte() % (input.text().size() + 1));
            break;
        default: {
            const QChar letter(u'a' + program.Pick(26));
            PressKey(&input, Qt::Key_A + (letter.unicode() - u'a'), {}, QString(letter));
            break;
        }
        }
    }

    void Set(CProgram& program)
    {
        // Ordinary numbers, negative ones, both ends of the 32-bit range, words and nothing at
        // all, so number and text settings each meet values that do not fit them.
        static const std::array kValues{u"0"_s,           u"1"_s,   u"-1"_s,   u"5"_s,
                                        u"80"_s,          u"300"_s, u"9999"_s, u"2147483647"_s,
                                        u"-2147483648"_s, u"abc"_s, u""_s,     u"Sans"_s};
        // Taken from the list that IsHarmlessCommand also uses, so Return can be pressed below
        // without asking it.
        const QString key = kSettableKeys[program.Pick(kSettableKeys.size())];
        const int value = program.Pick(kValues.size() + 1);
        Input().setText(
            u"/set "_s + key + u' ' +
            (value < int(kValues.size()) ? kValues[value] : QString::fromUtf8(program.Bytes(12))));
        PressKey(&Input(), Qt::Key_Return);
    }

    // A press and its release at once: a press held longer becomes a
    // hold, which opens a menu.
    static void Click(QWidget* widget, const QPointF& at)
    {
        // The press may already close the widget, and then the release has nowhere to go.
        const QPointer<QWidget> alive(widget);
        QMouseEvent press(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &press);
        if (!alive)
            return;
        QMouseEvent release(QEvent::MouseButtonRelease, at, widget->mapToGlobal(at), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &release);
    }

    // A tap on a line copies it.
    void Tap(CProgram& program)
    {
        CTextWindow* text = ShownText();
        // Read before the null test, so the step takes one byte whatever is shown.
        const int y = program.Byte();
        if (text)
            Click(text, QPointF(text->width() / 2.0, y * text->height() / 256.0));
    }

    void Scroll(CProgram& program)
    {
        CTextWindow* text = ShownText();
        // From -6 to 6 notches of 120 units, the usual size of one wheel notch in Qt; 0 sends a
        // wheel event that moves nothing.
        const int steps = program.Pick(13) - 6;
        if (!text)
            return;
        const QPointF at(text->width() / 2.0, text->height() / 2.0);
        QWheelEvent wheel(at, text->mapToGlobal(at), QPoint(), QPoint(0, steps * 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(text, &wheel);
    }

    void SelectMember(CProgram& program)
    {
        const int row = program.Byte();
        // Reaches one row past the last, and gives 0 for an empty list, so SelectRow also meets
        // rows that do not exist.
        if (CChannelWindow* channel = ShownChannel())
            channel->NickList()->SelectRow(row % (channel->NickList()->RowCount() + 1));
    }

    void DoubleTapMember(CProgram& program)
    {
        const int row = program.Byte();
        CChannelWindow* channel = ShownChannel();
        if (!channel)
            return;
        CNickList* list = channel->NickList();
        list->SelectRow(row % (list->RowCount() + 1));
        QWidget* viewport = list->viewport();
        const QRect rect = list->visualRect(list->currentIndex());
        // Without a current row there is no rectangle, and the double tap goes to the corner of
        // the list instead.
        const QPointF at = rect.isValid() ? QPointF(rect.center()) : QPointF(1, 1);
        QMouseEvent tap(QEvent::MouseButtonDblClick, at, viewport->mapToGlobal(at), Qt::LeftButton,
                        Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &tap);
    }

    // Members are destroyed in reverse order, so the application, declared first, would outlive
    // the window and the folder.
    std::unique_ptr<QApplication> m_app;
    QTemporaryDir m_folder;
    int m_refusingPort = 0;
    // Server lines go to the second network.
    bool m_toSecond = false;
    CSettings m_baseline;
    CScriptedPrompt m_prompt;
    std::unique_ptr<CMainFrame> m_frame;
    int m_inputs = 0;
    QTimer m_watchdog;
    // True while Menu has its popup up; it tells the watchdog to keep its hands off.
    bool m_inMenu = false;
};

} // namespace

// An input that runs for seconds is a finding here (a repaint that never
// ends), not something to wait for: libFuzzer's own limit is twenty minutes.
// Given first, so a -timeout on the command line still wins.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // libFuzzer goes on using the argument list after this function returns, so the vector and the
    // option text are static.
    static std::vector<char*> arguments;
    static char timeout[] = "-timeout=30";
    arguments.assign(*argv, *argv + *argc);
    arguments.insert(arguments.begin() + 1, timeout);
    // The closing null is part of the array but not of the count: "f corpus" becomes "f
    // -timeout=30 corpus" and null, so four entries and a count of 3.
    arguments.push_back(nullptr);
    *argc = static_cast<int>(arguments.size()) - 1;
    *argv = arguments.data();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Never destroyed: the session would otherwise outlive the application
    // object at exit.
    static CSessionFuzzer* fuzzer = new CSessionFuzzer;
    // The session is built on the first call, so its start-up is charged to the first input alone.
    fuzzer->Run(data, size);
    return 0;
}
