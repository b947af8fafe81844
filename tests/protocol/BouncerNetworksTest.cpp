/*
 * Checks how the networks a bouncer announces are parsed, tracked and named, and which connections
 * ask for them. Attribute text is parsed first, then applied by network id to a CBouncerNetworks
 * object that reports at most one change for each line. The last test drives whole sessions line
 * by line and looks at what they send, since listing and binding depend on the order of the
 * registration talk.
 */
#include "CBouncerNetworks.h"
#include "CSettings.h"
#include "NetworkFiles.h"
#include "RecordingSession.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

using Attributes = QList<std::pair<QString, QString>>;

struct SAttributeCase {
    const char* name;
    QString text;
    Attributes parsed;
};

void PrintTo(const SAttributeCase& c, std::ostream* os)
{
    *os << c.name;
}

class BouncerAttributesTest : public ::testing::TestWithParam<SAttributeCase>
{
};

TEST_P(BouncerAttributesTest, Parses)
{
    EXPECT_EQ(CBouncerNetworks::ParseAttributes(GetParam().text), GetParam().parsed);
}

// Long enough to test both limits: a value is cut to kMaxValueLength, while a key of this length
// drops its whole attribute, and parsing goes on with the next one.
const QString kLong(5000, u'x');

// In values "\s" is a space, "\:" a semicolon and "\\" a backslash, so "Libera\sChat\:\\x" gives
// "Libera Chat;\x". An unknown escape loses only its backslash, as does one at the very end:
// "a\qb\" gives "aqb". An empty piece between two semicolons yields nothing, and repeated keys are
// kept as separate entries.
INSTANTIATE_TEST_SUITE_P(
    Bouncer, BouncerAttributesTest,
    ::testing::Values(
        SAttributeCase{"Plain",
                       u"name=Libera;host=irc.libera.chat;state=connected"_s,
                       {{u"name"_s, u"Libera"_s},
                        {u"host"_s, u"irc.libera.chat"_s},
                        {u"state"_s, u"connected"_s}}},
        SAttributeCase{"Escapes",
                       uR"(name=Libera\sChat\:\\x;realname=a\nb)"_s,
                       {{u"name"_s, uR"(Libera Chat;\x)"_s}, {u"realname"_s, u"a\nb"_s}}},
        SAttributeCase{"EmptyValueAndNoValue",
                       u"name=;;tls"_s,
                       {{u"name"_s, QString()}, {u"tls"_s, QString()}}},
        SAttributeCase{"BadEscapes", uR"(name=a\qb\)"_s, {{u"name"_s, u"aqb"_s}}},
        SAttributeCase{"LongValueCut",
                       u"name="_s + kLong,
                       {{u"name"_s, kLong.left(CBouncerNetworks::kMaxValueLength)}}},
        SAttributeCase{"LongKeySkipped", kLong + u"=1;name=a"_s, {{u"name"_s, u"a"_s}}},
        SAttributeCase{"ManyAttributesCut", u"a=1;"_s.repeated(100),
                       Attributes(CBouncerNetworks::kMaxAttributes, {u"a"_s, u"1"_s})}),
    [](const auto& info) { return std::string(info.param.name); });

