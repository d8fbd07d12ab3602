#pragma once
/// The standard security handler, opened with the empty user password.
///
/// Revisions 2 to 6: RC4 from 40 to 128 bits (V 1, 2), crypt filters with
/// V2/AESV2/AESV3/Identity (V 4, 5), /EncryptMetadata false. The handler only
/// decrypts; it never re-encrypts and keeps no global state.
///
/// Malformed ciphertext is not an error: like the readers people check their
/// files with, AES data shorter than its IV decrypts to an empty string, a
/// trailing partial block is dropped and padding that is not well formed is
/// left on the output. The validator sees what a reader would show.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/error.hpp"
#include "pdf/object.hpp"

namespace tarn::pdf {

enum class CryptMethod : std::uint8_t { None, Rc4, AesV2, AesV3 };

class SecurityHandler {
public:
    /// Sets the handler up from the encryption dictionary (all references
    /// inside already resolved by the caller) and the first string of the
    /// trailer's /ID (empty when there is none). Fails with `Encryption` when
    /// the filter is not /Standard, the revision or method is not supported,
    /// a required entry is missing or malformed, or the empty user password
    /// does not open the file.
    static Result<SecurityHandler> open(const Dictionary& encrypt, std::string_view id0);

    /// Decrypts a string of the object `id` with the string crypt filter
    /// (/StrF). Malformed AES data is handled tolerantly (see above), so this
    /// does not fail today; the `Result` leaves room for methods that can.
    Result<std::string> decrypt_string(ObjectId id, std::string_view data) const;

    /// Decrypts stream data of the object `id`. `dict` is the stream's
    /// dictionary: a /Crypt filter with a /Name in its parameters selects that
    /// crypt filter (Identity leaves the data alone); metadata streams are left
    /// alone when /EncryptMetadata is false; /Type /EmbeddedFile streams
    /// without their own crypt filter use /EFF when the dictionary names one.
    /// /Filter and /DecodeParms must be direct (a reference there counts as
    /// absent). Fails with `Encryption` when the stream names a crypt filter
    /// that /CF does not declare or whose method is not supported.
    /// Cross-reference streams must not be passed here (the caller leaves
    /// them alone).
    Result<std::string> decrypt_stream(ObjectId id, std::string_view data,
                                       const Dictionary& dict) const;

    /// True when `decrypt_stream` would change the data of a stream with this
    /// dictionary (false for Identity and unencrypted metadata), and also when
    /// it would fail, since the stored bytes are not plain data then either.
    bool stream_is_encrypted(const Dictionary& dict) const;

    int revision() const { return revision_; }
    CryptMethod string_method() const { return string_method_; }
    CryptMethod stream_method() const { return stream_method_; }
    bool encrypt_metadata() const { return encrypt_metadata_; }
    /// The file encryption key derived from the empty user password.
    const std::string& file_key() const { return file_key_; }

private:
    /// A crypt filter declared in /CF; `method` is empty when its /CFM is
    /// unknown or the entry is malformed, which only matters if it is used.
    struct CryptFilter {
        std::string name;
        std::optional<CryptMethod> method;
    };

    SecurityHandler() = default;
    /// "Identity" or a filter declared in /CF with a supported method.
    std::optional<CryptMethod> method_for_filter_name(std::string_view name) const;
    Result<CryptMethod> method_for_stream(const Dictionary& dict) const;
    std::string apply(CryptMethod method, ObjectId id, std::string_view data) const;

    int revision_ = 0;
    int version_ = 0;
    CryptMethod string_method_ = CryptMethod::None;
    CryptMethod stream_method_ = CryptMethod::None;
    // From /EFF; empty when absent, so embedded files follow /StmF.
    std::optional<CryptMethod> embedded_file_method_;
    bool encrypt_metadata_ = true;
    std::string file_key_;
    std::vector<CryptFilter> crypt_filters_;
};

}  // namespace tarn::pdf
