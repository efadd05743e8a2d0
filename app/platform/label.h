#pragma once

#include <QLabel>

namespace kawarin::platform {

/// A label whose bold caption stays bold in a font without a bold face. Qt emboldens such a
/// font itself only below 64 pixels; from there on it draws the glyphs' outlines, regular.
class Label : public QLabel {
    Q_OBJECT

public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace kawarin::platform
