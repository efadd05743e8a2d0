#include "label.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

namespace kawarin::platform {
namespace {

bool needsSyntheticBold(const QFont& font)
{
    if (font.weight() < QFont::DemiBold)
        return false;
    const QFontInfo face(font);
    return !QFontDatabase::styles(face.family()).contains(QStringLiteral("Bold"));
}

}  // namespace

void Label::paintEvent(QPaintEvent* event)
{
    if (!needsSyntheticBold(font()) || text().isEmpty()) {
        QLabel::paintEvent(event);
        return;
    }
    // The caption's outline, widened as FreeType widens a glyph it emboldens (by 1/24 of the
    // pixel size) and placed where QLabel would place it.
    const QFontMetrics metrics(font());
    const QRect place = QStyle::alignedRect(layoutDirection(), alignment(),
                                           QSize(metrics.horizontalAdvance(text()), metrics.height()), contentsRect());
    QPainterPath outline;
    outline.addText(place.left(), place.top() + metrics.ascent(), font(), text());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink = palette().color(foregroundRole());
    painter.setPen(QPen(ink, font().pixelSize() / 24.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(ink);
    painter.drawPath(outline);
}

}  // namespace kawarin::platform
