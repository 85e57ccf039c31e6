#pragma once
// The BCH-protected format information (level and mask) and version
// information words of a QR Code symbol.

namespace qr {

// 15 bits: level bits (L 01, M 00, Q 11, H 10) and mask, their BCH(15,5)
// remainder, XORed with 0x5412. `level` is 0 L, 1 M, 2 Q, 3 H.
int formatInformation(int level, int mask);

// 18 bits: the version and its BCH(18,6) remainder; versions 7 and up.
int versionInformation(int version);

} // namespace qr
