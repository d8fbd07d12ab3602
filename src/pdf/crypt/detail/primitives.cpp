/*
 * Wraps nettle's hashes, RC4 and AES-CBC behind string-in, string-out functions, and builds the
 * PDF key derivations on top of them. Each call sets up its own context on the stack, so no state
 * is shared between calls. A bad key, IV or length gives an empty string rather than an error.
 * `object_key` and `revision6_hash` are built from `md5`, the SHA-2 functions and
 * `aes_cbc_encrypt`, and `aes_decrypt_with_iv` adds IV splitting and pad removal on top of
 * `aes_cbc_decrypt`.
 */
#include "pdf/crypt/detail/primitives.hpp"

#include <array>
#include <cstdint>

#include <nettle/aes.h>
#include <nettle/arcfour.h>
#include <nettle/cbc.h>
#include <nettle/md5.h>
#include <nettle/sha2.h>

namespace tarn::pdf::detail {
namespace {

// Views the same storage as unsigned bytes, with no copy.
const std::uint8_t* bytes(std::string_view s) {
    return reinterpret_cast<const std::uint8_t*>(s.data());
}

// Writable view of the string's own buffer: nettle writes its output straight into a string sized
// beforehand.
std::uint8_t* bytes(std::string& s) {
    return reinterpret_cast<std::uint8_t*>(s.data());
}

// nettle's CBC mode takes a generic block function; calling the typed AES
// functions through a cast pointer would be undefined, so these adapt them.
void aes128_encrypt_block(const void* ctx, std::size_t length, std::uint8_t* dst,
                          const std::uint8_t* src) {
    aes128_encrypt(static_cast<const aes128_ctx*>(ctx), length, dst, src);
}
void aes128_decrypt_block(const void* ctx, std::size_t length, std::uint8_t* dst,
                          const std::uint8_t* src) {
    aes128_decrypt(static_cast<const aes128_ctx*>(ctx), length, dst, src);
}
void aes256_encrypt_block(const void* ctx, std::size_t length, std::uint8_t* dst,
                          const std::uint8_t* src) {
    aes256_encrypt(static_cast<const aes256_ctx*>(ctx), length, dst, src);
}
void aes256_decrypt_block(const void* ctx, std::size_t length, std::uint8_t* dst,
                          const std::uint8_t* src) {
    aes256_decrypt(static_cast<const aes256_ctx*>(ctx), length, dst, src);
}

// Key of 16 or 32 bytes, an IV of exactly one block, and data in whole blocks; empty data passes
// and yields an empty result.
bool cbc_arguments_fit(std::string_view key, std::string_view iv, std::string_view data) {
    return (key.size() == AES128_KEY_SIZE || key.size() == AES256_KEY_SIZE) &&
           iv.size() == kAesBlockSize && data.size() % kAesBlockSize == 0;
}

// Ctx is given explicitly at each call, since `init` and `digest` are deduced as plain callables;
// `digest` writes exactly `size` bytes.
template <typename Ctx, typename Init, typename Digest>
std::string hash_with(std::string_view data, std::size_t size, Init init,
                      void (*update)(Ctx*, std::size_t, const std::uint8_t*), Digest digest) {
    Ctx ctx;
    init(&ctx);
    update(&ctx, data.size(), bytes(data));
    std::string out(size, '\0');
    digest(&ctx, size, bytes(out));
    return out;
}

}  // namespace

std::string_view password_padding() {
    // Returns a view of static storage, so it stays valid after the call.
    static constexpr char kPadding[32] = {
        '\x28', '\xBF', '\x4E', '\x5E', '\x4E', '\x75', '\x8A', '\x41',
        '\x64', '\x00', '\x4E', '\x56', '\xFF', '\xFA', '\x01', '\x08',
        '\x2E', '\x2E', '\x00', '\xB6', '\xD0', '\x68', '\x3E', '\x80',
        '\x2F', '\x0C', '\xA9', '\xFE', '\x64', '\x53', '\x69', '\x7A',
    };
    return {kPadding, sizeof kPadding};
}

std::string md5(std::string_view data) {
    return hash_with<md5_ctx>(data, MD5_DIGEST_SIZE, md5_init, md5_update, md5_digest);
}

std::string sha256(std::string_view data) {
    return hash_with<sha256_ctx>(data, SHA256_DIGEST_SIZE, sha256_init, sha256_update,
                                 sha256_digest);
}

std::string sha384(std::string_view data) {
    // nettle's SHA-384 runs on the SHA-512 context and update function; only the init and digest
    // differ.
    return hash_with<sha512_ctx>(data, SHA384_DIGEST_SIZE, sha384_init, sha512_update,
                                 sha384_digest);
}

std::string sha512(std::string_view data) {
    return hash_with<sha512_ctx>(data, SHA512_DIGEST_SIZE, sha512_init, sha512_update,
                                 sha512_digest);
}

std::string rc4(std::string_view key, std::string_view data) {
    // An out-of-range key gives an empty result, and so does empty data.
    if (key.size() < ARCFOUR_MIN_KEY_SIZE || key.size() > ARCFOUR_MAX_KEY_SIZE) return {};
    arcfour_ctx ctx;
    arcfour_set_key(&ctx, key.size(), bytes(key));
    std::string out(data.size(), '\0');
    arcfour_crypt(&ctx, data.size(), bytes(out), bytes(data));
    return out;
}

std::string aes_cbc_decrypt(std::string_view key, std::string_view iv, std::string_view data) {
    if (!cbc_arguments_fit(key, iv, data)) return {};
    // nettle advances the IV buffer in place as it chains blocks, so it works on a mutable copy.
    std::array<std::uint8_t, kAesBlockSize> chain{};
    std::copy(iv.begin(), iv.end(), chain.begin());
    std::string out(data.size(), '\0');
    // A key that passed the check is 16 or 32 bytes, so the else branch is always AES-256.
    if (key.size() == AES128_KEY_SIZE) {
        aes128_ctx ctx;
        aes128_set_decrypt_key(&ctx, bytes(key));
        cbc_decrypt(&ctx, aes128_decrypt_block, kAesBlockSize, chain.data(), data.size(),
                    bytes(out), bytes(data));
    } else {
        aes256_ctx ctx;
        aes256_set_decrypt_key(&ctx, bytes(key));
        cbc_decrypt(&ctx, aes256_decrypt_block, kAesBlockSize, chain.data(), data.size(),
                    bytes(out), bytes(data));
    }
    return out;
}

std::string aes_cbc_encrypt(std::string_view key, std::string_view iv, std::string_view data) {
    if (!cbc_arguments_fit(key, iv, data)) return {};
    std::array<std::uint8_t, kAesBlockSize> chain{};
    std::copy(iv.begin(), iv.end(), chain.begin());
    std::string out(data.size(), '\0');
    if (key.size() == AES128_KEY_SIZE) {
        aes128_ctx ctx;
        aes128_set_encrypt_key(&ctx, bytes(key));
        cbc_encrypt(&ctx, aes128_encrypt_block, kAesBlockSize, chain.data(), data.size(),
                    bytes(out), bytes(data));
    } else {
        aes256_ctx ctx;
        aes256_set_encrypt_key(&ctx, bytes(key));
        cbc_encrypt(&ctx, aes256_encrypt_block, kAesBlockSize, chain.data(), data.size(),
                    bytes(out), bytes(data));
    }
    return out;
}

std::string aes_decrypt_with_iv(std::string_view key, std::string_view data) {
    // The first block is the IV. Input shorter than one block gives an empty result, and so does
    // an IV with no whole block after it.
    if (data.size() < kAesBlockSize) return {};
    std::string_view iv = data.substr(0, kAesBlockSize);
    std::string_view body = data.substr(kAesBlockSize);
    // A truncated last block cannot be decrypted; the whole blocks before it
    // still can, and showing them beats showing nothing.
    body = body.substr(0, body.size() - body.size() % kAesBlockSize);
    std::string out = aes_cbc_decrypt(key, iv, body);
    if (out.empty()) return out;
    const auto pad = static_cast<unsigned char>(out.back());
    // Padding is removed only when the last byte is 1 to 16 and all the bytes it covers equal it.
    // For example, a plaintext ending in 03 03 03 loses three bytes. Any other ending is returned
    // undecrypted-padding and all, unchanged.
    if (pad == 0 || pad > kAesBlockSize || pad > out.size()) return out;
    for (std::size_t i = out.size() - pad; i < out.size(); ++i) {
        if (static_cast<unsigned char>(out[i]) != pad) return out;
    }
    out.resize(out.size() - pad);
    return out;
}

// Appends the low three bytes of the object number and the low two of the generation,
// little-endian, then "sAlT" for AES, and hashes the result with MD5.
std::string object_key(std::string_view file_key, ObjectId id, bool aes) {
    std::string input(file_key);
    input.push_back(static_cast<char>(id.number & 0xFF));
    input.push_back(static_cast<char>((id.number >> 8) & 0xFF));
    input.push_back(static_cast<char>((id.number >> 16) & 0xFF));
    input.push_back(static_cast<char>(id.generation & 0xFF));
    input.push_back(static_cast<char>((id.generation >> 8) & 0xFF));
    if (aes) input.append("sAlT");
    std::string key = md5(input);
    // RC4 keys keep the key length plus 5 bytes of the 16-byte digest. A 5-byte file key gives 10
    // bytes, while an 11-byte or longer key keeps all 16.
    if (!aes && file_key.size() + 5 < key.size()) key.resize(file_key.size() + 5);
    return key;
}

std::string revision6_hash(std::string_view password, std::string_view salt,
                           std::string_view udata) {
    // The initial hash is 32 bytes. Every later one is 32, 48 or 64 bytes, so the 16-byte key and
    // 16-byte IV slices below always exist.
    std::string k = sha256(std::string(password).append(salt).append(udata));
    std::string block;
    std::string e;
    // The last byte of E is at most 255, so the loop ends by round 288 at
    // the latest; inputs are at most a few hundred bytes, so 64 copies stay
    // small.
    for (unsigned round = 0;; ) {
        block.clear();
        for (int i = 0; i < 64; ++i) block.append(password).append(k).append(udata);
        // password + hash + udata may be any length, but 64 copies are always
        // a whole number of AES blocks.
        e = aes_cbc_encrypt(std::string_view(k).substr(0, 16), std::string_view(k).substr(16, 16),
                            block);
        // The first 16 bytes of E as a big-endian number modulo 3 equal the
        // sum of those bytes modulo 3, since 256 leaves 1 modulo 3.
        unsigned sum = 0;
        for (std::size_t i = 0; i < 16; ++i) sum += static_cast<unsigned char>(e[i]);
        switch (sum % 3) {
        case 0: k = sha256(e); break;
        case 1: k = sha384(e); break;
        default: k = sha512(e); break;
        }
        ++round;
        // Stops after at least 64 rounds, once E's last byte plus 32 is at most the round count.
        // At round 64, a last byte of 20 gives 52, so the loop ends; a byte of 40 gives 72, so it
        // goes on.
        if (round >= 64 && static_cast<unsigned char>(e.back()) + 32u <= round) break;
    }
    // A SHA-384 or SHA-512 last round leaves 48 or 64 bytes; only the first 32 are the result.
    k.resize(32);
    return k;
}

}  // namespace tarn::pdf::detail
