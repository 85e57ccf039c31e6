#pragma once
// Encodes a text as a QR Code symbol of ISO/IEC 18004 (Model 2, versions
// 1-40, levels L, M, Q, H). Every buffer is a fixed-capacity member sized
// for version 40, so an encoding allocates nothing; one object serves one
// call at a time.

#include "client/qr/qr-version-table.h"

class QRCodeEncoder
{
public:
    QRCodeEncoder() {}

    // level: 0 L, 1 M, 2 Q, 3 H. version: 0 for the smallest that holds the
    // text, else at least that version; a larger one is taken only with
    // autoExtent. mask: -1 picks the lowest penalty, 0-7 forces one.
    // length <= 0 measures the text up to its NUL. allowKanji false keeps
    // double-byte Shift JIS pairs in byte mode (for UTF-8 text, whose byte
    // pairs can look like Shift JIS).
    bool encode(int level, int version, bool autoExtent, int mask, const char* text, int length,
                bool allowKanji = true);

    int level;
    int version;
    int mask;
    int symbolSize;
    // [x][y]; after a successful encode 1 = dark, 0 = light.
    unsigned char modules[qr::kMaxSymbolSize][qr::kMaxSymbolSize];

    // The last encoding's segments and codewords, for inspection.
    int segmentCount() const { return mSegmentCount; }
    qr::Mode segmentMode(int i) const { return static_cast<qr::Mode>(mSegmentModes[i]); }
    int segmentLength(int i) const { return mSegmentLengths[i]; }
    const unsigned char* dataCodewords() const { return mDataCodewords; }
    int totalCodewordCount() const { return mTotalCodewordCount; }
    const unsigned char* finalCodewords() const { return mFinalCodewords; }

    // Penalty of the symbol as it stands in `modules` (dark = bit 0 set).
    int penaltyScore() const;

private:
    // Segments and bit stream (qr-segments.cpp).
    void splitIntoSegments(const unsigned char* text, int length, bool allowKanji);
    void mergeNumericAndAlphanumeric(int range);
    void mergeIntoBytes(int range);
    int segmentCost(int i, int range) const;
    bool buildBitStream(const unsigned char* text, int range);
    bool appendBits(int value, int bits);
    void appendSegmentData(qr::Mode mode, const unsigned char* bytes, int length);
    void joinSegments(int into, int from);
    void removeSegment(int i);

    // Codewords (qr-code-encoder.cpp).
    bool chooseVersion(const unsigned char* text, int length, bool allowKanji, int asked, bool autoExtent);
    void completeDataCodewords();
    void addErrorCorrection();

    // Matrix (qr-matrix.cpp).
    void placeFunctionPatterns();
    void placeFinder(int left, int top);
    void placeAlignment(int centreX, int centreY);
    void placeVersionInformation();
    void setFunction(int x, int y, bool dark);
    void placeCodewords();
    void applyMask(int maskNumber);
    void placeFormatInformation(int maskNumber);
    void chooseMask(int asked);
    void reduceToColours();
    bool isDark(int x, int y) const;

    int mDataBitCount;
    unsigned char mDataCodewords[qr::kMaxDataCodewords];
    int mSegmentCount;
    // Sized for the longest text that can fit: before merging, every byte
    // may start a segment of its own.
    unsigned char mSegmentModes[qr::kMaxTextBytes];
    int mSegmentLengths[qr::kMaxTextBytes];
    int mTotalCodewordCount;
    unsigned char mFinalCodewords[qr::kMaxTotalCodewords];
    unsigned char mBlock[qr::kMaxBlockCodewords];
};
