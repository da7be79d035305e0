/*
 * Loads Qt's French catalogues and keeps the installed translator in a static pointer, so a call
 * after a success installs nothing more.
 */
#include "QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

bool InstallQtTranslations()
{
    // "qt_fr" names every catalogue of Qt's modules (qtbase_fr, ...).
    static QTranslator *translator = nullptr;
    if (translator)
        return true;
    auto *loaded = new QTranslator(QCoreApplication::instance());
    if (!loaded->load(QLocale(QLocale::French, QLocale::France), QStringLiteral("qt"), QStringLiteral("_"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath))
        || !QCoreApplication::installTranslator(loaded)) {
        // The static pointer stays null, so a later call tries again.
        delete loaded;
        return false;
    }
    translator = loaded;
    return true;
}
