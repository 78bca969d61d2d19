/*
 * Loads Qt's own zh_CN "qtbase" translation from Qt's translations folder and installs it into the
 * application.
 */
#include "qttranslation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace kit {

bool installQtTranslations(QCoreApplication &app) {
    // Parented to the application, so the translator lives as long as the application does. It is
    // deleted right away if loading fails.
    auto *translator = new QTranslator(&app);
    if (!translator->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"),
                          QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

} // namespace kit
