#include "client/qr/qr-reed-solomon.h"

#include <array>
#include <cstring>

namespace qr {
namespace {

struct Field {
    std::array<unsigned char, 255> exp{};
    std::array<unsigned char, 256> log{};
};

constexpr Field makeField()
{
    Field field;
    int value = 1;
    for (int i = 0; i < 255; i++) {
        field.exp[i] = static_cast<unsigned char>(value);
        field.log[value] = static_cast<unsigned char>(i);
        value <<= 1;
        if (value & 0x100)
            value ^= 0x11D;
    }
    return field;
}

constexpr Field kField = makeField();

constexpr int multiply(int a, int b)
{
    if (a == 0 || b == 0)
        return 0;
    return kField.exp[(kField.log[a] + kField.log[b]) % 255];
}

// Every error-correction codeword count per block in the version table.
constexpr int kDegrees[] = {7, 10, 13, 15, 16, 17, 18, 20, 22, 24, 26, 28, 30};
constexpr int kDegreeCount = sizeof(kDegrees) / sizeof(kDegrees[0]);
constexpr int kMaxDegree = 30;

using Generator = std::array<unsigned char, kMaxDegree>;

// (x - a^0)(x - a^1)...(x - a^(degree-1)); in GF(2^8) minus is plus.
constexpr Generator makeGenerator(int degree)
{
    std::array<int, kMaxDegree + 1> coeffs{}; // coeffs[0] is the leading 1
    coeffs[0] = 1;
    for (int root = 0; root < degree; root++) {
        const int alpha = kField.exp[root];
        for (int j = root + 1; j >= 1; j--)
            coeffs[j] ^= multiply(coeffs[j - 1], alpha);
    }
    Generator exponents{};
    for (int j = 0; j < degree; j++)
        exponents[j] = kField.log[coeffs[j + 1]];
    return exponents;
}

constexpr std::array<Generator, kDegreeCount> makeGenerators()
{
    std::array<Generator, kDegreeCount> all{};
    for (int i = 0; i < kDegreeCount; i++)
        all[i] = makeGenerator(kDegrees[i]);
    return all;
}

constexpr std::array<Generator, kDegreeCount> kGenerators = makeGenerators();

} // namespace

int gfExp(int power)
{
    return kField.exp[power % 255];
}

int gfLog(int value)
{
    return kField.log[value];
}

int gfMultiply(int a, int b)
{
    return multiply(a, b);
}

const unsigned char* generatorExponents(int degree)
{
    for (int i = 0; i < kDegreeCount; i++) {
        if (kDegrees[i] == degree)
            return kGenerators[i].data();
    }
    return nullptr;
}

void reedSolomonRemainder(const unsigned char* data, int length, int degree, unsigned char* out)
{
    const unsigned char* generator = generatorExponents(degree);
    std::memset(out, 0, degree);
    for (int i = 0; i < length; i++) {
        const int factor = data[i] ^ out[0];
        std::memmove(out, out + 1, degree - 1);
        out[degree - 1] = 0;
        if (factor == 0)
            continue;
        const int logFactor = kField.log[factor];
        for (int j = 0; j < degree; j++)
            out[j] ^= kField.exp[(logFactor + generator[j]) % 255];
    }
}

} // namespace qr
