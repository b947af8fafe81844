/*
 * Checks the table that ties the keys of the ini file to members of CSettings: each key is found
 * in any case, and values convert from text and back.
 */
#include "SettingKeyTable.h"

#include <set>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

TEST(SettingKeyTable, KeysAreUniqueAndFoundIgnoringCase)
{
    std::set<QString> keys;
    for (const SSettingKey& entry : SettingKeyTable) {
        // The set holds lower-case keys, so the insert fails for two keys that differ only in
        // case.
        EXPECT_TRUE(keys.insert(entry.key.toString().toLower()).second)
            << entry.key.toString().toStdString();
        // Compares addresses: the lookup returns the table's own entry, not a copy.
        EXPECT_EQ(FindSettingKey(entry.key.toString().toUpper()), &entry);
        EXPECT_EQ(entry.type == ESettingType::String, entry.text != nullptr);
    }
    EXPECT_EQ(FindSettingKey(u"DebugButtonVisible"_s), nullptr);
    EXPECT_EQ(FindSettingKey(u"Nick10"_s), nullptr);
}

TEST(SettingKeyTable, ConversionsSharedWithTheSetCommand)
{
    CSettings settings;
    AssignSettingValue(settings, *FindSettingKey(u"codepage"_s), u"MaC"_s);
    EXPECT_EQ(settings.Codepage, 2);
    EXPECT_FALSE(AssignSettingValue(settings, *FindSettingKey(u"codepage"_s), u"latin1"_s));
    // The refused "latin1" leaves the 2 from "MaC" untouched.
    EXPECT_EQ(settings.Codepage, 2);
    EXPECT_TRUE(AssignSettingValue(settings, *FindSettingKey(u"NoticeColor"_s), u" 0x00ff00"_s));
    EXPECT_EQ(settings.NoticeColor, MakeColor(0, 255, 0));
    // Written back as six upper-case digits, without the blank and the "0x" that were accepted.
    EXPECT_EQ(SettingValueText(settings, *FindSettingKey(u"NoticeColor"_s)), u"00FF00"_s);
    EXPECT_EQ(CodepageName(65000), u"utf7"_s);
    EXPECT_EQ(CodepageName(3), QString());
}

} // namespace
