/*
 * Turns one line of input into calls on the session. Execute sends plain text to the shown
 * conversation; a line that begins with "/" is cut into word and arguments by SCommandLine::Parse,
 * and the handler FindHandler picks for the word gets both. Handlers build an IRC line or change
 * settings, and report to the Status window or the shown one. Nothing is remembered between two
 * lines: what lasts is in the session, in theSettings and in the settings of the session's
 * network.
 */
#include "CCommands.h"

#include "CSettings.h"
#include "EventTexts.h"
#include "ICommandSession.h"
#include "NetworkFiles.h"
#include "SettingKeyTable.h"
#include "TextCompare.h"
#include "ThemeChoice.h"

#include <array>

using namespace Qt::Literals::StringLiterals;

namespace {

// Taken by ChangeServer when no port is typed, for /server and /serversecure alike.
constexpr std::int32_t kDefaultServerPort = 6667;
// CTCP puts this byte at both ends of a message body to mark it as a request such as ACTION.
constexpr QChar kCtcpDelimiter = QChar(0x01);

} // namespace

// Drops the first character without looking at it, so the text must begin with "/", which Execute
// has tested.
CCommands::SCommandLine CCommands::SCommandLine::Parse(const QString& text)
{
    SCommandLine line;
    line.text = text;
    const qsizetype space = text.indexOf(u' ');
    // The length leaves out the slash: "/Join #a" has its space at 5, so mid(1, 4) gives "Join",
    // then "join". A lone "/" gives an empty word.
    line.word = (space < 0 ? text.mid(1) : text.mid(1, space - 1)).toLower();
    if (space >= 0)
        line.arguments = text.mid(space + 1).trimmed();
    // Cut from the arguments alone: Word(0) is the first argument, not the command.
    line.words = CTokenizer(line.arguments);
    return line;
}

// Never returns null, so Execute calls the result unchecked. Rows must be in lower case, because
// Parse lowers the typed word and the comparison is exact.
CCommands::Handler CCommands::FindHandler(const QString& word)
{
    // One row per command, compared in this order; the comment shows a typed line.
    static constexpr std::array kCommands{
        SCommand{u"raw", &CCommands::OnRaw},                   // /raw PRIVMSG #a :hi
        SCommand{u"connect", &CCommands::OnConnect},           // /connect oftc
        SCommand{u"disconnect", &CCommands::OnDisconnect},     // /disconnect oftc
        SCommand{u"network", &CCommands::OnNetwork},           // /network oftc
        SCommand{u"server", &CCommands::OnServer},             // /server irc.example.org 6667
        SCommand{u"serversecure", &CCommands::OnServerSecure}, // /serversecure irc.example.org 6697
        SCommand{u"join", &CCommands::OnJoin},                 // /join #a key
        SCommand{u"j", &CCommands::OnJoin},                    // /j #a
        SCommand{u"query", &CCommands::OnQuery},               // /query bob
        SCommand{u"q", &CCommands::OnQuery},                   // /q bob
        SCommand{u"nick", &CCommands::OnNick},                 // /nick robert
        SCommand{u"me", &CCommands::OnMe},                     // /me waves
        SCommand{u"debug", &CCommands::OnDebug},               // /debug
        SCommand{u"wintitle", &CCommands::OnWinTitle},         // /wintitle Tarvo at work
        SCommand{u"hallo", &CCommands::OnHallo},               // /hallo
        SCommand{u"mode", &CCommands::OnMode},                 // /mode +o bob
        SCommand{u"part", &CCommands::OnPart},                 // /part #a gone fishing
        SCommand{u"whois", &CCommands::OnWhois},               // /whois bob
        SCommand{u"w", &CCommands::OnWhois},                   // /w bob
        SCommand{u"msg", &CCommands::OnMsg},                   // /msg bob hello there
        SCommand{u"set", &CCommands::OnSet},                   // /set NicklistWidth 80
        SCommand{u"quit", &CCommands::OnQuit},                 // /quit good night
        SCommand{u"notify", &CCommands::OnNotify},             // /notify bob
        SCommand{u"unnotify", &CCommands::OnUnnotify},         // /unnotify bob
        SCommand{u"invite", &CCommands::OnInvite},             // /invite bob #a
    };
    for (const SCommand& row : kCommands) {
        if (row.word == word)
            return row.handler;
    }
    // An empty word ends up here too.
    return &CCommands::OnOther; // /away back soon
}

