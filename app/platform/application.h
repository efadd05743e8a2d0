#pragma once

#include <QApplication>
#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace kawarin::platform {

/// Keeps Qt from scaling the forms while the application object is built: the forms are laid
/// out in pixels at 96 dpi, whatever pixel density or scale factor the desktop sets. The
/// desktop's settings are given back afterwards, so that programs started from the window
/// (browser, mail program) still get them.
class DesignedPixels {
protected:
    DesignedPixels();
    void restoreEnvironment();

private:
    std::vector<std::pair<const char*, std::optional<QByteArray>>> saved_;
};

/// The program's application object: title, name and version, the font families the forms
/// name, and a layout kept at its designed pixel sizes.
class Application : private DesignedPixels, public QApplication {
public:
    Application(int& argc, char** argv);

    /// The title: the caption of the main window and of every error box.
    static QString title();
};

}  // namespace kawarin::platform
