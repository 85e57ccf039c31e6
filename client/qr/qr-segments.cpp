// Splitting a text into mode segments, merging them where fewer bits result,
// and writing the bit stream.
#include "client/qr/qr-code-encoder.h"

#include <cstring>

using qr::Mode;

namespace {

constexpr int kMaxDataBits = qr::kMaxDataCodewords * 8;
constexpr int kModeIndicatorBits = 4;

// Shift JIS double-byte characters whose value fits Kanji mode's 13 bits.
bool isKanjiPair(unsigned char first, unsigned char second)
{
    const bool lead = (first >= 0x81 && first <= 0x9F) || (first >= 0xE0 && first <= 0xEB);
    if (!lead || second < 0x40)
        return false;
    return !(first == 0x9F && second > 0xFC) && !(first == 0xEB && second > 0xBF);
}

// The alphanumeric value of a byte, or -1 outside the 45-character set.
int alphanumericValue(unsigned char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'Z')
        return c - 'A' + 10;
    static const char kSymbols[] = " $%*+-./:";
    const char* found = c ? std::strchr(kSymbols, c) : nullptr;
    return found ? 36 + static_cast<int>(found - kSymbols) : -1;
}

Mode singleByteClass(unsigned char c)
{
    if (c >= '0' && c <= '9')
        return Mode::Numeric;
    return alphanumericValue(c) >= 0 ? Mode::Alphanumeric : Mode::Byte;
}

int costOf(Mode mode, int length, int range)
{
    int bits = kModeIndicatorBits + qr::countWidth(mode, range);
    switch (mode) {
    case Mode::Numeric:
        bits += 10 * (length / 3);
        if (length % 3 == 1)
            bits += 4;
        else if (length % 3 == 2)
            bits += 7;
        break;
    case Mode::Alphanumeric:
        bits += 11 * (length / 2) + 6 * (length % 2);
        break;
    case Mode::Byte:
        bits += 8 * length;
        break;
    case Mode::Kanji:
        bits += 13 * (length / 2);
        break;
    }
    return bits;
}

bool isNumericAlphanumericPair(Mode a, Mode b)
{
    return (a == Mode::Numeric && b == Mode::Alphanumeric) || (a == Mode::Alphanumeric && b == Mode::Numeric);
}

} // namespace

void QRCodeEncoder::splitIntoSegments(const unsigned char* text, int length, bool allowKanji)
{
    mSegmentCount = 0;
    int i = 0;
    while (i < length) {
        const bool kanji = allowKanji && i + 1 < length && isKanjiPair(text[i], text[i + 1]);
        const Mode mode = kanji ? Mode::Kanji : singleByteClass(text[i]);
        const int width = kanji ? 2 : 1;
        if (mSegmentCount > 0 && mSegmentModes[mSegmentCount - 1] == static_cast<unsigned char>(mode)) {
            mSegmentLengths[mSegmentCount - 1] += width;
        } else {
            mSegmentModes[mSegmentCount] = static_cast<unsigned char>(mode);
            mSegmentLengths[mSegmentCount] = width;
            mSegmentCount++;
        }
        i += width;
    }
}

int QRCodeEncoder::segmentCost(int i, int range) const
{
    return costOf(segmentMode(i), mSegmentLengths[i], range);
}

void QRCodeEncoder::removeSegment(int i)
{
    const int after = mSegmentCount - i - 1;
    std::memmove(mSegmentModes + i, mSegmentModes + i + 1, after * sizeof(mSegmentModes[0]));
    std::memmove(mSegmentLengths + i, mSegmentLengths + i + 1, after * sizeof(mSegmentLengths[0]));
    mSegmentCount--;
}

// Segment `into` takes the bytes of its neighbour `from`, which goes away.
void QRCodeEncoder::joinSegments(int into, int from)
{
    mSegmentLengths[into] += mSegmentLengths[from];
    removeSegment(from);
}

