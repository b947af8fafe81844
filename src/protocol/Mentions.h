#pragma once

#include <QString>
#include <QStringView>

// How a server folds the case of nicks (its CASEMAPPING).
enum class ECaseMapping { Ascii, Rfc1459, StrictRfc1459 };

// The mapping a CASEMAPPING= value names; servers that name none, or one
// this client does not know, fold as rfc1459.
ECaseMapping CaseMappingFromToken(QStringView value);

// Whether text names nick as a word of its own, cases folded as the server
// folds them. Formatting codes around the nick do not hide it.
bool MentionsNick(QStringView text, QStringView nick, ECaseMapping mapping);

// Whether two nicks are the same nick under the server's folding.
bool SameNick(QStringView a, QStringView b, ECaseMapping mapping);

// The nick as the server folds it: equal for exactly the nicks SameNick holds equal.
QString FoldedNick(QStringView nick, ECaseMapping mapping);
