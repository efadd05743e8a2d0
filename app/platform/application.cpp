#include "application.h"

#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "fonts.h"

namespace kawarin::platform {
namespace {

// The forms are laid out in pixels at 96 dpi; Qt must not scale them, and that is decided
// before the application object exists.
int& withoutScaling(int& argc)
{
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    return argc;
}

// Qt's own dialogs (the open dialog's buttons and labels) speak the system's language, as the
// system's dialogs would.
void installQtTranslations(QApplication& application)
{
    auto* translator = new QTranslator(&application);
    if (translator->load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(translator);
}

}  // namespace

Application::Application(int& argc, char** argv) : QApplication(withoutScaling(argc), argv)
{
    setApplicationName(QStringLiteral("kawarin"));
    setApplicationVersion(QStringLiteral("1.0.0.0"));
    setDesktopFileName(QStringLiteral("kawarin"));
    setWindowIcon(QIcon(QStringLiteral(":/kawarin.xpm")));
    installFontSubstitutions();
    installQtTranslations(*this);
}

QString Application::title()
{
    return QStringLiteral("カワリン");
}

}  // namespace kawarin::platform
