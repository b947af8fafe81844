#pragma once

#include <QByteArray>
#include <QByteArrayList>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

// One IRC server on 127.0.0.1 for one client. It registers the client, puts
// it into the channel, answers its CAP negotiation and PINGs, and notes when
// each PONG arrives, so a burst can be timed from its first byte to the reply.
class CLoopbackServer
{
public:
    using Clock = std::chrono::steady_clock;
    static constexpr char kChannel[] = "#bench";
    static constexpr char kServerName[] = "irc.bench";

    // Called on the reader thread for any command the server does not handle
    // itself (all but PING, PONG, CAP, NICK and USER), with the command in
    // upper case, the line without its prefix and the client's nick; returns
    // the whole lines to send back, or nothing.
    using Answer = std::function<QByteArray(const QByteArray& command, const QByteArray& line,
                                            const QByteArray& nick)>;

    // Without an answer every other command goes unanswered; with one, a
    // command before the welcome gets 451 as from a real server.
    explicit CLoopbackServer(Answer answer = {});
    ~CLoopbackServer();
    CLoopbackServer(const CLoopbackServer&) = delete;
    CLoopbackServer& operator=(const CLoopbackServer&) = delete;

    int Port() const { return m_port; }
    QByteArray Nick() const;

    // Accepts the client and registers it with 001; with join also sends the
    // JOIN of its own nick, its own name in 353 and the 366, otherwise the
    // JOIN is left to the caller. True once the client has answered a PING
    // sent after all that.
    bool AcceptAndJoin(std::chrono::seconds timeout, bool join);

    // The client's own JOIN of the channel, as the server echoes it.
    QByteArray JoinLine() const;

    // Sends the chunks (each a run of whole lines) and then a PING; the
    // seconds from the first byte to the PONG, or a negative number when the
    // client neither read everything nor answered within the timeout.
    double SendAndAwaitPong(const QByteArrayList& chunks, std::chrono::seconds timeout);

    // When the client last sent anything but PING or PONG (its keep-alive);
    // the clock's epoch before that.
    Clock::time_point LastHeard() const;

private:
    void ReadLoop();
    void HandleLine(const QByteArray& line);
    bool Send(const QByteArray& bytes, Clock::time_point deadline);
    bool WaitFor(const QByteArray& token, Clock::time_point deadline, Clock::time_point* when);

    int m_listener = -1;
    int m_peer = -1;
    int m_port = 0;
    int m_pings = 0;
    std::thread m_reader;
    std::mutex m_sendMutex;
    const Answer m_answer;

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    QByteArray m_nick;
    bool m_hasUser = false;
    bool m_capOpen = false;
    bool m_welcomeSent = false;
    bool m_welcomed = false;
    bool m_closed = false;
    Clock::time_point m_lastHeard;
    std::map<QByteArray, Clock::time_point> m_pongs;
};
