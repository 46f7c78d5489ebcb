/*
 * Makes the program use Brazilian Portuguese in two stages. brazilianEnvironment edits environment
 * variables before the application object exists. useBrazilianLocale then sets pt_BR as Qt's
 * default locale, puts the C library's number format back to C, and installs two translators: a
 * small built-in one for file-icon type names, and Qt's qtbase translation file. Function-local
 * static flags ensure each translator is installed at most once per process.
 */
#include "kit/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <clocale>

namespace pemk::kit {

namespace {

const QLocale kBrazil(QLocale::Portuguese, QLocale::Brazil);

// Texts of Qt's file dialog that the system's translation files lack.
class MissingTexts : public QTranslator {
public:
    using QTranslator::QTranslator;
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source, const char*, int) const override
    {
        // Only the file-icon provider's type names are answered. Returning a null string for any
        // other context or source leaves the lookup to the other installed translators.
        if (qstrcmp(context, "QAbstractFileIconProvider") != 0)
            return {};
        static const struct {
            const char* en;
            const char* pt;
        } kTexts[] = {{"Folder", "Pasta"},      {"Drive", "Unidade"},   {"File", "Arquivo"},
                      {"Unknown", "Desconhecido"}, {"Shortcut", "Atalho"}, {"Alias", "Atalho"}};
        // Sources are matched exactly. "Shortcut" and "Alias" both map to the same Portuguese
        // word.
        for (const auto& t : kTexts)
            if (qstrcmp(source, t.en) == 0)
                return QString::fromUtf8(t.pt);
        return {};
    }
};

} // namespace

void brazilianEnvironment()
{
    // LC_ALL would win over LC_TIME: its value goes to LANG, which the other
    // categories fall back to as they did to it.
    if (const QByteArray all = qgetenv("LC_ALL"); !all.isEmpty()) {
        qputenv("LANG", all);
        qunsetenv("LC_ALL");
    }
    qputenv("LC_TIME", "pt_BR.UTF-8");
}

bool useBrazilianLocale(QCoreApplication& app)
{
    QLocale::setDefault(kBrazil);
    // Only LC_NUMERIC is reset, so the C library keeps '.' as its decimal point while Qt formats
    // with pt_BR.
    std::setlocale(LC_NUMERIC, "C");
    static bool extra = false;
    // The translator is parented to app, so app owns it. The flag stops repeated calls from
    // stacking copies.
    if (!extra) {
        app.installTranslator(new MissingTexts(&app));
        extra = true;
    }
    return installQtTranslations(app);
}

bool installQtTranslations(QCoreApplication& app)
{
    // The pointer is set only after a successful load. A call that finds no file leaves it null,
    // so a later call tries to load again.
    static QTranslator* installed = nullptr;
    if (installed)
        return true;
    auto* t = new QTranslator(&app);
    if (!t->load(kBrazil, QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete t;
        return false;
    }
    app.installTranslator(t);
    installed = t;
    return true;
}

} // namespace pemk::kit
