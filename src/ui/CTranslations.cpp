#include "CTranslations.h"

#include <QCoreApplication>
#include <QFile>
#include <QLibraryInfo>
#include <QTranslator>

using namespace Qt::Literals::StringLiterals;

namespace {

// Built in by the build (src/ui/CMakeLists.txt), so no install path matters.
QString OwnFile(const QString& language)
{
    return u":/i18n/tarvo_"_s + language + u".qm"_s;
}

} // namespace

CTranslations::CTranslations() = default;

// A translator removes itself from the application when it goes.
CTranslations::~CTranslations() = default;

QString CTranslations::ChooseLanguage(const QStringList& uiLanguages)
{
    for (const QString& name : uiLanguages) {
        const QString language = name.section(u'-', 0, 0).section(u'_', 0, 0).toLower();
        // The sources' own language: nothing to load, and nothing after it is wanted.
        if (language == u"en")
            return QString();
        if (!language.isEmpty() && QFile::exists(OwnFile(language)))
            return language;
    }
    return QString();
}

QString CTranslations::Load(const QStringList& uiLanguages)
{
    m_own.reset();
    m_qt.reset();
    const QString language = ChooseLanguage(uiLanguages);
    if (language.isEmpty())
        return QString();
    auto own = std::make_unique<QTranslator>();
    if (!own->load(OwnFile(language)) || !QCoreApplication::installTranslator(own.get()))
        return QString();
    m_own = std::move(own);
    // Qt's own texts come from the system's Qt translations where installed.
    auto qt = std::make_unique<QTranslator>();
    if (qt->load(u"qtbase_"_s + language, QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
        QCoreApplication::installTranslator(qt.get()))
        m_qt = std::move(qt);
    return language;
}
