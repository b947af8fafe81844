#include "CCommands.h"
#include "CEventScript.h"
#include "CSettings.h"
#include "ICommandSession.h"
#include "ProgramFolder.h"
#include "TextCompare.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdint>
#include <vector>

// Loads arbitrary bytes as Tarvo_events.ini and runs both sections through
// the real command table: every kept line is trimmed, holds no comment and
// no line end, and runs exactly once.
namespace {

// Windows by name with the last opened one shown, a connection that takes
// every line, and nothing else.
class CStubSession : public ICommandSession
{
public:
    QString ShownWindowName() const override { return m_windows[m_shown].name; }
    ChatWindowKind ShownWindowKind() const override { return m_windows[m_shown].kind; }
    void ClearShownActivity() override { ++m_executed; }
    void OpenWindow(ChatWindowKind kind, const QString& name) override
    {
        for (const SWindow& window : m_windows) {
            if (TextEqualsNoCase(window.name, name))
                return;
        }
        m_windows.push_back({name, kind});
        m_shown = m_windows.size() - 1;
    }
    void AddWindowLine(const QString&, const QString&, std::int32_t) override {}
    void AddStatusLine(const QString&, std::int32_t) override {}

    void SendLine(const QString&) override {}
    void Connect() override {}
    void Disconnect() override {}

    CSettings& NetworkSettings() override { return theSettings; }
    const QString& OwnNick() const override { return m_nick; }
    QString ChannelTypes() const override { return QStringLiteral("#&"); }

    int NotifyCount() const override { return static_cast<int>(m_notify.size()); }
    QString NotifyName(int index) const override { return m_notify.at(index); }
    void AddNotify(const QString& nick) override { m_notify << nick; }
    void RemoveNotify(int index) override { m_notify.removeAt(index); }

    void RepaintChannelBar() override {}
    void SetMainWindowTitle(const QString&) override {}
    void LayOutAgain() override {}

    // Each run line ends with exactly one of these.
    int Executed() const { return m_executed; }

    // A channel shown, so that plain text lines are sent as messages.
    void ShowChannel() { OpenWindow(ChatWindowKind::Channel, QStringLiteral("#a")); }

private:
    struct SWindow {
        QString name;
        ChatWindowKind kind;
    };

    std::vector<SWindow> m_windows{{QStringLiteral("Debug"), ChatWindowKind::System},
                                   {QStringLiteral("Status"), ChatWindowKind::System}};
    std::size_t m_shown = 1;
    QString m_nick = QStringLiteral("me");
    QStringList m_notify;
    int m_executed = 0;
};

bool IsKeptLine(const QString& line)
{
    return !line.isEmpty() && line == line.trimmed() && !line.contains(u';') &&
           !line.contains(u'\n') && !line.contains(QChar(0));
}

void RunSection(CEventScript& script, CStubSession& session, int index)
{
    const QStringList before = script.Lines(index);
    for (const QString& line : before) {
        if (!IsKeptLine(line))
            __builtin_trap();
    }
    const int executedBefore = session.Executed();
    script.RunEventSection(index);
    if (session.Executed() - executedBefore != before.size() || script.Lines(index) != before)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static QTemporaryDir folder;
    static const bool folderSet = (SetProgramFolder(folder.path()), true);
    (void)folderSet;
    {
        QFile file(folder.filePath(QStringLiteral("Tarvo_events.ini")));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    // A /set line in one input must not change how the next one runs.
    theSettings.ResetToDefaults();
    CStubSession session;
    CCommands commands(session);
    CEventScript script(commands);
    script.LoadEventScript();
    for (const QString& line : script.Lines(CEventScript::kLeading)) {
        if (!IsKeptLine(line))
            __builtin_trap();
    }
    RunSection(script, session, CEventScript::kConnect);
    session.ShowChannel();
    RunSection(script, session, CEventScript::kJoin);
    return 0;
}
