#include "application.h"

#include <QIcon>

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

}  // namespace

Application::Application(int& argc, char** argv) : QApplication(withoutScaling(argc), argv)
{
    setApplicationName(QStringLiteral("kawarin"));
    setApplicationVersion(QStringLiteral("1.0.0.0"));
    setDesktopFileName(QStringLiteral("kawarin"));
    setWindowIcon(QIcon(QStringLiteral(":/kawarin.xpm")));
    installFontSubstitutions();
}

QString Application::title()
{
    return QStringLiteral("カワリン");
}

}  // namespace kawarin::platform