// What a listing and its notifications make of the known networks, one
// change at most a line.
TEST(BouncerNetworksTest, ListingAndNotifications)
{
    using EKind = SBouncerChange::EKind;
    // One object lives through all the steps, so each row builds on the rows before it and they
    // cannot be reordered.
    CBouncerNetworks networks;
    struct SStep {
        QString id;
        QString attributes;
        std::optional<SBouncerChange> change;
    };
    // The shown name falls back from name to host to the id itself, as rows one to three show. An
    // empty name leaves the old one standing, so setting "libera" again afterwards is no change.
    // "*" removes a network and is silent for an unknown one. An empty id, one starting with a
    // colon or one that is too long is refused, and the line break and direction mark vanish from
    // "a\nb".
    const SStep steps[] = {
        {u"1"_s, u"name=libera;state=connected"_s,
         SBouncerChange{EKind::Added, u"1"_s, u"libera"_s}},
        {u"2"_s, u"host=irc.oftc.net"_s, SBouncerChange{EKind::Added, u"2"_s, u"irc.oftc.net"_s}},
        {u"3"_s, u"state=connecting"_s, SBouncerChange{EKind::Added, u"3"_s, u"3"_s}},
        {u"1"_s, u"state=disconnected"_s, std::nullopt},
        {u"1"_s, u"name="_s, std::nullopt},
        {u"1"_s, u"name=libera"_s, std::nullopt},
        {u"2"_s, u"name=OFTC\\sNet"_s, SBouncerChange{EKind::Renamed, u"2"_s, u"OFTC Net"_s}},
        {u"3"_s, u"*"_s, SBouncerChange{EKind::Removed, u"3"_s, u"3"_s}},
        {u"3"_s, u"*"_s, std::nullopt},
        {u"9"_s, u"*"_s, std::nullopt},
        {QString(), u"name=x"_s, std::nullopt},
        {u":4"_s, u"name=x"_s, std::nullopt},
        {QString(CBouncerNetworks::kMaxIdLength + 1, u'7'), u"name=x"_s, std::nullopt},
        {u"5"_s, u"name=a\\nb\u202e"_s, SBouncerChange{EKind::Added, u"5"_s, u"ab"_s}},
    };
    for (const SStep& step : steps) {
        SCOPED_TRACE(step.id.toStdString() + ' ' + step.attributes.toStdString());
        EXPECT_EQ(networks.Apply(step.id, step.attributes), step.change);
    }
    // Networks 1, 2 and 5 are left; 3 was removed and the refused ids added nothing.
    ASSERT_EQ(networks.Networks().size(), 3u);

    // A listing again, after a reconnect: what it leaves out is gone.
    networks.StartListing(u"ref"_s);
    EXPECT_FALSE(networks.IsListing(u"other"_s));
    // Nothing changes for network 2, but being named in the listing is what keeps it when the
    // listing ends.
    EXPECT_EQ(networks.Apply(u"2"_s, u"name=OFTC\\sNet"_s), std::nullopt);
    EXPECT_EQ(networks.Apply(u"6"_s, u"name=new"_s),
              (SBouncerChange{EKind::Added, u"6"_s, u"new"_s}));
    ASSERT_TRUE(networks.IsListing(u"ref"_s));
    // Networks 1 and 5 were not named since StartListing, so they are reported as removed; 2 and 6
    // stay.
    EXPECT_EQ(networks.EndListing(),
              (std::vector<SBouncerChange>{{EKind::Removed, u"1"_s, u"libera"_s},
                                           {EKind::Removed, u"5"_s, u"ab"_s}}));
    EXPECT_EQ(networks.Networks().size(), 2u);
}

// A bouncer that lists more networks than the bound gets that many, the
// rest counted; a removal makes room again.
TEST(BouncerNetworksTest, BoundedNumberAndNames)
{
    CBouncerNetworks networks;
    // Ten networks more than the bound, each with a name of 100000 characters, so both limits are
    // met in one go.
    for (int n = 0; n < CBouncerNetworks::kMaxNetworks + 10; ++n)
        networks.Apply(QString::number(n), u"name="_s + QString(100000, u'n'));
    EXPECT_EQ(networks.Networks().size(), std::size_t(CBouncerNetworks::kMaxNetworks));
    EXPECT_EQ(networks.TakeRefused(), 10);
    // Taking the count also resets it, so the same refusals are not reported twice.
    EXPECT_EQ(networks.TakeRefused(), 0);
    for (const SBouncerNetwork& network : networks.Networks())
        EXPECT_LE(network.name.size(), CBouncerNetworks::kMaxNameLength);
    // Network 0 was among those accepted, so its removal frees one place for a new id.
    networks.Apply(u"0"_s, u"*"_s);
    EXPECT_TRUE(networks.Apply(u"new"_s, u"name=x"_s).has_value());
}

struct SNameCase {
    QString network;
    QString session;
};