void CCommands::Execute(const QString& text, bool asPlainText)
{
    // An empty typed line does nothing, but an empty line given as plain text goes on to
    // SendMessage.
    if (text.isEmpty() && !asPlainText)
        return;
    if (asPlainText || !text.startsWith(u'/')) {
        SendMessage(text);
    } else {
        const SCommandLine line = SCommandLine::Parse(text);
        (this->*FindHandler(line.word))(line);
    }
    // The echo of an own message would otherwise mark the shown window.
    m_session.ClearShownActivity();
}

// Guards SendMessage and OnMe, which use the shown window's name as the target of a PRIVMSG; other
// kinds of window have no one to talk to.
bool CCommands::IsConversationShown() const
{
    const ChatWindowKind kind = m_session.ShownWindowKind();
    return kind == ChatWindowKind::Channel || kind == ChatWindowKind::Query;
}

void CCommands::SendMessage(const QString& text)
{
    if (!IsConversationShown())
        return;
    const QString window = m_session.ShownWindowName();
    // The colon makes all that follows one parameter, so the text may hold spaces.
    m_session.SendOwnMessage(window, u"PRIVMSG "_s + window + u" :"_s + text);
    // Such a server sends the message back, and adding it here would show it twice.
    if (m_session.ServerEchoesMessages())
        return;
    // Shown also when it could not be sent.
    m_session.AddWindowLine(window, FormatMessageText(m_session.OwnNick(), text),
                            theSettings.ForegroundColor);
}

void CCommands::OnRaw(const SCommandLine& line)
{
    // Goes out as typed apart from the trimmed ends, inner runs of spaces included, unlike text
    // taken from Rest().
    m_session.SendLine(line.arguments);
}

void CCommands::OnConnect(const SCommandLine& line)
{
    // Without a name this is the session's own connection. With one, a false result means that no
    // network is called that.
    if (line.arguments.isEmpty())
        m_session.Connect();
    else if (!m_session.ConnectNetwork(line.Word(0)))
        ShowUnknownNetwork(line.Word(0));
}

void CCommands::OnDisconnect(const SCommandLine& line)
{
    if (line.arguments.isEmpty())
        m_session.Disconnect();
    else if (!m_session.DisconnectNetwork(line.Word(0)))
        ShowUnknownNetwork(line.Word(0));
}

void CCommands::OnNetwork(const SCommandLine& line)
{
    if (line.arguments.isEmpty()) {
        m_session.AddStatusLine(u"Networks: "_s + m_session.NetworkNames().join(u", "_s),
                                theSettings.ForegroundColor);
    } else if (!m_session.ShowNetwork(line.Word(0))) {
        ShowUnknownNetwork(line.Word(0));
    }
}

void CCommands::ShowUnknownNetwork(const QString& name)
{
    m_session.AddStatusLine(u"No network named "_s + name + u". Networks: "_s +
                                m_session.NetworkNames().join(u", "_s),
                            theSettings.ForegroundColor);
}

void CCommands::OnServer(const SCommandLine& line)
{
    ChangeServer(line, false);
}

void CCommands::OnServerSecure(const SCommandLine& line)
{
    ChangeServer(line, true);
}

