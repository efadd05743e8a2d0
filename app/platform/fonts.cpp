#include "fonts.h"

#include <QFont>
#include <QStringList>

namespace kawarin::platform {

void installFontSubstitutions()
{
    // Proportional gothic for the forms, fixed-width mincho for the start button; Debian's IPA
    // fonts first, Noto CJK where they are missing.
    QFont::insertSubstitutions(QStringLiteral("ＭＳ Ｐゴシック"),
                               {QStringLiteral("IPAPGothic"), QStringLiteral("Noto Sans CJK JP"),
                                QStringLiteral("IPAGothic")});
    QFont::insertSubstitutions(QStringLiteral("ＭＳ 明朝"),
                               {QStringLiteral("IPAMincho"), QStringLiteral("Noto Serif CJK JP"),
                                QStringLiteral("IPAPMincho")});
}

}  // namespace kawarin::platform
