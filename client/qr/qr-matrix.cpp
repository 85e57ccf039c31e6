// The symbol's modules: function patterns, codeword placement, masks and
// format information.
#include "client/qr/qr-code-encoder.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "client/qr/qr-format-info.h"

namespace {

// Flags of a module while the symbol is built. Dark is the module's colour
// as it stands: a function module's own colour, or the masked data bit.
constexpr unsigned char kDark = 1;
constexpr unsigned char kFunction = 2;
constexpr unsigned char kData = 4; // the unmasked data bit

constexpr int kFinderSize = 7;
constexpr int kMaskCount = 8;

// i is the row (y), j the column (x).
bool maskCondition(int maskNumber, int i, int j)
{
    switch (maskNumber) {
    case 0:
        return (i + j) % 2 == 0;
    case 1:
        return i % 2 == 0;
    case 2:
        return j % 3 == 0;
    case 3:
        return (i + j) % 3 == 0;
    case 4:
        return (i / 2 + j / 3) % 2 == 0;
    case 5:
        return (i * j) % 2 + (i * j) % 3 == 0;
    case 6:
        return ((i * j) % 2 + (i * j) % 3) % 2 == 0;
    default:
        return ((i * j) % 3 + (i + j) % 2) % 2 == 0;
    }
}

} // namespace

bool QRCodeEncoder::isDark(int x, int y) const
{
    return modules[x][y] & kDark;
}

void QRCodeEncoder::setFunction(int x, int y, bool dark)
{
    modules[x][y] = kFunction | (dark ? kDark : 0);
}

// The 7 x 7 finder with its light separator around it, clipped at the edges.
void QRCodeEncoder::placeFinder(int left, int top)
{
    for (int dy = -1; dy <= kFinderSize; dy++) {
        for (int dx = -1; dx <= kFinderSize; dx++) {
            const int x = left + dx;
            const int y = top + dy;
            if (x < 0 || y < 0 || x >= symbolSize || y >= symbolSize)
                continue;
            const int ring = std::max(std::abs(dx - 3), std::abs(dy - 3));
            setFunction(x, y, ring != 2 && ring != 4);
        }
    }
}

void QRCodeEncoder::placeAlignment(int centreX, int centreY)
{
    for (int dy = -2; dy <= 2; dy++) {
        for (int dx = -2; dx <= 2; dx++)
            setFunction(centreX + dx, centreY + dy, std::max(std::abs(dx), std::abs(dy)) != 1);
    }
}

void QRCodeEncoder::placeVersionInformation()
{
    if (version < 7)
        return;
    const int bits = qr::versionInformation(version);
    for (int i = 0; i < 18; i++) {
        const bool dark = (bits >> i) & 1;
        const int far = symbolSize - 11 + i % 3;
        const int near = i / 3;
        setFunction(far, near, dark);
        setFunction(near, far, dark);
    }
}

void QRCodeEncoder::placeFunctionPatterns()
{
    std::memset(modules, 0, sizeof(modules));
    placeFinder(0, 0);
    placeFinder(symbolSize - kFinderSize, 0);
    placeFinder(0, symbolSize - kFinderSize);
    placeFormatInformation(0); // reserves the areas; the real bits come with the mask
    placeVersionInformation();

    int centres[1 + qr::kMaxAlignmentCentres] = {6};
    const int count = 1 + qr::alignmentCentres(version, centres + 1);
    const int last = centres[count - 1];
    for (int a = 0; a < count; a++) {
        for (int b = 0; b < count; b++) {
            const int x = centres[a];
            const int y = centres[b];
            const bool onFinder = (x == 6 && y == 6) || (x == 6 && y == last) || (x == last && y == 6);
            if (!onFinder)
                placeAlignment(x, y);
        }
    }
    for (int i = kFinderSize + 1; i < symbolSize - kFinderSize - 1; i++) {
        setFunction(6, i, i % 2 == 0);
        setFunction(i, 6, i % 2 == 0);
    }
    setFunction(8, symbolSize - 8, true);
}

// Two-module columns from the right edge, up and down in turn, skipping the
// timing column and every function module.
void QRCodeEncoder::placeCodewords()
{
    const int totalBits = mTotalCodewordCount * 8;
    int bit = 0;
    for (int right = symbolSize - 1; right >= 1; right -= 2) {
        if (right == 6)
            right = 5;
        const bool upward = ((right + 1) & 2) == 0;
        for (int step = 0; step < symbolSize; step++) {
            const int y = upward ? symbolSize - 1 - step : step;
            for (int x = right; x >= right - 1; x--) {
                if ((modules[x][y] & kFunction) || bit >= totalBits)
                    continue;
                if ((mFinalCodewords[bit >> 3] >> (7 - (bit & 7))) & 1)
                    modules[x][y] = kData | kDark;
                bit++;
            }
        }
    }
}

// Starts from the unmasked data bits, so masks can be tried in turn.
void QRCodeEncoder::applyMask(int maskNumber)
{
    for (int x = 0; x < symbolSize; x++) {
        for (int y = 0; y < symbolSize; y++) {
            unsigned char& module = modules[x][y];
            if (module & kFunction)
                continue;
            const bool dark = bool(module & kData) != maskCondition(maskNumber, y, x);
            module = (module & kData) | (dark ? kDark : 0);
        }
    }
}

void QRCodeEncoder::placeFormatInformation(int maskNumber)
{
    const int bits = qr::formatInformation(level, maskNumber);
    auto bitAt = [bits](int i) { return ((bits >> i) & 1) != 0; };
    // Around the top-left finder.
    for (int i = 0; i <= 5; i++)
        setFunction(8, i, bitAt(i));
    setFunction(8, 7, bitAt(6));
    setFunction(8, 8, bitAt(7));
    setFunction(7, 8, bitAt(8));
    for (int i = 9; i < 15; i++)
        setFunction(14 - i, 8, bitAt(i));
    // Split between the top-right and bottom-left finders.
    for (int i = 0; i < 8; i++)
        setFunction(symbolSize - 1 - i, 8, bitAt(i));
    for (int i = 8; i < 15; i++)
        setFunction(8, symbolSize - 15 + i, bitAt(i));
}

void QRCodeEncoder::chooseMask(int asked)
{
    int chosen = asked;
    if (chosen < 0) {
        int best = 0;
        for (int m = 0; m < kMaskCount; m++) {
            applyMask(m);
            placeFormatInformation(m);
            const int score = penaltyScore();
            if (m == 0 || score < best) { // ties keep the lower mask number
                best = score;
                chosen = m;
            }
        }
    }
    applyMask(chosen);
    placeFormatInformation(chosen);
    mask = chosen;
}

void QRCodeEncoder::reduceToColours()
{
    for (auto& column : modules) {
        for (unsigned char& module : column)
            module &= kDark;
    }
}