// The order matters: the old connection ends before its settings change, and the new one starts
// when all three are set. PasswordServer is left alone, so passwords entered for the former server
// stay bound to that one.
void CCommands::ChangeServer(const SCommandLine& line, bool secure)
{
    m_session.Disconnect();
    CSettings& network = m_session.NetworkSettings();
    network.Server = BoundSettingText(line.Word(0));
    // Without a second word the port goes back to 6667 instead of keeping the last one: after a
    // server on 6697, "/server irc.example.org" connects to 6667.
    if (line.HasSpace())
        ParseSettingInteger(line.Word(1), &network.ServerPort);
    else
        network.ServerPort = kDefaultServerPort;
    network.ServerSecure = secure ? 1 : 0;
    m_session.Connect();
}

void CCommands::OnJoin(const SCommandLine& line)
{
    QString join = u"JOIN "_s + line.Word(0);
    // The arguments are trimmed, so a space means there is a second word, the key. Several
    // channels are joined by commas: "/join #a,#b k1,k2".
    if (line.HasSpace())
        join += u' ' + line.Word(1);
    m_session.SendLine(join);
}

void CCommands::OnQuery(const SCommandLine& line)
{
    // Opens the window only; nothing goes to the server.
    m_session.OpenWindow(ChatWindowKind::Query, line.Word(0));
}

void CCommands::OnNick(const SCommandLine& line)
{
    m_session.SendLine(u"NICK "_s + line.Word(0));
}

void CCommands::OnMe(const SCommandLine& line)
{
    if (!IsConversationShown())
        return;
    const QString window = m_session.ShownWindowName();
    // In #a, "/me waves" sends "PRIVMSG #a :", the delimiter, "ACTION waves" and the delimiter
    // again.
    m_session.SendOwnMessage(window, u"PRIVMSG "_s + window + u" :"_s + kCtcpDelimiter +
                                         u"ACTION "_s + line.arguments + kCtcpDelimiter);
    if (m_session.ServerEchoesMessages())
        return;
    // Gets the bare text, since the delimiters belong to the wire only.
    m_session.AddWindowLine(window, FormatActionText(m_session.OwnNick(), line.arguments),
                            theSettings.ActionColor);
}

void CCommands::OnDebug(const SCommandLine&)
{
    // Kept in theSettings, so one switch serves all networks; the bar must be repainted to show
    // it.
    theSettings.DebugButtonVisible = theSettings.DebugButtonVisible ? 0 : 1;
    m_session.RepaintChannelBar();
}

void CCommands::OnWinTitle(const SCommandLine& line)
{
    m_session.SetMainWindowTitle(line.arguments);
}

void CCommands::OnHallo(const SCommandLine&)
{
    m_session.AddStatusLine(u"was?"_s, theSettings.ForegroundColor);
}

void CCommands::OnMode(const SCommandLine& line)
{
    if (line.arguments.isEmpty())
        return;
    QString mode = u"MODE "_s;
    // "/mode +m" means the channel that is shown.
    const bool isChange = line.arguments.startsWith(u'+') || line.arguments.startsWith(u'-');
    // In #a, "/mode +o bob" becomes "MODE #a +o bob", while "/mode #b +m" names its own target and
    // is sent unchanged.
    if (isChange && m_session.ShownWindowKind() == ChatWindowKind::Channel)
        mode += m_session.ShownWindowName() + u' ';
    m_session.SendLine(mode + line.arguments);
}

void CCommands::OnPart(const SCommandLine& line)
{
    // "/part #a gone fishing" names a channel. Without one the whole argument is the reason:
    // "/part gone fishing" leaves the shown channel, and does nothing when no channel is shown.
    // The test for empty must come first, as at(0) needs a character.
    if (!line.arguments.isEmpty() && m_session.ChannelTypes().contains(line.arguments.at(0))) {
        m_session.SendLine(u"PART "_s + line.Word(0) + u" :"_s + line.Rest());
        return;
    }
    // The window closes when the server confirms.
    if (m_session.ShownWindowKind() == ChatWindowKind::Channel)
        m_session.SendLine(u"PART "_s + m_session.ShownWindowName() + u" :"_s + line.arguments);
}

