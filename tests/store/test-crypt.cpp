/*
 * Runs the library encryption through fixed answers, round trips and refused inputs. A password, a
 * version and a salt become a key and an IV, these make a DrovikCrypt, and that object encrypts
 * and decrypts buffers. The same inputs also give the check values (magic or password hash) that a
 * later password is verified against, and they unwrap a random key stored in encrypted form.
 * Output buffers come back through pointers and are released with g_free, crypt objects with
 * drovik_crypt_free. Calls report success as 0 and refusal as -1.
 */
#include <gtest/gtest.h>

#include "common/store/crypt.h"
#include "common/utils/ids.h"

#include <string>

namespace {

// Expected values computed outside this code base (Python hashlib for
// PBKDF2 and EVP_BytesToKey, the openssl command for the ciphertexts).
const char *kRepoId = "0b6e5f4c-8a1d-4c2e-9f3a-7d5b1e2c4a60";
const char *kPass = "s3cret pass";
// 32 bytes, 0x00 to 0x1f, written as 64 hex digits; the functions take the salt in this text form.
const char *kSalt = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";

// The buffer limits n to 127: two digits per byte and the terminator must fit in 256. The largest
// use here is 32 bytes, or 64 digits.
std::string hex(const void *p, int n)
{
    char out[256];
    drov_bytes_to_hex((const unsigned char *)p, n, out);
    return out;
}

// One row of expected results for a format version. The magic has 32 hex digits for versions 0 and
// 1 and 64 from version 2 on.
struct VersionCase {
    int version;
    const char *magic;
    const char *iv;         // NULL when unused
    const char *ciphertext; // of "hello world"
};

// Rows 3 and 4 share magic and IV and differ in the ciphertext alone, so the version matters to
// drovik_crypt_new as well as to the derivation. A change that treated the two alike would show up
// in the last column.
const VersionCase kCases[] = {
    {0, "964c383e0b66bd8933217a001473a829", NULL, "73d015af2a66a11cab3f9b61d1ac3f59"},
    {1, "080f3532362a2990f966e79c04642604", "1c43439cd46a2084cbb77959bf92e5ab",
     "de236e2e68b6ecf64f16fc952e123ac0"},
    {2, "6f3641955f91c375e84799c213d119a87f8fa2bc6e4941d9cb2fbc95eb9f10b2",
     "757f4794a7178d7635168976a7b7af8c", "bb8e9b4be897197485e547e3ee60f51f"},
    {3, "3fa9a43173f8656f7d9fb03dc4c490660a2041461c1ff75c6a95d6760fc735ec",
     "779f6f60adb0b150e12a4a3b7e669dd7", "5436a6c4d2d94fa854cf37e1b8d66e03"},
    {4, "3fa9a43173f8656f7d9fb03dc4c490660a2041461c1ff75c6a95d6760fc735ec",
     "779f6f60adb0b150e12a4a3b7e669dd7", "3f46339d4a2e9f908948ee37ec51fb3a"},
};

TEST(Crypt, KeyDerivationMagicAndCiphertextPerVersion)
{
    // The key comes from the library id with the password appended. The expected ciphertexts hold
    // for this order and not for the bare password.
    std::string input = std::string(kRepoId) + kPass;
    for (const VersionCase &c : kCases) {
        SCOPED_TRACE(c.version);
        // Zeroed so that bytes a version leaves unset have a fixed value when the key and IV go
        // into drovik_crypt_new.
        unsigned char key[32] = {0}, iv[16] = {0};
        ASSERT_EQ(drovik_derive_key_and_iv(input.c_str(), (int)input.size(), c.version,
                                           kSalt, key, iv), 0);
        char magic[65] = {0};
        EXPECT_EQ(drovik_generate_magic(c.version, kRepoId, kPass, kSalt, magic), 0);
        EXPECT_STREQ(magic, c.magic);
        // Without this guard the comparison would build a string from NULL for version 0.
        if (c.iv) {
            EXPECT_EQ(hex(iv, 16), c.iv);
        }
        // Verification is exercised from version 1 on; for version 0 the comparison of the magic
        // above is the whole check.
        if (c.version >= 1) {
            EXPECT_EQ(drovik_verify_repo_passwd(kRepoId, kPass, c.magic, c.version, kSalt), 0);
            EXPECT_EQ(drovik_verify_repo_passwd(kRepoId, "wrong", c.magic, c.version, kSalt), -1);
        }
        DrovikCrypt *crypt = drovik_crypt_new(c.version, key, iv);
        char *out = NULL;
        int out_len = 0;
        // 11 bytes are padded to one 16-byte block, which is why the expected ciphertexts have 32
        // hex digits.
        ASSERT_EQ(drovik_encrypt(&out, &out_len, "hello world", 11, crypt), 0);
        EXPECT_EQ(hex(out, out_len), c.ciphertext);
        char *plain = NULL;
        int plain_len = 0;
        ASSERT_EQ(drovik_decrypt(&plain, &plain_len, out, out_len, crypt), 0);
        // Built with its length, so that padding left on the end would make the string longer than
        // 11 and fail the comparison.
        EXPECT_EQ(std::string(plain, plain_len), "hello world");
        g_free(out);
        g_free(plain);
        drovik_crypt_free(crypt);
    }
    // The password and the version-2 magic belong together, so the version number 5 is the reason
    // for this refusal.
    EXPECT_EQ(drovik_verify_repo_passwd(kRepoId, kPass, kCases[2].magic, 5, kSalt), -1);
}

TEST(Crypt, MagicDependsOnSaltFromVersion3)
{
    // Differs from kSalt in the first byte alone (ff instead of 00), so one changed byte must be
    // enough to alter a salted magic.
    const char *other = "ff0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";
    char a[65], b[65];
    drovik_generate_magic(2, kRepoId, kPass, kSalt, a);
    drovik_generate_magic(2, kRepoId, kPass, other, b);
    EXPECT_STREQ(a, b);
    // From version 3 on the salt enters the derivation, so the same password gives a different
    // magic in each library with its own salt.
    drovik_generate_magic(3, kRepoId, kPass, kSalt, a);
    drovik_generate_magic(3, kRepoId, kPass, other, b);
    EXPECT_STRNE(a, b);
}

TEST(Crypt, BufferSizesAndRefusals)
{
    unsigned char key[32] = {1}, iv[16] = {2};
    DrovikCrypt *crypt = drovik_crypt_new(2, key, iv);
    std::string sixteen(16, 'x');
    char *out = NULL;
    int len = 0;
    // Padding is added even to a full block: 16 bytes grow to 32, while 15 bytes need one byte of
    // padding and stay at 16. Callers must size buffers as len / 16 * 16 + 16.
    ASSERT_EQ(drovik_encrypt(&out, &len, sixteen.data(), 16, crypt), 0);
    EXPECT_EQ(len, 32);
    g_free(out);
    ASSERT_EQ(drovik_encrypt(&out, &len, sixteen.data(), 15, crypt), 0);
    EXPECT_EQ(len, 16);
    g_free(out);
    // Empty input is refused instead of becoming a block of pure padding, and ciphertext whose
    // length is not a multiple of 16 is refused too.
    EXPECT_EQ(drovik_encrypt(&out, &len, sixteen.data(), 0, crypt), -1);
    EXPECT_EQ(drovik_decrypt(&out, &len, sixteen.data(), 15, crypt), -1);
    // A wrong key fails the padding check (for this input).
    ASSERT_EQ(drovik_encrypt(&out, &len, "hello world", 11, crypt), 0);
    unsigned char wrong[32] = {9};
    // Same version and IV as the first object, so the key is the one difference. A wrong key can
    // still yield a well-formed padding byte by chance, roughly once in 256 tries, so a changed
    // key or text here may need another choice.
    DrovikCrypt *bad = drovik_crypt_new(2, wrong, iv);
    char *plain = NULL;
    int plain_len = 0;
    EXPECT_EQ(drovik_decrypt(&plain, &plain_len, out, len, bad), -1);
    g_free(out);
    drovik_crypt_free(bad);
    drovik_crypt_free(crypt);

    // ECB (version 3): equal plaintext blocks give equal ciphertext blocks.
    crypt = drovik_crypt_new(3, key, iv);
    // Two identical blocks. The output is 48 bytes with the padding block, and the comparison
    // covers the first 32; a chained mode would make the two halves differ.
    std::string twice(32, 'q');
    ASSERT_EQ(drovik_encrypt(&out, &len, twice.data(), 32, crypt), 0);
    EXPECT_EQ(std::string(out, 16), std::string(out + 16, 16));
    g_free(out);
    drovik_crypt_free(crypt);
}

// The wrapped key is 96 hex digits, or 48 bytes: 32 bytes of key material and one block of
// padding. Its first two groups of 32 digits are equal because version 3 encrypts the equal 'A'
// blocks independently.
TEST(Crypt, RandomKeyUnwrapKnownAnswer)
{
    // 32 bytes of 'A' encrypted with the version-3 password key.
    const char *rk = "15d81501596268fcb565345aaf5f285d15d81501596268fcb565345aaf5f285d"
                     "cf939090a71a32e6edfe32b8c7b85697";
    unsigned char key[32], iv[16];
    // The key was wrapped under the password "<library id><password>".
    std::string pw = std::string(kRepoId) + kPass;
    ASSERT_EQ(drovik_decrypt_repo_enc_key(3, pw.c_str(), rk, kSalt, key, iv), 0);
    // The result is not the unwrapped bytes, which would print as 41 repeated 32 times. They pass
    // through the derivation once more to give the file key and IV.
    EXPECT_EQ(hex(key, 32), "e39094762b85b04d8bffa2b0e8032b0d805f24ecd01b89bf9ecaea755f8525fc");
    EXPECT_EQ(hex(iv, 16), "5b70b18757eb722ca33caa44d61ef12e");
    EXPECT_EQ(drovik_decrypt_repo_enc_key(3, pw.c_str(), "", kSalt, key, iv), -1);
    EXPECT_EQ(drovik_decrypt_repo_enc_key(0, pw.c_str(), rk, kSalt, key, iv), -1);
}

TEST(Crypt, RandomKeyRoundTripAndReencrypt)
{
    // Sizes include the terminator: 64 digits of salt, and 96 digits for 48 wrapped bytes.
    char salt[65], rk[97], rk2[97];
    ASSERT_EQ(drovik_generate_repo_salt(salt), 0);
    EXPECT_EQ(strlen(salt), 64u);
    for (int version = 2; version <= 4; version++) {
        SCOPED_TRACE(version);
        ASSERT_EQ(drovik_generate_random_key("old", version, salt, rk), 0);
        EXPECT_EQ(strlen(rk), 96u);
        unsigned char k1[32], iv1[16], k2[32], iv2[16];
        ASSERT_EQ(drovik_decrypt_repo_enc_key(version, "old", rk, salt, k1, iv1), 0);
        // Changing the password unwraps the key with the old one and wraps it again with the new
        // one. The file key and IV must come out unchanged, or data already encrypted could no
        // longer be read.
        ASSERT_EQ(drovik_reencrypt_random_key("old", rk, "new", rk2, version, salt), 0);
        ASSERT_EQ(drovik_decrypt_repo_enc_key(version, "new", rk2, salt, k2, iv2), 0);
        EXPECT_EQ(hex(k1, 32), hex(k2, 32));
        EXPECT_EQ(hex(iv1, 16), hex(iv2, 16));
    }
    // Version 1 derives the file key from the password alone.
    unsigned char k[32] = {0}, iv[16];
    // The text passed as the wrapped key is not even hex and the salt is NULL, yet the call
    // succeeds, since version 1 needs neither.
    EXPECT_EQ(drovik_decrypt_repo_enc_key(1, "pw", "ignored", NULL, k, iv), 0);
}

TEST(PwdHash, Pbkdf2KnownAnswersAndParameters)
{
    char h[65];
    // The result equals the version-3 magic in kCases, so both ways of checking a password agree
    // at 1000 iterations.
    ASSERT_EQ(drovik_generate_pwd_hash(3, kRepoId, kPass, kSalt, "pbkdf2_sha256", "1000", h), 0);
    EXPECT_STREQ(h, "3fa9a43173f8656f7d9fb03dc4c490660a2041461c1ff75c6a95d6760fc735ec");
    // Versions up to 2 use the fixed salt, padded with zeros to 32 bytes;
    // a parameter that is not a number means 1000 iterations.
    const char *v2 = "7f799ff8d1396036adda6651986596f5e5497530c679dd32522b641edbaed635";
    ASSERT_EQ(drovik_generate_pwd_hash(2, kRepoId, kPass, NULL, "pbkdf2_sha256", "lots", h), 0);
    EXPECT_STREQ(h, v2);
    // The stored value was computed with "lots" and is verified with "1000", which ties the
    // fallback to that exact count.
    EXPECT_EQ(drovik_pwd_hash_verify_repo_passwd(2, kRepoId, kPass, NULL, v2,
                                                 "pbkdf2_sha256", "1000"), 0);
    EXPECT_EQ(drovik_pwd_hash_verify_repo_passwd(2, kRepoId, "nope", NULL, v2,
                                                 "pbkdf2_sha256", "1000"), -1);
}

TEST(PwdHash, Argon2ParameterParsing)
{
    // Uses EXPECT because a fatal ASSERT returns void and cannot stand in a lambda that returns a
    // string.
    auto hash = [](const char *params) {
        unsigned char out[32];
        EXPECT_EQ(drovik_password_hash_compute("pw", 2, kSalt, "argon2id", params, out), 0);
        return hex(out, 32);
    };
    std::string explicit_small = hash("1,64,1");
    EXPECT_EQ(hash(" 1 , 64 , 1 "), explicit_small);
    // The first number must reach the algorithm, otherwise 1 and 2 would give the same hash.
    EXPECT_NE(hash("2,64,1"), explicit_small);
    // The second number is memory in KiB, so the defaults take 100 MiB for each of the three
    // hashes from here on. Two parts instead of three discard the given values as a whole: "1,64"
    // does not keep its 1 and 64.
    std::string defaults = hash("2,102400,8");
    EXPECT_EQ(hash("1,64"), defaults);
    EXPECT_EQ(hash("0,0,0"), defaults);

    PwdHashParams p;
    password_hash_params_defaults("argon2id", NULL, &p);
    EXPECT_STREQ(p.params_str, "2,102400,8");
    // The struct is filled again below, so what it holds is cleared first.
    pwd_hash_params_clear(&p);
    password_hash_params_defaults("pbkdf2_sha256", NULL, &p);
    EXPECT_STREQ(p.params_str, "1000");
    pwd_hash_params_clear(&p);
    password_hash_params_defaults("md5", NULL, &p);
    EXPECT_EQ(p.algo, nullptr);
}

// A hash or check value that cannot be computed must fail, never come out
// as zeros that a stored all-zero value (or any password) would match.
TEST(PwdHash, FailedComputationNeverVerifies)
{
    const std::string zeros(64, '0');
    char h[65] = "x";
    // 1 KiB for one lane is under the minimum of 8 KiB, so no hash can be computed. The buffer
    // starts as "x" to catch a failure that leaves old content behind.
    EXPECT_EQ(drovik_generate_pwd_hash(3, kRepoId, kPass, kSalt, "argon2id", "1,1,1", h), -1);
    EXPECT_STREQ(h, "");
    // The real password must fail as well, since there is no computed hash it could match.
    for (const char *pass : {kPass, "anything"})
        EXPECT_EQ(drovik_pwd_hash_verify_repo_passwd(3, kRepoId, pass, kSalt, zeros.c_str(),
                                                     "argon2id", "1,1,1"), -1);
    // Version 3 derives with the library salt; without one there is no key.
    char m[65] = "x";
    EXPECT_EQ(drovik_generate_magic(3, kRepoId, kPass, NULL, m), -1);
    EXPECT_STREQ(m, "");
    EXPECT_EQ(drovik_verify_repo_passwd(kRepoId, "anything", zeros.c_str(), 3, NULL), -1);
}

TEST(PwdHash, ParameterValidation)
{
    struct Case { const char *algo, *params; bool valid; };
    // Cases sit on both sides of the limits. "1,8,1" has exactly 8 KiB for its lane, while
    // "1,64,9" would need 72 KiB and has 64. 1048576 KiB (1 GiB) passes and 4194304 KiB (4 GiB)
    // does not. With 65 lanes there are still about 1575 KiB per lane, so that row is refused for
    // the lane count itself.
    const Case cases[] = {
        {"argon2id", "2,102400,8", true},
        {"argon2id", NULL, true},            // defaults
        {"argon2id", "0,0,0", true},         // defaults
        {"argon2id", "1,64", true},          // not three parts: defaults
        {"argon2id", "1,8,1", true},
        {"argon2id", "1,1,1", false},        // below 8 KiB per lane
        {"argon2id", "1,64,9", false},
        {"argon2id", "1,64,99999999999999999999", false},
        {"argon2id", "1,99999999999,1", false},
        {"pbkdf2_sha256", "1000", true},
        {"pbkdf2_sha256", "lots", true},     // not a number: 1000
        {"pbkdf2_sha256", "99999999999", false},
        // Within what the algorithm takes, but more than a desktop affords
        // (one check took 27.6 s and 3.7 GB with 4 GiB asked).
        {"argon2id", "1,4194304,1", false},
        {"argon2id", "1,1048576,1", true},
        {"argon2id", "17,102400,8", false},
        {"argon2id", "1,102400,65", false},
        {"pbkdf2_sha256", "2147483647", false},
        {"pbkdf2_sha256", "5000000", true},
    };
    for (const Case &c : cases) {
        // params may be NULL, and appending NULL to a string is undefined.
        SCOPED_TRACE(std::string(c.algo) + " " + (c.params ? c.params : "NULL"));
        EXPECT_EQ(drovik_pwd_hash_params_valid(c.algo, c.params), c.valid);
    }
}

// Callback for drovik_encrypt_pieces; data points to the string that collects the output. The
// length is passed on because ciphertext may contain zero bytes.
void append_piece(const char *piece, int len, void *data)
{
    static_cast<std::string *>(data)->append(piece, len);
}

TEST(Crypt, PieceWiseEncryptionMatchesWholeBuffer)
{
    unsigned char key[32], iv[16];
    drovik_derive_key_and_iv("pw", 2, 2, NULL, key, iv);
    for (int version : {1, 2, 3}) {
        DrovikCrypt *crypt = drovik_crypt_new(version, key, iv);
        // Around the 64 KiB pieces and the 16-byte cipher blocks.
        for (int len : {1, 15, 16, 65535, 65536, 65537, 200000}) {
            SCOPED_TRACE(testing::Message() << version << "/" << len);
            std::string in(len, '\0');
            // Neighbouring bytes differ by 7 modulo 256: for version 1, i = 36 gives 253 and i =
            // 37 gives 4. A block shifted or repeated at a piece border therefore changes the
            // ciphertext.
            for (int i = 0; i < len; i++)
                in[i] = (char)(i * 7 + version);
            char *whole = NULL;
            int whole_len = 0;
            ASSERT_EQ(drovik_encrypt(&whole, &whole_len, in.data(), len, crypt), 0);
            // Room for the padded result, for example 65537 / 16 * 16 + 16 = 65552.
            std::string out(len / 16 * 16 + 16, '\0'), pieces;
            EXPECT_EQ(drovik_encrypt_pieces(in.data(), len, crypt, &out[0],
                                            append_piece, &pieces),
                      whole_len);
            EXPECT_EQ(out, std::string(whole, whole_len));
            // The callback must see the same bytes in the same order as the output buffer, with no
            // gap and no repeat between pieces.
            EXPECT_EQ(pieces, out);
            g_free(whole);
        }
        std::string out(16, '\0'), pieces;
        EXPECT_EQ(drovik_encrypt_pieces("x", 0, crypt, &out[0], append_piece, &pieces), -1);
        drovik_crypt_free(crypt);
    }
}

}  // namespace
