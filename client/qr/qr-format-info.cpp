#include "client/qr/qr-format-info.h"

namespace qr {
namespace {

// `value` shifted left by the generator's degree, plus the remainder of that
// by the generator polynomial over GF(2).
int withBchRemainder(int value, int generator, int degree)
{
    int remainder = value << degree;
    for (int bit = 30; bit >= degree; bit--) {
        if (remainder & (1 << bit))
            remainder ^= generator << (bit - degree);
    }
    return (value << degree) | remainder;
}

} // namespace

int formatInformation(int level, int mask)
{
    static constexpr int levelBits[] = {1, 0, 3, 2};
    return withBchRemainder(levelBits[level] << 3 | mask, 0x537, 10) ^ 0x5412;
}

int versionInformation(int version)
{
    return withBchRemainder(version, 0x1F25, 12);
}

} // namespace qr
