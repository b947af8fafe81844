#pragma once

#include "CTokenizer.h"

#include <QString>
#include <QStringView>

class ICommandSession;

// One line of user input: a message to the conversation that is shown, or
// "/" and a command from one table, matched in the table's order. Typed
// lines, pasted lines and the events script all come through here.
class CCommands
{
public:
    explicit CCommands(ICommandSession& session) : m_session(session) {}

    // asPlainText sends a line that begins with "/" as a message.
    void Execute(const QString& text, bool asPlainText);

    // A command line taken apart: the word after "/" up to the first space,
    // lower-cased, and the trimmed text after that space, cut into words
    // at runs of spaces.
    struct SCommandLine {
        QString text;
        QString word;
        QString arguments;
        CTokenizer words{QString()};

        static SCommandLine Parse(const QString& text);
        // The whole argument text when it has no space; empty past the last word.
        QString Word(int n) const { return words.GetToken(u' ', n); }
        // After the first word, runs of spaces made single.
        QString Rest() const { return words.GetRest(u' '); }
        bool HasSpace() const { return arguments.contains(u' '); }
    };

    using Handler = void (CCommands::*)(const SCommandLine&);
    struct SCommand {
        QStringView word;
        Handler handler;
    };

private:
    static Handler FindHandler(const QString& word);

    void SendMessage(const QString& text);
    bool IsConversationShown() const;

    void OnRaw(const SCommandLine& line);
    void OnConnect(const SCommandLine& line);
    void OnDisconnect(const SCommandLine& line);
    void OnNetwork(const SCommandLine& line);
    void ShowUnknownNetwork(const QString& name);
    void OnServer(const SCommandLine& line);
    void OnServerSecure(const SCommandLine& line);
    void ChangeServer(const SCommandLine& line, bool secure);
    void OnJoin(const SCommandLine& line);
    void OnQuery(const SCommandLine& line);
    void OnNick(const SCommandLine& line);
    void OnMe(const SCommandLine& line);
    void OnDebug(const SCommandLine& line);
    void OnWinTitle(const SCommandLine& line);
    void OnHallo(const SCommandLine& line);
    void OnMode(const SCommandLine& line);
    void OnPart(const SCommandLine& line);
    void OnWhois(const SCommandLine& line);
    void OnMsg(const SCommandLine& line);
    void OnSet(const SCommandLine& line);
    void OnQuit(const SCommandLine& line);
    void OnNotify(const SCommandLine& line);
    void OnUnnotify(const SCommandLine& line);
    void OnInvite(const SCommandLine& line);
    void OnOther(const SCommandLine& line);

    ICommandSession& m_session;
};
