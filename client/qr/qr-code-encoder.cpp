#include "client/qr/qr-code-encoder.h"

#include <algorithm>
#include <cstring>

#include "client/qr/qr-reed-solomon.h"

namespace {

constexpr int kLevelCount = 4;
constexpr int kMaskCount = 8;

bool validArguments(int level, int version, int mask)
{
    return level >= 0 && level < kLevelCount && version >= 0 && version <= qr::kMaxVersion && mask >= -1
        && mask < kMaskCount;
}

} // namespace

bool QRCodeEncoder::encode(int ecLevel, int askedVersion, bool autoExtent, int askedMask, const char* text,
                           int length, bool allowKanji)
{
    if (!text || !validArguments(ecLevel, askedVersion, askedMask))
        return false;
    if (length <= 0)
        length = static_cast<int>(std::strlen(text));
    if (length == 0 || length > qr::kMaxTextBytes)
        return false;
    level = ecLevel;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    if (!chooseVersion(bytes, length, allowKanji, askedVersion, autoExtent))
        return false;
    symbolSize = 4 * version + 17;
    completeDataCodewords();
    addErrorCorrection();
    placeFunctionPatterns();
    placeCodewords();
    chooseMask(askedMask);
    reduceToColours();
    return true;
}

// Builds the bit stream with the count widths of each version range in turn,
// from the range of the version asked for, and takes the smallest version
// of the first range that holds it.
bool QRCodeEncoder::chooseVersion(const unsigned char* text, int length, bool allowKanji, int asked,
                                  bool autoExtent)
{
    int found = 0;
    for (int range = qr::versionRange(asked < 1 ? 1 : asked); range < 3 && found == 0; range++) {
        splitIntoSegments(text, length, allowKanji);
        mergeNumericAndAlphanumeric(range);
        mergeIntoBytes(range);
        if (!buildBitStream(text, range))
            continue;
        const int needed = (mDataBitCount + 7) / 8;
        for (int v = qr::firstVersionOfRange(range); v <= qr::lastVersionOfRange(range); v++) {
            if (qr::dataCodewords(v, level) >= needed) {
                found = v;
                break;
            }
        }
    }
    if (found == 0)
        return false;
    if (asked == 0 || found > asked) {
        if (asked != 0 && !autoExtent)
            return false;
        version = found;
    } else {
        version = asked;
    }
    return true;
}

// Terminator, zero bits up to the byte boundary, then the pad codewords.
void QRCodeEncoder::completeDataCodewords()
{
    const int capacity = qr::dataCodewords(version, level);
    mDataBitCount += std::min(4, capacity * 8 - mDataBitCount); // terminator
    mDataBitCount = (mDataBitCount + 7) / 8 * 8;
    for (int i = mDataBitCount / 8, n = 0; i < capacity; i++, n++)
        mDataCodewords[i] = n % 2 == 0 ? 0xEC : 0x11;
    mDataBitCount = capacity * 8;
}

// Cuts the data into blocks, adds each block's Reed-Solomon codewords and
// interleaves them: data column by column across the blocks (the longer
// blocks' extra codeword after the full columns), then the error correction.
void QRCodeEncoder::addErrorCorrection()
{
    const qr::BlockGroup shortGroup = qr::blockGroup(version, level, 0);
    const qr::BlockGroup longGroup = qr::blockGroup(version, level, 1);
    const int blocks = shortGroup.blocks + longGroup.blocks;
    const int ecLength = qr::errorCorrectionPerBlock(version, level);
    const int dataTotal = qr::dataCodewords(version, level);
    mTotalCodewordCount = qr::totalCodewords(version);

    int blockStart = 0;
    for (int b = 0; b < blocks; b++) {
        const int dataLength = b < shortGroup.blocks ? shortGroup.dataCodewords : longGroup.dataCodewords;
        std::memcpy(mBlock, mDataCodewords + blockStart, dataLength);
        qr::reedSolomonRemainder(mBlock, dataLength, ecLength, mBlock + dataLength);
        for (int col = 0; col < dataLength; col++) {
            // Columns past the short blocks' length hold only long blocks.
            const int position = col < shortGroup.dataCodewords
                ? col * blocks + b
                : shortGroup.dataCodewords * blocks + (b - shortGroup.blocks);
            mFinalCodewords[position] = mBlock[col];
        }
        for (int col = 0; col < ecLength; col++)
            mFinalCodewords[dataTotal + col * blocks + b] = mBlock[dataLength + col];
        blockStart += dataLength;
    }
}
