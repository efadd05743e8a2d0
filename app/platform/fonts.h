#pragma once

namespace kawarin::platform {

/// Maps the font families the forms name ("ＭＳ Ｐゴシック", "ＭＳ 明朝") onto installed Japanese
/// fonts, so the forms keep their family names and Japanese text still renders.
void installFontSubstitutions();

}  // namespace kawarin::platform
