#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class QTranslator;

// Tarvo's own texts and Qt's (the standard buttons) in the user's language
// for as long as it lives. English, or a language Tarvo has no translation
// for, loads nothing: the texts stay as the sources write them.
class CTranslations
{
public:
    CTranslations();
    ~CTranslations();
    CTranslations(const CTranslations&) = delete;
    CTranslations& operator=(const CTranslations&) = delete;

    // The first of the languages, most wanted first as QLocale::uiLanguages()
    // gives them ("fi-FI", "de"), that Tarvo has a translation for: "de",
    // "fi"; empty where English comes first or none has one.
    static QString ChooseLanguage(const QStringList& uiLanguages);

    // Installs the translations ChooseLanguage picks; the language installed,
    // or empty.
    QString Load(const QStringList& uiLanguages);

private:
    std::unique_ptr<QTranslator> m_own;
    std::unique_ptr<QTranslator> m_qt;
};
