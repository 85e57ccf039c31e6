#pragma once
// Reed-Solomon error correction over GF(256) with the primitive polynomial
// 0x11D, as QR Code symbols use it.

namespace qr {

// alpha^i for 0 <= i < 255 and log_alpha(v) for 1 <= v <= 255.
int gfExp(int power);
int gfLog(int value);
int gfMultiply(int a, int b);

// The generator polynomial of the given degree (an error-correction codeword
// count of some block), as exponents of alpha, highest degree first, leading
// term left out; nullptr for a degree that no symbol uses.
const unsigned char* generatorExponents(int degree);

// Writes the `degree` error-correction codewords of `data` to `out`.
void reedSolomonRemainder(const unsigned char* data, int length, int degree, unsigned char* out);

} // namespace qr
