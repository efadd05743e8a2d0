#include "boundary_check.h"

#include <string_view>

namespace kawarin {
namespace {

struct ByteView {
    std::string_view text;
    size_t size() const { return text.size(); }
    unsigned char operator[](size_t i) const { return static_cast<unsigned char>(text[i]); }
};

}  // namespace

bool isCharBoundary(std::string_view text, size_t pos, Charset charset)
{
    return detail::isBoundary(ByteView{text}, pos, charset);
}

}  // namespace kawarin
