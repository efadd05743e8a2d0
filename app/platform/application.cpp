#include "application.h"

#include <QFont>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "fonts.h"

namespace kawarin::platform {
namespace {

// Qt's own dialogs (the open dialog's buttons and labels) speak the system's language, as the
// system's dialogs would.
void installQtTranslations(QApplication& application)
{
    auto* translator = new QTranslator(&application);
    if (translator->load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(translator);
}

// What scales the forms: a scale factor for all screens or each screen, and a pixel density
// other than 96 dpi (from Xft.dpi or the screen), which doubles the style's metrics at 192.
constexpr const char* scalingVariables[] = {"QT_ENABLE_HIGHDPI_SCALING", "QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS",
                                            "QT_USE_PHYSICAL_DPI", "QT_FONT_DPI"};

}  // namespace

DesignedPixels::DesignedPixels()
{
    for (const char* name : scalingVariables) {
        saved_.emplace_back(name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
        qunsetenv(name);
    }
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    QCoreApplication::setAttribute(Qt::AA_Use96Dpi);
}

void DesignedPixels::restoreEnvironment()
{
    for (const auto& [name, value] : saved_) {
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }
}

Application::Application(int& argc, char** argv) : QApplication(argc, argv)
{
    restoreEnvironment();
    setApplicationName(QStringLiteral("kawarin"));
    setApplicationVersion(QStringLiteral("1.0.0.0"));
    setDesktopFileName(QStringLiteral("kawarin"));
    setWindowIcon(QIcon(QStringLiteral(":/kawarin.xpm")));
    installFontSubstitutions();
    // The forms' font for every window they do not style themselves: the error box, the open
    // dialog.
    QFont font(QStringLiteral("ＭＳ Ｐゴシック"));
    font.setPixelSize(12);
    setFont(font);
    installQtTranslations(*this);
}

QString Application::title()
{
    return QStringLiteral("カワリン");
}

}  // namespace kawarin::platform
