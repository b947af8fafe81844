#include "CChannelWindow.h"
#include "CClientContainer.h"
#include "CMainFrame.h"
#include "COptionsPage.h"
#include "COptionsSheet.h"
#include "CSettings.h"
#include "CTextWindow.h"
#include "CTranslations.h"
#include "ProgramFolder.h"
#include "QtPrinters.h"
#include "TempFolder.h"

#include <QAction>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kSourceDir = QStringLiteral(TARVO_SOURCE_DIR);

// One message of a .ts file: its source and what the translation says.
struct STsMessage {
    QString context;
    QString source;
    QString type; // "unfinished", "vanished", "obsolete" or empty when done
    bool numerus = false;
    QStringList forms; // the translation, or its plural forms
};

struct STsFile {
    QString language;
    std::vector<STsMessage> messages;
    QString error;
};

STsFile ReadTs(const QString& path)
{
    STsFile ts;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ts.error = u"cannot read "_s + path;
        return ts;
    }
    QXmlStreamReader xml(&file);
    QString context;
    std::unique_ptr<STsMessage> message;
    const auto finish = [&] {
        if (message)
            ts.messages.push_back(*message);
        message.reset();
    };
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::EndElement && xml.name() == u"message") {
            finish();
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        const auto name = xml.name();
        if (name == u"TS") {
            ts.language = xml.attributes().value(u"language"_s).toString();
        } else if (name == u"name") {
            context = xml.readElementText();
        } else if (name == u"message") {
            message = std::make_unique<STsMessage>();
            message->context = context;
            message->numerus = xml.attributes().value(u"numerus"_s) == u"yes";
        } else if (message && name == u"source") {
            message->source = xml.readElementText();
        } else if (message && name == u"translation") {
            message->type = xml.attributes().value(u"type"_s).toString();
            if (!message->numerus)
                message->forms << xml.readElementText();
        } else if (message && name == u"numerusform") {
            message->forms << xml.readElementText();
        }
    }
    if (xml.hasError())
        ts.error = path + u": "_s + xml.errorString();
    return ts;
}

QStringList ShippedTsFiles()
{
    QStringList files;
    const QDir folder(kSourceDir + u"/translations"_s);
    for (const QString& name : folder.entryList({u"tarvo_*.ts"_s}, QDir::Files, QDir::Name))
        files << folder.filePath(name);
    return files;
}

QString Named(const STsMessage& message)
{
    return message.context + u": \""_s + message.source + u'"';
}

// The placeholders of a text, sorted: %1..%99, %n, %Ln.
QStringList Placeholders(const QString& text)
{
    static const QRegularExpression pattern(u"%(L?n|\\d{1,2})"_s);
    QStringList found;
    for (auto it = pattern.globalMatch(text); it.hasNext();)
        found << it.next().captured(0);
    found.sort();
    return found;
}

// The accelerator marks of a menu or label text; "&&" is a plain "&".
qsizetype Accelerators(QString text)
{
    return text.replace(u"&&"_s, QString()).count(u'&');
}

// Plural forms each shipped language has (lrelease reads them in this order).
const std::map<QString, qsizetype> kPluralForms = {{u"de"_s, 2}, {u"fi"_s, 2}};

} // namespace