// A session's name is a folder's name for its logs: whatever the bouncer
// calls the network, it is a valid network name.
TEST(BouncerNetworksTest, SessionNames)
{
    // Unsuitable characters each become an underscore, as does a leading dot, so "../../etc" turns
    // into "_._.._etc". "Status" and "debug" get a "network_" prefix, a trailing "_events" is
    // taken off, and if nothing is left the name is "network". Names end at 32 characters.
    const SNameCase cases[] = {
        {u"libera"_s, u"libera"_s},
        {u"Libera Chat"_s, u"Libera_Chat"_s},
        {u"../../etc"_s, u"_._.._etc"_s},
        {u".hidden"_s, u"_hidden"_s},
        {u"Status"_s, u"network_Status"_s},
        {u"debug"_s, u"network_debug"_s},
        {u"a_events"_s, u"a"_s},
        {u"_events"_s, u"network"_s},
        {QString(), u"network"_s},
        {u"\u0424\u0440\u0438"_s, u"___"_s},
        {QString(300, u'a'), QString(32, u'a')},
    };
    for (const SNameCase& c : cases) {
        SCOPED_TRACE(c.network.toStdString());
        EXPECT_EQ(BouncerSessionName(c.network), c.session);
        EXPECT_TRUE(IsValidNetworkName(BouncerSessionName(c.network)));
    }
}

// The bouncer's own connection asks for its networks once the server has
// said all it says at registration; a connection bound to a network, by
// its own BIND or by the bouncer's ISUPPORT, lists nothing and hears of
// no network. The bound one binds after the login, before the talk ends.
TEST(BouncerNetworksTest, WhichConnectionLists)
{
    theSettings.ResetToDefaults();
    const QString caps = u"batch soju.im/bouncer-networks soju.im/bouncer-networks-notify"_s;
    {
        CRecordingSession session;
        session.HandleServerLine(u":srv CAP * LS :"_s + caps);
        // mid(6) skips "batch ", so the expected request is the whole list in its order.
        EXPECT_EQ(session.sent, QStringList{u"CAP REQ :batch "_s + caps.mid(6)});
        session.HandleServerLine(u":srv CAP * ACK :"_s + caps);
        session.HandleServerLine(u":srv 001 me :Welcome"_s);
        session.HandleServerLine(u":srv 005 me CHANTYPES=# :are supported"_s);
        session.sent.clear();
        session.HandleServerLine(u":srv 422 me :No MOTD"_s);
        // 422 already ended the greeting and set off the listing; a 376 after it must not ask a
        // second time.
        session.HandleServerLine(u":srv 376 me :End of MOTD"_s);
        EXPECT_EQ(session.sent, QStringList{u"BOUNCER LISTNETWORKS"_s});
    }
    {
        CRecordingSession session;
        session.AcknowledgeCaps(caps);
        // This ISUPPORT token marks the connection as bound to one network, although the client
        // never sent a BIND itself.
        session.HandleServerLine(u":srv 005 me BOUNCER_NETID=3 :are supported"_s);
        session.sent.clear();
        session.HandleServerLine(u":srv 422 me :No MOTD"_s);
        session.HandleServerLine(u"BOUNCER NETWORK 4 name=x"_s);
        EXPECT_TRUE(session.sent.isEmpty());
        for (const auto& shown : session.shown)
            EXPECT_FALSE(shown.text.contains(u"Bouncer network"_s)) << shown.text.toStdString();
    }
    {
        CRecordingSession session;
        // The second argument is the id of the network this connection is to bind to.
        session.StartConnection({}, u"7"_s);
        session.HandleServerLine(u":srv CAP * LS :"_s + caps);
        // The notify capability is offered too, but a bound connection leaves it out of its
        // request.
        EXPECT_EQ(session.sent, QStringList{u"CAP REQ :batch soju.im/bouncer-networks"_s});
        session.sent.clear();
        session.HandleServerLine(u":srv CAP * ACK :batch soju.im/bouncer-networks"_s);
        // BIND has to go out before CAP END, because CAP END lets the server finish registration.
        EXPECT_EQ(session.sent, (QStringList{u"BOUNCER BIND 7"_s, u"CAP END"_s}));
        session.sent.clear();
        session.HandleServerLine(u":srv 001 me :Welcome"_s);
        session.HandleServerLine(u":srv 376 me :End of MOTD"_s);
        EXPECT_TRUE(session.sent.isEmpty());
    }
}

} // namespace
