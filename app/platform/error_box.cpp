#include "error_box.h"

#include <QApplication>
#include <QMessageBox>

#include "application.h"

namespace kawarin::platform {

std::string errorBoxText(std::string_view message)
{
    std::string text(message);
    // Byte order on UTF-8: the last byte of a multi-byte character is always above ".".
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.')
        text += '.';
    return text;
}

void showErrorBox(std::string_view message)
{
    const std::string text = errorBoxText(message);
    QMessageBox box(QMessageBox::Critical, Application::title(),
                    QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())),
                    QMessageBox::Ok, QApplication::activeWindow());
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

}  // namespace kawarin::platform