TEST(Translations, ChoosesTheFirstLanguageTarvoHasATranslationFor)
{
    struct SCase {
        QStringList languages;
        QString chosen;
    };
    const SCase cases[] = {
        {{u"de-DE"_s}, u"de"_s},
        {{u"fi"_s, u"en-US"_s}, u"fi"_s},
        {{u"de_AT"_s}, u"de"_s},
        // Nothing for French: the next wanted language that has one.
        {{u"fr-FR"_s, u"fi-FI"_s, u"de-DE"_s}, u"fi"_s},
        // English before German keeps the sources' texts.
        {{u"en-GB"_s, u"de-DE"_s}, QString()},
        {{u"fr-FR"_s, u"C"_s}, QString()},
        {{}, QString()},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(CTranslations::ChooseLanguage(c.languages), c.chosen)
            << c.languages.join(u' ').toStdString();
}

// lupdate run over the sources into a copy of each shipped file finds no
// text that is new, untranslated or gone: `make translations` and a
// translation pass were forgotten.
TEST(TranslationFiles, HoldEveryTextOfTheSourcesTranslated)
{
    const QStringList shipped = ShippedTsFiles();
    ASSERT_GE(shipped.size(), 2) << "translations/tarvo_de.ts and tarvo_fi.ts";
    CTempFolder folder;
    for (const QString& file : shipped) {
        const QString copy = folder.File(QFileInfo(file).fileName());
        ASSERT_TRUE(QFile::copy(file, copy));
        QProcess lupdate;
        lupdate.setWorkingDirectory(kSourceDir);
        lupdate.start(QStringLiteral(TARVO_LUPDATE),
                      {u"-silent"_s, u"-locations"_s, u"none"_s, u"src"_s, u"-ts"_s, copy});
        ASSERT_TRUE(lupdate.waitForFinished(60000)) << lupdate.errorString().toStdString();
        ASSERT_EQ(lupdate.exitCode(), 0) << lupdate.readAllStandardError().toStdString();

        const STsFile ts = ReadTs(copy);
        ASSERT_TRUE(ts.error.isEmpty()) << ts.error.toStdString();
        QStringList missing;
        for (const STsMessage& message : ts.messages) {
            if (message.type == u"vanished" || message.type == u"obsolete")
                missing << u"no longer in the sources: "_s + Named(message);
            else if (message.type == u"unfinished")
                missing << u"untranslated: "_s + Named(message);
            else if (message.forms.isEmpty() || message.forms.contains(QString()))
                missing << u"empty: "_s + Named(message);
        }
        EXPECT_TRUE(missing.isEmpty())
            << QFileInfo(file).fileName().toStdString() << " (run `make translations`):\n"
            << missing.join(u'\n').toStdString();
    }
}

// A translation keeps the source's placeholders, its accelerator, its
// ellipsis and the language's plural forms.
TEST(TranslationFiles, KeepPlaceholdersAcceleratorsAndPluralForms)
{
    for (const QString& file : ShippedTsFiles()) {
        const STsFile ts = ReadTs(file);
        ASSERT_TRUE(ts.error.isEmpty()) << ts.error.toStdString();
        const auto plurals = kPluralForms.find(ts.language.section(u'_', 0, 0));
        ASSERT_NE(plurals, kPluralForms.end())
            << "no plural count for " << ts.language.toStdString();
        QStringList wrong;
        for (const STsMessage& message : ts.messages) {
            if (message.numerus && message.forms.size() != plurals->second)
                wrong << u"plural forms: "_s + Named(message);
            for (const QString& form : message.forms) {
                // A plural form may leave the number out ("one line").
                QStringList wanted = Placeholders(message.source);
                if (message.numerus && !form.contains(u"%n"_s))
                    wanted.removeAll(u"%n"_s);
                if (Placeholders(form) != wanted)
                    wrong << u"placeholders: "_s + Named(message) + u" -> "_s + form;
                if (Accelerators(form) != Accelerators(message.source))
                    wrong << u"accelerator: "_s + Named(message) + u" -> "_s + form;
                if (message.source.endsWith(u"..."_s) != form.endsWith(u"..."_s))
                    wrong << u"ellipsis: "_s + Named(message) + u" -> "_s + form;
            }
        }
        EXPECT_TRUE(wrong.isEmpty()) << QFileInfo(file).fileName().toStdString() << ":\n"
                                     << wrong.join(u'\n').toStdString();
    }
}

namespace {

// A main window of its own program folder, made after the test has chosen
// its language.
class TranslatedFrameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        theSettings.ResetToDefaults();
        SetProgramFolder(m_folder.Path());
    }

    void TearDown() override
    {
        m_frame.reset();
        theSettings.ResetToDefaults();
    }

    void MakeFrame()
    {
        m_frame = std::make_unique<CMainFrame>();
        ASSERT_TRUE(m_frame->IsCreated());
    }

    QStringList MenuTexts() const
    {
        QStringList texts;
        for (const QAction* action : m_frame->PopupMenu()->actions()) {
            if (!action->isSeparator())
                texts << action->text();
        }
        return texts;
    }

    // Own join, someone else's join and a part, as the channel shows them
    // after what it showed from its log.
    QStringList ChannelLines()
    {
        CSession& session = m_frame->ClientContainer()->Sessions().First();
        session.HandleServerLine(u":tarvouser!t@h JOIN :#tarvo"_s);
        session.HandleServerLine(u":bob!b@example.net JOIN :#tarvo"_s);
        session.HandleServerLine(u":bob!b@example.net PART #tarvo :bye"_s);
        const auto* channel = qobject_cast<CChannelWindow*>(session.FindChannelWindow(u"#tarvo"_s));
        QStringList lines;
        if (!channel)
            return lines;
        const CLineBuffer& buffer = channel->TextView()->Lines();
        for (int i = std::max(0, buffer.Count() - 3); i < buffer.Count(); ++i)
            lines << buffer.Text(i);
        return lines;
    }

    CTempFolder m_folder;
    std::unique_ptr<CMainFrame> m_frame;
};

} // namespace

