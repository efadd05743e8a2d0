/*
 * Answers whether a character starts at a position, reading unsigned bytes.
 */
#include "boundary_check.h"

namespace kawarin {

bool isCharBoundary(std::string_view text, size_t pos, Charset charset)
{
    return detail::isBoundary(detail::ByteText{text}, pos, charset);
}

}  // namespace kawarin