void CCommands::OnWhois(const SCommandLine& line)
{
    m_session.SendLine(u"WHOIS "_s + line.arguments);
}

void CCommands::OnMsg(const SCommandLine& line)
{
    // Adds no line to a window here, unlike SendMessage. Rest() makes runs of spaces single.
    m_session.SendLine(u"PRIVMSG "_s + line.Word(0) + u" :"_s + line.Rest());
}

// Changes the setting in memory and tells the session. An unknown key matches no entry and gets no
// answer.
void CCommands::OnSet(const SCommandLine& line)
{
    const QString key = line.Word(0);
    const QString value = line.Rest();
    for (const SSettingKey& entry : SettingKeyTable) {
        if (entry.key.compare(key, Qt::CaseInsensitive) != 0)
            continue;
        // A connection key is the network's of the window typed in, and a
        // password typed there is for that network's server as it is now.
        const bool ofNetwork = IsNetworkSettingKey(entry);
        CSettings& settings = ofNetwork ? m_session.NetworkSettings() : theSettings;
        AssignSettingValue(settings, entry, value);
        // Comparing member pointers tells which field the entry stands for. The call follows the
        // assignment because the connection takes over the new value.
        if (entry.number == &CSettings::Codepage)
            m_session.CodepageChanged();
        const bool isSecret = IsSecretSetting(entry);
        // Binds to the server set at this moment, so a later "/set Server" does not take the
        // password along.
        if (isSecret)
            settings.BindPasswordsToServer();
        // Told last, when both the value and the password's binding are in place.
        if (ofNetwork)
            m_session.NetworkSettingSet(entry);
        // A secret's value is shown as empty, so it does not stay readable in the window.
        m_session.AddStatusLine(u"Value '"_s + key + u"' set to '"_s +
                                    (isSecret ? QString() : value) + u"'"_s,
                                theSettings.ModeColor);
        // The value is already stored; a problem with it is only reported.
        if (entry.text == &CSettings::Theme) {
            if (const QString problem = ThemeSettingProblem(theSettings); !problem.isEmpty())
                m_session.AddStatusLine(problem, theSettings.ForegroundColor);
        }
    }
    // Once, after the loop and whatever the key was, so that a new NicklistWidth shows at once.
    m_session.LayOutAgain();
}

void CCommands::OnQuit(const SCommandLine& line)
{
    // The connection stays until the server closes it.
    m_session.SendLine(u"QUIT :"_s + line.arguments);
}

void CCommands::OnNotify(const SCommandLine& line)
{
    const QString nick = line.Word(0);
    m_session.AddNotify(nick);
    m_session.AddStatusLine(u"* Added "_s + nick + u" to notify list"_s, theSettings.ModeColor);
}

void CCommands::OnUnnotify(const SCommandLine& line)
{
    const QString nick = line.Word(0);
    // Stops at the first match, since removing an entry moves those behind it. A name that is not
    // on the list gets no answer.
    for (int i = 0; i < m_session.NotifyCount(); ++i) {
        if (TextEqualsNoCase(m_session.NotifyName(i), nick)) {
            m_session.RemoveNotify(i);
            m_session.AddStatusLine(u"* Removed "_s + nick + u" from notify list"_s,
                                    theSettings.ModeColor);
            return;
        }
    }
}

void CCommands::OnInvite(const SCommandLine& line)
{
    m_session.SendLine(u"INVITE "_s + line.Word(0) + u' ' + line.Word(1));
}

void CCommands::OnOther(const SCommandLine& line)
{
    // Uses the original text because word is lower-cased and arguments are trimmed: "/AWAY back"
    // sends "AWAY back".
    if (theSettings.PassCommandsRaw)
        m_session.SendLine(line.text.mid(1));
    else
        m_session.AddStatusLine(u"Command not found: "_s + line.word, theSettings.ForegroundColor);
}
