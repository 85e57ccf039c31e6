#pragma once
// The QR Code symbol structure per version (1-40) and error-correction level
// (0 L, 1 M, 2 Q, 3 H): codeword counts, block groups, alignment centres and
// character-count indicator widths.

namespace qr {

constexpr int kMinVersion = 1;
constexpr int kMaxVersion = 40;
constexpr int kMaxSymbolSize = 4 * kMaxVersion + 17;
constexpr int kMaxDataCodewords = 2956;  // version 40-L
constexpr int kMaxTotalCodewords = 3706; // version 40
constexpr int kMaxBlockCodewords = 153;  // the longest block of any version
constexpr int kMaxAlignmentCentres = 6;  // besides 6, version 35 and up
// The most bytes any symbol holds: 7089 digits at 40-L. Numeric mode is the
// densest, so a longer text fits no version.
constexpr int kMaxTextBytes = 7089;

// Numeric, alphanumeric, byte and Kanji, as the 4-bit mode indicator.
enum class Mode : unsigned char { Numeric = 1, Alphanumeric = 2, Byte = 4, Kanji = 8 };

// One group of equal blocks; data + error-correction codewords per block.
struct BlockGroup {
    int blocks;
    int codewords;
    int dataCodewords;
};

int totalCodewords(int version);
int dataCodewords(int version, int level);
int errorCorrectionPerBlock(int version, int level);
// group 0 has the shorter blocks; group 1 is {0, 0, 0} when there is one group.
BlockGroup blockGroup(int version, int level, int group);

// Alignment-pattern centres other than 6, ascending; returns their count.
int alignmentCentres(int version, int out[kMaxAlignmentCentres]);

// Version range 0 (1-9), 1 (10-26) or 2 (27-40).
int versionRange(int version);
int firstVersionOfRange(int range);
int lastVersionOfRange(int range);
int countWidth(Mode mode, int range);

} // namespace qr
