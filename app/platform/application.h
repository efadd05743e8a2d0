#pragma once

#include <QApplication>
#include <QString>

namespace kawarin::platform {

/// The program's application object: title, name and version, the font families the forms
/// name, and a layout kept at its designed pixel sizes.
class Application : public QApplication {
public:
    Application(int& argc, char** argv);

    /// The title: the caption of the main window and of every error box.
    static QString title();
};

}  // namespace kawarin::platform
