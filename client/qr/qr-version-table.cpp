#include "client/qr/qr-version-table.h"

#include <array>

namespace qr {
namespace {

// Error-correction codewords per block and number of blocks, as the
// standard's table gives them, indexed [level][version] (version 0 unused).
constexpr std::array<std::array<unsigned char, 41>, 4> kEcPerBlock = {{
    {0, 7, 10, 15, 20, 26, 18, 20, 24, 30, 18, 20, 24, 26, 30, 22, 24, 28, 30, 28, 28,
     28, 28, 30, 30, 26, 28, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30},
    {0, 10, 16, 26, 18, 24, 16, 18, 22, 22, 26, 30, 22, 22, 24, 24, 28, 28, 26, 26, 26,
     26, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28},
    {0, 13, 22, 18, 26, 18, 24, 18, 22, 20, 24, 28, 26, 24, 20, 30, 24, 28, 28, 26, 30,
     28, 30, 30, 30, 30, 28, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30},
    {0, 17, 28, 22, 16, 22, 28, 26, 26, 24, 28, 24, 28, 22, 24, 24, 30, 28, 28, 26, 28,
     30, 24, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30},
}};

constexpr std::array<std::array<unsigned char, 41>, 4> kBlockCount = {{
    {0, 1, 1, 1, 1, 1, 2, 2, 2, 2, 4, 4, 4, 4, 4, 6, 6, 6, 6, 7, 8,
     8, 9, 9, 10, 12, 12, 12, 13, 14, 15, 16, 17, 18, 19, 19, 20, 21, 22, 24, 25},
    {0, 1, 1, 1, 2, 2, 4, 4, 4, 5, 5, 5, 8, 9, 9, 10, 10, 11, 13, 14, 16,
     17, 17, 18, 20, 21, 23, 25, 26, 28, 29, 31, 33, 35, 37, 38, 40, 43, 45, 47, 49},
    {0, 1, 1, 2, 2, 4, 4, 6, 6, 8, 8, 8, 10, 12, 16, 12, 17, 16, 18, 21, 20,
     23, 23, 25, 27, 29, 34, 34, 35, 38, 40, 43, 45, 48, 51, 53, 56, 59, 62, 65, 68},
    {0, 1, 1, 2, 4, 4, 4, 5, 6, 8, 8, 11, 11, 16, 16, 18, 16, 19, 21, 25, 25,
     25, 34, 30, 32, 35, 37, 40, 42, 45, 48, 51, 54, 57, 60, 63, 66, 70, 74, 77, 81},
}};

// Modules left for codewords once the function patterns and the format and
// version information are placed; the standard's totals are this / 8.
constexpr int dataModules(int version)
{
    int modules = (16 * version + 128) * version + 64;
    if (version >= 2) {
        const int alignPerSide = version / 7 + 2;
        modules -= (25 * alignPerSide - 10) * alignPerSide - 55;
    }
    if (version >= 7)
        modules -= 36;
    return modules;
}

static_assert(dataModules(kMaxVersion) / 8 == kMaxTotalCodewords);
static_assert(dataModules(kMaxVersion) / 8 - 25 * 30 == kMaxDataCodewords);

} // namespace

int totalCodewords(int version)
{
    return dataModules(version) / 8;
}

int errorCorrectionPerBlock(int version, int level)
{
    return kEcPerBlock[level][version];
}

int dataCodewords(int version, int level)
{
    return totalCodewords(version) - kEcPerBlock[level][version] * kBlockCount[level][version];
}

BlockGroup blockGroup(int version, int level, int group)
{
    const int blocks = kBlockCount[level][version];
    const int total = totalCodewords(version);
    const int longBlocks = total % blocks;
    const int shortLength = total / blocks;
    const int ec = kEcPerBlock[level][version];
    if (group == 0)
        return {blocks - longBlocks, shortLength, shortLength - ec};
    if (longBlocks == 0)
        return {0, 0, 0};
    return {longBlocks, shortLength + 1, shortLength + 1 - ec};
}

int alignmentCentres(int version, int out[kMaxAlignmentCentres])
{
    if (version < 2)
        return 0;
    // Evenly spaced from the far edge towards 6 with an even step; this
    // rounding reproduces every row of the standard's table, version 32 too.
    const int count = version / 7 + 1;
    const int withSix = count + 1;
    const int size = 4 * version + 17;
    const int step = (version * 8 + withSix * 3 + 5) / (withSix * 4 - 4) * 2;
    for (int i = 0; i < count; i++)
        out[count - 1 - i] = size - 7 - i * step;
    return count;
}

int versionRange(int version)
{
    return version <= 9 ? 0 : version <= 26 ? 1 : 2;
}

int firstVersionOfRange(int range)
{
    static constexpr int first[] = {1, 10, 27};
    return first[range];
}

int lastVersionOfRange(int range)
{
    static constexpr int last[] = {9, 26, 40};
    return last[range];
}

int countWidth(Mode mode, int range)
{
    static constexpr unsigned char widths[4][3] = {{10, 12, 14}, {9, 11, 13}, {8, 16, 16}, {8, 10, 12}};
    switch (mode) {
    case Mode::Numeric:
        return widths[0][range];
    case Mode::Alphanumeric:
        return widths[1][range];
    case Mode::Byte:
        return widths[2][range];
    case Mode::Kanji:
        return widths[3][range];
    }
    return 0;
}

} // namespace qr
