#pragma once
/// The cryptographic building blocks of the standard security handler, thin
/// wrappers over nettle that work on byte strings.
///
/// Keys of the wrong size are a bug in the caller, not hostile input (the
/// handler fixes every key size itself), but the wrappers still refuse them
/// with an empty result rather than hand nettle a short buffer.

#include <cstddef>
#include <string>
#include <string_view>

#include "pdf/object.hpp"

namespace tarn::pdf::detail {

inline constexpr std::size_t kAesBlockSize = 16;

/// The 32 bytes every password is padded with before the MD5-based
/// revisions hash it; an empty password is exactly this string.
std::string_view password_padding();

std::string md5(std::string_view data);
std::string sha256(std::string_view data);
std::string sha384(std::string_view data);
std::string sha512(std::string_view data);

/// RC4 is symmetric, so this both encrypts and decrypts. `key` must hold 1 to
/// 256 bytes.
std::string rc4(std::string_view key, std::string_view data);

/// Plain CBC over whole blocks, no padding handling. `key` is 16 or 32 bytes,
/// `iv` 16 bytes, `data` a multiple of 16 bytes; otherwise the result is
/// empty.
std::string aes_cbc_decrypt(std::string_view key, std::string_view iv, std::string_view data);
std::string aes_cbc_encrypt(std::string_view key, std::string_view iv, std::string_view data);

/// Decrypts data laid out the way encrypted strings and streams store it: a
/// 16-byte IV, then CBC blocks whose last block carries PKCS#7 padding.
///
/// Tolerant, like the readers people check their files with: data shorter
/// than one IV gives an empty string, a trailing partial block is dropped,
/// and padding that is not well formed (last byte 0 or above 16, or the
/// padding bytes disagree) is left on the output instead of failing, so the
/// caller still sees the bytes.
std::string aes_decrypt_with_iv(std::string_view key, std::string_view data);

/// The per-object key of RC4 and AESV2: MD5 over the file key, the low three
/// bytes of the object number and the low two bytes of the generation (both
/// little-endian), plus "sAlT" for AES. RC4 keeps min(file key + 5, 16)
/// bytes; AES keeps all 16, because AES-128 cannot use a shorter key.
std::string object_key(std::string_view file_key, ObjectId id, bool aes);

/// The iterated hash of revision 6: SHA-256 of password, salt and `udata`,
/// then rounds of AES-128-CBC over 64 copies of (password, hash, udata),
/// each followed by SHA-256, -384 or -512 chosen by the ciphertext, at least
/// 64 rounds and until the last ciphertext byte is at most the round number
/// minus 32. Returns 32 bytes. `udata` is the 48-byte /U string when
/// checking an owner password and empty for the user password.
std::string revision6_hash(std::string_view password, std::string_view salt,
                           std::string_view udata);

}  // namespace tarn::pdf::detail