// A numeric run next to an alphanumeric one is often cheaper as a single
// alphanumeric segment, or folded into an adjacent byte segment.
void QRCodeEncoder::mergeNumericAndAlphanumeric(int range)
{
    int i = 0;
    while (i < mSegmentCount - 1) {
        if (!isNumericAlphanumericPair(segmentMode(i), segmentMode(i + 1))) {
            i++;
            continue;
        }
        const int separate = segmentCost(i, range) + segmentCost(i + 1, range);
        const int merged = costOf(Mode::Alphanumeric, mSegmentLengths[i] + mSegmentLengths[i + 1], range);
        if (merged >= separate) {
            i++;
            continue;
        }
        bool useLeft = i > 0 && segmentMode(i - 1) == Mode::Byte;
        bool useRight = i + 2 < mSegmentCount && segmentMode(i + 2) == Mode::Byte;
        int left = 0;
        int right = 0;
        if (useLeft) {
            left = costOf(Mode::Byte, mSegmentLengths[i - 1] + mSegmentLengths[i], range) + segmentCost(i + 1, range);
            useLeft = left <= merged + segmentCost(i - 1, range);
        }
        if (useRight) {
            right = segmentCost(i, range) + costOf(Mode::Byte, mSegmentLengths[i + 1] + mSegmentLengths[i + 2], range);
            useRight = right <= merged + segmentCost(i + 2, range);
        }
        if (useLeft && (!useRight || left < right)) {
            joinSegments(i - 1, i);
        } else if (useRight) {
            mSegmentModes[i + 1] = static_cast<unsigned char>(Mode::Byte);
            joinSegments(i + 1, i + 2);
        } else {
            if (i + 2 < mSegmentCount && segmentMode(i + 2) == Mode::Alphanumeric)
                joinSegments(i + 1, i + 2);
            mSegmentModes[i] = static_cast<unsigned char>(Mode::Alphanumeric);
            joinSegments(i, i + 1);
            if (i > 0 && segmentMode(i - 1) == Mode::Alphanumeric)
                joinSegments(i - 1, i);
        }
    }
}

// Short runs between byte segments cost less inside one byte segment than
// with their own mode indicator and count.
void QRCodeEncoder::mergeIntoBytes(int range)
{
    const int byteHeader = kModeIndicatorBits + qr::countWidth(Mode::Byte, range);
    int i = 0;
    while (i < mSegmentCount - 1) {
        const bool leftByte = i > 0 && segmentMode(i - 1) == Mode::Byte;
        const bool rightByte = i + 2 < mSegmentCount && segmentMode(i + 2) == Mode::Byte;
        const int separate = segmentCost(i, range) + segmentCost(i + 1, range);
        int merged = costOf(Mode::Byte, mSegmentLengths[i] + mSegmentLengths[i + 1], range);
        if (leftByte)
            merged -= byteHeader;
        if (rightByte)
            merged -= byteHeader;
        if (merged >= separate) {
            i++;
            continue;
        }
        if (leftByte) {
            joinSegments(i - 1, i);
            i--;
        }
        if (rightByte)
            joinSegments(i + 1, i + 2);
        mSegmentModes[i] = static_cast<unsigned char>(Mode::Byte);
        joinSegments(i, i + 1);
        if (i > 0)
            i--;
    }
}

bool QRCodeEncoder::appendBits(int value, int bits)
{
    if (mDataBitCount + bits > kMaxDataBits)
        return false;
    for (int bit = bits - 1; bit >= 0; bit--) {
        if ((value >> bit) & 1)
            mDataCodewords[mDataBitCount >> 3] |= static_cast<unsigned char>(0x80 >> (mDataBitCount & 7));
        mDataBitCount++;
    }
    return true;
}

void QRCodeEncoder::appendSegmentData(Mode mode, const unsigned char* bytes, int length)
{
    switch (mode) {
    case Mode::Numeric:
        for (int i = 0; i < length; i += 3) {
            const int digits = length - i < 3 ? length - i : 3;
            int value = 0;
            for (int d = 0; d < digits; d++)
                value = value * 10 + (bytes[i + d] - '0');
            appendBits(value, digits * 3 + 1);
        }
        break;
    case Mode::Alphanumeric:
        for (int i = 0; i + 1 < length; i += 2)
            appendBits(alphanumericValue(bytes[i]) * 45 + alphanumericValue(bytes[i + 1]), 11);
        if (length % 2)
            appendBits(alphanumericValue(bytes[length - 1]), 6);
        break;
    case Mode::Byte:
        for (int i = 0; i < length; i++)
            appendBits(bytes[i], 8);
        break;
    case Mode::Kanji:
        for (int i = 0; i + 1 < length; i += 2) {
            int value = bytes[i] << 8 | bytes[i + 1];
            value -= value <= 0x9FFC ? 0x8140 : 0xC140;
            appendBits((value >> 8) * 0xC0 + (value & 0xFF), 13);
        }
        break;
    }
}

// Segments the text for the count widths of `range` and writes the bits of
// every segment; false when the stream outgrows the largest symbol.
bool QRCodeEncoder::buildBitStream(const unsigned char* text, int range)
{
    std::memset(mDataCodewords, 0, sizeof(mDataCodewords));
    mDataBitCount = 0;
    for (int i = 0; i < mSegmentCount; i++) {
        const Mode mode = segmentMode(i);
        const int length = mSegmentLengths[i];
        const int width = qr::countWidth(mode, range);
        const int count = mode == Mode::Kanji ? length / 2 : length;
        if (mDataBitCount + segmentCost(i, range) > kMaxDataBits)
            return false;
        appendBits(static_cast<int>(mode), kModeIndicatorBits);
        appendBits(count & ((1 << width) - 1), width);
        appendSegmentData(mode, text, length);
        text += length;
    }
    return true;
}