TEST_F(TranslatedFrameTest, GermanShowsInMenusAndOptionsNotInChatLines)
{
    MakeFrame();
    const QStringList englishMenu = MenuTexts();
    const QStringList englishLines = ChannelLines();
    ASSERT_EQ(englishLines.size(), 3);
    m_frame.reset();

    auto translations = std::make_unique<CTranslations>();
    ASSERT_EQ(translations->Load({u"de-DE"_s, u"en-US"_s}), u"de"_s);
    MakeFrame();
    const QStringList germanMenu = MenuTexts();
    EXPECT_EQ(germanMenu.size(), englishMenu.size());
    EXPECT_TRUE(germanMenu.contains(u"&Einstellungen"_s)) << germanMenu.join(u' ').toStdString();
    EXPECT_TRUE(germanMenu.contains(u"&Beenden"_s)) << germanMenu.join(u' ').toStdString();
    EXPECT_EQ(m_frame->NextChanButton()->text(), u"&N\u00e4chster Kanal"_s);
    // What the server's lines become in a window stays as logs and scripts know it.
    EXPECT_EQ(ChannelLines(), englishLines);

    {
        COptionsSheet sheet(nullptr, QRect(0, 0, 480, 800));
        EXPECT_EQ(sheet.Tabs()->tabText(0), u"Verbindung"_s);
        sheet.show();
        QStringList labels;
        for (const QLabel* label : sheet.Tabs()->widget(0)->findChildren<QLabel*>())
            labels << label->text();
        EXPECT_TRUE(labels.contains(u"Server-Port:"_s)) << labels.join(u'|').toStdString();
    }
    // Qt's own buttons come from the system's Qt translations.
    QDialogButtonBox buttons(QDialogButtonBox::Cancel);
    EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text(), u"Abbrechen"_s);

    // Gone with the translations: a new window is English again.
    m_frame.reset();
    translations.reset();
    MakeFrame();
    EXPECT_EQ(MenuTexts(), englishMenu);
}

TEST_F(TranslatedFrameTest, EnglishFirstLoadsNothing)
{
    CTranslations translations;
    EXPECT_EQ(translations.Load({u"en-US"_s, u"de-DE"_s}), QString());
    MakeFrame();
    EXPECT_EQ(MenuTexts().first(), u"&About"_s);
    EXPECT_EQ(m_frame->NextChanButton()->text(), u"&Next chan"_s);
}

// The Options pages place a check box in a fixed rectangle and wrap its
// text to the width: in each language the lines it wraps to are all seen.
TEST_F(TranslatedFrameTest, OptionsCheckBoxesHoldTheLinesTheirTextWrapsTo)
{
    for (const QString& language : {u"en-US"_s, u"de-DE"_s, u"fi-FI"_s}) {
        CTranslations translations;
        translations.Load({language});
        COptionsSheet sheet(nullptr, QRect(0, 0, 480, 800));
        sheet.show();
        QStringList cut;
        for (int tab = 0; tab < sheet.Tabs()->count(); ++tab) {
            // A page makes its controls when first shown.
            sheet.Tabs()->setCurrentIndex(tab);
            ASSERT_TRUE(sheet.Page(tab)->IsCreated());
            for (const QCheckBox* box : sheet.Tabs()->widget(tab)->findChildren<QCheckBox*>()) {
                const qsizetype lines = box->text().count(u'\n') + 1;
                if (lines * box->fontMetrics().height() > box->height())
                    cut << sheet.Tabs()->tabText(tab) + u": "_s + box->accessibleName();
            }
        }
        EXPECT_TRUE(cut.isEmpty()) << language.toStdString() << ":\n"
                                   << cut.join(u'\n').toStdString();
    }
}
