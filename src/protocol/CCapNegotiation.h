#pragma once

#include "CProofWorker.h"
#include "CSaslAuth.h"
#include "SServerLine.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <bitset>
#include <cstddef>
#include <optional>

class CSettings;
class ISession;

// The capabilities the program knows, in the order it asks for them.
enum class ECap {
    MultiPrefix,
    ServerTime,
    Sasl,
    AwayNotify,
    AccountNotify,
    ExtendedJoin,
    AccountTag,
    ChgHost,
    SetName,
    InviteNotify,
    EchoMessage,
    Batch,
    CapNotify,
    LabeledResponse,
    ReadMarker,
    MessageTags,
    ChatHistory,
    DraftChatHistory,
    ServerTimeIso,
    SelfMessage,
    BouncerNetworks,
    BouncerNetworksNotify,
};

struct SCapName {
    ECap cap;
    QStringView name;
};

// One row per capability, in enum order.
inline constexpr std::array kCapNames{
    SCapName{ECap::MultiPrefix, u"multi-prefix"},
    SCapName{ECap::ServerTime, u"server-time"},
    SCapName{ECap::Sasl, u"sasl"},
    SCapName{ECap::AwayNotify, u"away-notify"},
    SCapName{ECap::AccountNotify, u"account-notify"},
    SCapName{ECap::ExtendedJoin, u"extended-join"},
    SCapName{ECap::AccountTag, u"account-tag"},
    SCapName{ECap::ChgHost, u"chghost"},
    SCapName{ECap::SetName, u"setname"},
    SCapName{ECap::InviteNotify, u"invite-notify"},
    SCapName{ECap::EchoMessage, u"echo-message"},
    SCapName{ECap::Batch, u"batch"},
    SCapName{ECap::CapNotify, u"cap-notify"},
    SCapName{ECap::LabeledResponse, u"labeled-response"},
    SCapName{ECap::ReadMarker, u"draft/read-marker"},
    SCapName{ECap::MessageTags, u"message-tags"},
    SCapName{ECap::ChatHistory, u"chathistory"},
    SCapName{ECap::DraftChatHistory, u"draft/chathistory"},
    SCapName{ECap::ServerTimeIso, u"znc.in/server-time-iso"},
    SCapName{ECap::SelfMessage, u"znc.in/self-message"},
    SCapName{ECap::BouncerNetworks, u"soju.im/bouncer-networks"},
    SCapName{ECap::BouncerNetworksNotify, u"soju.im/bouncer-networks-notify"},
};

// The known capability of that name; none for any other.
std::optional<ECap> CapNamed(QStringView name);

// The capability talk at the start of a connection: the offered list,
// possibly over several lines, one request of the offered capabilities the
// program uses, SASL when it was acknowledged, and the end of the talk once
// the server has answered it. An answer counts only for names still waited
// on, so a server cannot make it grow or slow down the lines after it.
// Later, CAP NEW asks for what it newly offers (never SASL: no login starts
// mid-session) and CAP DEL drops what it withdraws. An "sts" value goes to
// the session as it is seen.
class CCapNegotiation
{
public:
    // Far above any real server's list: what comes after is not looked at.
    static constexpr qsizetype kMaxListedNames = 64 * 1024;
    // Far above any real list of mechanisms.
    static constexpr qsizetype kMaxSaslOffer = 1024;

    explicit CCapNegotiation(ISession& session);

    // A new connection starts with nothing offered or acknowledged, and
    // with what it may authenticate with. A connection for one network of a
    // bouncer binds to its id just before the end of the talk.
    void Reset(const SSaslCredentials& credentials = {}, const QString& bouncerBind = {});
    const QString& BouncerBind() const { return m_bouncerBind; }
    // The TLS handshake of this connection presented a client certificate.
    void SetCertificatePresented() { m_sasl.SetCertificatePresented(); }
    // For tests: the client nonce of this connection's SCRAM exchange.
    void SetScramNonce(const QByteArray& nonce) { m_sasl.SetScramNonce(nonce); }
    // :srv CAP * LS * :multi-prefix sasl=PLAIN
    void Handle(const SServerLine& line);
    // AUTHENTICATE from the server: "+" or a piece of its message
    void HandleAuthenticate(const SServerLine& line);
    // 902 to 908: the exchange is over, whatever its outcome; succeeded
    // for 903.
    void HandleSaslEnd(bool succeeded);
    // A SCRAM proof still being worked out is dropped.
    void ConnectionEnded() { m_proof.Cancel(); }

    bool IsAcknowledged(ECap cap) const { return m_acknowledged.Has(cap); }
    // The acknowledged names in the order they are asked for.
    QStringList Acknowledged() const;
    // What is kept of the server's text: the bounded value sasl was offered
    // with, until the listing ends.
    qsizetype HeldBytes() const;

private:
    enum class EState { Listing, Requested, Authenticating, Done };

    // Known capabilities: its size does not depend on what a server sends.
    class CSet
    {
    public:
        bool Has(ECap cap) const { return m_bits.test(Bit(cap)); }
        void Add(ECap cap) { m_bits.set(Bit(cap)); }
        void Remove(ECap cap) { m_bits.reset(Bit(cap)); }
        bool IsEmpty() const { return m_bits.none(); }
        void Clear() { m_bits.reset(); }

    private:
        static std::size_t Bit(ECap cap) { return static_cast<std::size_t>(cap); }

        std::bitset<kCapNames.size()> m_bits;
    };

    // False when the session closed this connection for a secure one.
    bool OnListed(QStringView caps);
    void OnListEnd();
    void OnAnswer(QStringView caps, bool acknowledged, bool more);
    void OnNew(QStringView caps);
    void OnDeleted(QStringView caps);
    // A capability not asked for beside the one that does its work better.
    bool IsSuperseded(ECap cap, const CSet& alsoWanted) const;
    void Send(CSaslAuth::SReply reply);
    void End();

    ISession& m_session;
    EState m_state = EState::Listing;
    CSet m_offered;
    // Characters of names listed so far, counted up to just past the limit.
    qsizetype m_listed = 0;
    // What was asked for and not answered yet.
    CSet m_outstanding;
    CSet m_acknowledged;
    // The value "sasl" was offered with; none while it is not offered.
    std::optional<QString> m_saslOffer;
    CSaslAuth m_sasl;
    // The SCRAM exchange's salted password, worked out off the UI thread.
    CProofWorker m_proof;
    bool m_saslRequested = false;
    QString m_bouncerBind;
};

// The SASL account for a connection to server: SaslUser (Nick1 when empty)
// and the password entered for that server, if it may go over this
// connection.
SSaslCredentials SaslCredentialsFor(const QString& server, bool secure);
// The same from a network's own settings.
SSaslCredentials SaslCredentialsFor(const CSettings& settings, const QString& server, bool secure);
