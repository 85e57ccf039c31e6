// The penalty score that picks the mask: long runs, 2 x 2 blocks,
// finder-like patterns and an unbalanced share of dark modules.
#include "client/qr/qr-code-encoder.h"

#include <cstdlib>

namespace {

constexpr int kRunMinimum = 5;
constexpr int kBlockPenalty = 3;
constexpr int kFinderLikePenalty = 40;
constexpr int kFinderLength = 7;
constexpr int kLightMargin = 4;

// One row or column, read as dark (true) / light; outside reads light.
struct Line {
    bool dark[qr::kMaxSymbolSize];
    int size;
    bool at(int i) const { return i >= 0 && i < size && dark[i]; }
};

int runPenalty(const Line& line)
{
    int penalty = 0;
    int run = 1;
    for (int i = 1; i <= line.size; i++) {
        if (i < line.size && line.dark[i] == line.dark[i - 1]) {
            run++;
            continue;
        }
        if (run >= kRunMinimum)
            penalty += run - 2;
        run = 1;
    }
    return penalty;
}

bool lightSpan(const Line& line, int from)
{
    for (int i = from; i < from + kLightMargin; i++) {
        if (line.at(i))
            return false;
    }
    return true;
}

// dark, light, dark x3, light, dark with light modules just around it and
// four light modules on at least one side.
int finderLikePenalty(const Line& line)
{
    static constexpr bool kPattern[kFinderLength] = {true, false, true, true, true, false, true};
    int penalty = 0;
    for (int s = 0; s + kFinderLength <= line.size; s++) {
        bool match = true;
        for (int k = 0; k < kFinderLength && match; k++)
            match = line.dark[s + k] == kPattern[k];
        if (!match || line.at(s - 1) || line.at(s + kFinderLength))
            continue;
        if (lightSpan(line, s - kLightMargin) || lightSpan(line, s + kFinderLength))
            penalty += kFinderLikePenalty;
    }
    return penalty;
}

} // namespace

int QRCodeEncoder::penaltyScore() const
{
    int penalty = 0;
    Line row{};
    Line column{};
    row.size = column.size = symbolSize;
    int light = 0;
    for (int a = 0; a < symbolSize; a++) {
        for (int b = 0; b < symbolSize; b++) {
            row.dark[b] = isDark(b, a);
            column.dark[b] = isDark(a, b);
            light += !column.dark[b];
        }
        penalty += runPenalty(row) + runPenalty(column) + finderLikePenalty(row) + finderLikePenalty(column);
    }
    for (int x = 0; x + 1 < symbolSize; x++) {
        for (int y = 0; y + 1 < symbolSize; y++) {
            const bool dark = isDark(x, y);
            if (isDark(x + 1, y) == dark && isDark(x, y + 1) == dark && isDark(x + 1, y + 1) == dark)
                penalty += kBlockPenalty;
        }
    }
    const int percentLight = light * 100 / (symbolSize * symbolSize);
    penalty += std::abs(50 - percentLight) / 5 * 10;
    return penalty;
}
