#include "pdf/crypt/security_handler.hpp"

#include <cstddef>
#include <limits>
#include <utility>

#include "pdf/crypt/detail/primitives.hpp"

namespace tarn::pdf {
namespace {

// Fixed sizes of the password entries. Longer values are accepted and cut to
// these (some writers pad them); shorter ones cannot be used.
constexpr std::size_t kMd5EntrySize = 32;       // O and U up to revision 4
constexpr std::size_t kMd5CheckedSize = 16;     // U bytes compared from revision 3
constexpr std::size_t kShaEntrySize = 48;       // O and U from revision 5
constexpr std::size_t kShaHashSize = 32;        // hash part of those
constexpr std::size_t kSaltSize = 8;            // validation and key salts
constexpr std::size_t kWrappedKeySize = 32;     // OE and UE
constexpr std::size_t kAes256KeySize = 32;
// RC4 keys of 40 to 128 bits are what the MD5-based revisions define.
constexpr std::int64_t kMinKeyBits = 40;
constexpr std::int64_t kMaxKeyBits = 128;

std::unexpected<Error> encryption_error(std::string message) {
    return fail(ErrorKind::Encryption, std::move(message));
}

Result<std::optional<std::int64_t>> optional_integer(const Dictionary& dict,
                                                     std::string_view key) {
    const Object* value = dict.get(key);
    if (value == nullptr) return std::nullopt;
    if (const auto* n = value->as_integer()) return *n;
    return encryption_error("the encryption dictionary's /" + std::string(key) +
                            " is not an integer");
}

Result<std::int64_t> required_integer(const Dictionary& dict, std::string_view key) {
    TARN_TRY(auto value, optional_integer(dict, key));
    if (!value) {
        return encryption_error("the encryption dictionary has no /" + std::string(key));
    }
    return *value;
}

/// The entry's bytes, cut to `size`; fails when absent, not a string or shorter.
Result<std::string_view> required_bytes(const Dictionary& dict, std::string_view key,
                                        std::size_t size) {
    const Object* value = dict.get(key);
    if (value == nullptr) {
        return encryption_error("the encryption dictionary has no /" + std::string(key));
    }
    const String* s = value->as_string();
    if (s == nullptr) {
        return encryption_error("the encryption dictionary's /" + std::string(key) +
                                " is not a string");
    }
    if (s->bytes.size() < size) {
        return encryption_error("the encryption dictionary's /" + std::string(key) + " has " +
                                std::to_string(s->bytes.size()) + " bytes, fewer than " +
                                std::to_string(size));
    }
    return std::string_view(s->bytes).substr(0, size);
}

Result<std::string_view> optional_name(const Dictionary& dict, std::string_view key,
                                       std::string_view fallback) {
    const Object* value = dict.get(key);
    if (value == nullptr) return fallback;
    if (const Name* n = value->as_name()) return std::string_view(n->bytes);
    return encryption_error("the encryption dictionary's /" + std::string(key) +
                            " is not a name");
}

/// Key length in bytes from a /Length value. Bits are the norm; crypt filter
/// dictionaries give bytes, and writers mix the two up, so `allow_bytes`
/// also takes 5 to 16 (the ranges cannot overlap).
Result<std::size_t> key_bytes_from_length(std::int64_t length, bool allow_bytes) {
    if (length >= kMinKeyBits && length <= kMaxKeyBits && length % 8 == 0) {
        return static_cast<std::size_t>(length / 8);
    }
    if (allow_bytes && length >= kMinKeyBits / 8 && length <= kMaxKeyBits / 8) {
        return static_cast<std::size_t>(length);
    }
    return encryption_error("key length " + std::to_string(length) + " is not supported");
}

std::optional<CryptMethod> method_for_cfm(std::string_view cfm, int version) {
    if (cfm == "None") return CryptMethod::None;
    if (cfm == "V2") return CryptMethod::Rc4;
    if (cfm == "AESV2") return CryptMethod::AesV2;
    // AES-256 needs the 32-byte key only version 5 derives.
    if (cfm == "AESV3" && version == 5) return CryptMethod::AesV3;
    return std::nullopt;
}

/// The name of the crypt filter a stream selects with a /Crypt entry in its
/// /Filter, or nothing when it has none. A /Crypt without parameters or
/// without /Name selects Identity.
Result<std::optional<std::string_view>> stream_crypt_filter(const Dictionary& dict) {
    const Object* filter = dict.get("Filter");
    if (filter == nullptr) return std::nullopt;
    const Object* params_object = dict.get("DecodeParms");
    const Object* params = nullptr;
    if (filter->is_name("Crypt")) {
        params = params_object;
        // A one-element parameter array beside a single filter name is a
        // common slip; take its element.
        if (params != nullptr && params->is_array() && params->as_array()->size() == 1) {
            params = &params->as_array()->front();
        }
    } else if (const Array* filters = filter->as_array()) {
        std::size_t index = 0;
        while (index < filters->size() && !(*filters)[index].is_name("Crypt")) ++index;
        if (index == filters->size()) return std::nullopt;
        if (params_object != nullptr) {
            if (const Array* list = params_object->as_array()) {
                if (index < list->size()) params = &(*list)[index];
            } else if (filters->size() == 1) {
                params = params_object;
            }
        }
    } else {
        return std::nullopt;
    }
    const Dictionary* params_dict = params != nullptr ? params->as_dictionary() : nullptr;
    if (params_dict == nullptr) return std::string_view("Identity");
    const Object* name = params_dict->get("Name");
    if (name == nullptr) return std::string_view("Identity");
    if (const Name* n = name->as_name()) return std::string_view(n->bytes);
    return encryption_error("a /Crypt filter's /Name is not a name");
}

/// File key of revisions 2 to 4: MD5 over the padded (empty) password, /O,
/// /P, the first /ID string and, when metadata stays in clear from revision
/// 4 on, four 0xFF bytes; from revision 3 the digest is rehashed 50 times.
std::string md5_file_key(int revision, std::size_t length, std::string_view owner,
                         std::uint32_t permissions, std::string_view id0,
                         bool encrypt_metadata) {
    std::string input(detail::password_padding());
    input.append(owner);
    for (int shift = 0; shift < 32; shift += 8) {
        input.push_back(static_cast<char>((permissions >> shift) & 0xFF));
    }
    input.append(id0);
    if (revision >= 4 && !encrypt_metadata) input.append(4, '\xFF');
    std::string key = detail::md5(input);
    if (revision >= 3) {
        for (int i = 0; i < 50; ++i) key = detail::md5(std::string_view(key).substr(0, length));
    }
    key.resize(length);
    return key;
}

/// Whether `key` opens the file for the empty user password: revision 2
/// compares /U with the padding encrypted under the key, later revisions the
/// first 16 bytes with MD5(padding, ID) run through 20 RC4 passes whose keys
/// are the file key XORed with the pass number.
bool md5_user_password_matches(int revision, std::string_view key, std::string_view user,
                               std::string_view id0) {
    if (revision == 2) return detail::rc4(key, detail::password_padding()) == user;
    std::string value = detail::md5(std::string(detail::password_padding()).append(id0));
    std::string pass_key(key);
    for (int pass = 0; pass < 20; ++pass) {
        for (std::size_t i = 0; i < key.size(); ++i) {
            pass_key[i] = static_cast<char>(key[i] ^ pass);
        }
        value = detail::rc4(pass_key, value);
    }
    return value == user.substr(0, kMd5CheckedSize);
}

constexpr std::string_view kWrongPassword = "the empty user password does not open the document";

}  // namespace

Result<SecurityHandler> SecurityHandler::open(const Dictionary& encrypt, std::string_view id0) {
    SecurityHandler handler;

    TARN_TRY(auto filter, optional_name(encrypt, "Filter", ""));
    if (filter != "Standard") {
        return encryption_error(filter.empty()
                                    ? std::string("the encryption dictionary has no /Filter")
                                    : "security handler /" + std::string(filter) +
                                          " is not supported");
    }
    TARN_TRY(auto version, optional_integer(encrypt, "V"));
    TARN_TRY(auto revision, required_integer(encrypt, "R"));
    const std::int64_t v = version.value_or(0);
    const bool md5_family = (v == 1 || v == 2 || v == 4) && revision >= 2 && revision <= 4;
    const bool sha_family = v == 5 && (revision == 5 || revision == 6);
    if (!md5_family && !sha_family) {
        return encryption_error("encryption version " + std::to_string(v) + " revision " +
                                std::to_string(revision) + " is not supported");
    }
    handler.version_ = static_cast<int>(v);
    handler.revision_ = static_cast<int>(revision);

    if (v >= 4) {
        const Object* metadata = encrypt.get("EncryptMetadata");
        if (metadata != nullptr) {
            const bool* flag = metadata->as_bool();
            if (flag == nullptr) {
                return encryption_error(
                    "the encryption dictionary's /EncryptMetadata is not a boolean");
            }
            handler.encrypt_metadata_ = *flag;
        }

        if (const Object* cf = encrypt.get("CF")) {
            const Dictionary* filters = cf->as_dictionary();
            if (filters == nullptr) {
                return encryption_error("the encryption dictionary's /CF is not a dictionary");
            }
            for (const DictEntry& entry : filters->entries()) {
                CryptFilter declared{entry.key, std::nullopt};
                // A malformed entry only matters if something uses it, so it
                // is kept as unsupported instead of failing here.
                if (const Dictionary* params = entry.value.as_dictionary()) {
                    const Object* cfm = params->get("CFM");
                    if (cfm == nullptr) {
                        declared.method = CryptMethod::None;
                    } else if (const Name* n = cfm->as_name()) {
                        declared.method = method_for_cfm(n->bytes, handler.version_);
                    }
                }
                handler.crypt_filters_.push_back(std::move(declared));
            }
        }

        auto resolve = [&](std::string_view key,
                           std::string_view name) -> Result<CryptMethod> {
            auto method = handler.method_for_filter_name(name);
            if (!method) {
                return encryption_error("/" + std::string(key) + " names crypt filter /" +
                                        std::string(name) +
                                        ", which /CF does not declare with a supported method");
            }
            return *method;
        };
        TARN_TRY(auto stream_name, optional_name(encrypt, "StmF", "Identity"));
        TARN_TRY(auto string_name, optional_name(encrypt, "StrF", "Identity"));
        TARN_TRY(handler.stream_method_, resolve("StmF", stream_name));
        TARN_TRY(handler.string_method_, resolve("StrF", string_name));
        if (encrypt.contains("EFF")) {
            TARN_TRY(auto embedded_name, optional_name(encrypt, "EFF", "Identity"));
            TARN_TRY(handler.embedded_file_method_, resolve("EFF", embedded_name));
        }
    } else {
        handler.stream_method_ = CryptMethod::Rc4;
        handler.string_method_ = CryptMethod::Rc4;
    }

    if (sha_family) {
        TARN_TRY(auto user, required_bytes(encrypt, "U", kShaEntrySize));
        TARN_TRY(auto user_key, required_bytes(encrypt, "UE", kWrappedKeySize));
        // Only the user password is tried, but a file without the owner
        // entries is malformed and we do not guess at it.
        TARN_TRY(auto owner, required_bytes(encrypt, "O", kShaEntrySize));
        TARN_TRY(auto owner_key, required_bytes(encrypt, "OE", kWrappedKeySize));
        (void)owner;
        (void)owner_key;
        const std::string_view hash = user.substr(0, kShaHashSize);
        const std::string_view validation_salt = user.substr(kShaHashSize, kSaltSize);
        const std::string_view key_salt = user.substr(kShaHashSize + kSaltSize, kSaltSize);
        // Revision 5 (the Adobe extension) is a single SHA-256; revision 6
        // hardens it with the iterated hash. The empty password adds nothing
        // to the input, and user passwords never mix in /U.
        auto password_hash = [&](std::string_view salt) {
            return revision == 5 ? detail::sha256(salt) : detail::revision6_hash("", salt, "");
        };
        if (password_hash(validation_salt) != hash) {
            return encryption_error(std::string(kWrongPassword));
        }
        const std::string intermediate = password_hash(key_salt);
        const std::string zero_iv(detail::kAesBlockSize, '\0');
        handler.file_key_ = detail::aes_cbc_decrypt(intermediate, zero_iv, user_key);
        if (handler.file_key_.size() != kAes256KeySize) {
            return encryption_error("the file key could not be unwrapped from /UE");
        }
        // /Perms repeats /P and /EncryptMetadata under the file key. Writers
        // get it wrong often enough that readers ignore a mismatch, and so do
        // we: the key above is already authenticated by /U.
        return handler;
    }

    // Revisions 2 to 4.
    TARN_TRY(auto owner, required_bytes(encrypt, "O", kMd5EntrySize));
    TARN_TRY(auto user, required_bytes(encrypt, "U",
                                        revision == 2 ? kMd5EntrySize : kMd5CheckedSize));
    TARN_TRY(auto permissions, required_integer(encrypt, "P"));
    // /P is a 32-bit field; writers store it signed or unsigned.
    if (permissions < std::numeric_limits<std::int32_t>::min() ||
        permissions > std::numeric_limits<std::uint32_t>::max()) {
        return encryption_error("the encryption dictionary's /P does not fit in 32 bits");
    }

    TARN_TRY(auto length, optional_integer(encrypt, "Length"));
    std::size_t key_length = 5;
    if (v == 2) {
        TARN_TRY(key_length, key_bytes_from_length(length.value_or(kMinKeyBits), false));
    } else if (v == 4) {
        TARN_TRY(key_length, key_bytes_from_length(length.value_or(kMaxKeyBits), true));
        if (!length) {
            // No top-level length: the crypt filter in use may say.
            TARN_TRY(auto stream_name, optional_name(encrypt, "StmF", "Identity"));
            TARN_TRY(auto string_name, optional_name(encrypt, "StrF", "Identity"));
            const Object* cf = encrypt.get("CF");
            const Dictionary* filters = cf != nullptr ? cf->as_dictionary() : nullptr;
            for (std::string_view name : {stream_name, string_name}) {
                const Object* params = filters != nullptr ? filters->get(name) : nullptr;
                const Dictionary* params_dict =
                    params != nullptr ? params->as_dictionary() : nullptr;
                const Object* cf_length =
                    params_dict != nullptr ? params_dict->get("Length") : nullptr;
                if (cf_length == nullptr) continue;
                const std::int64_t* bits = cf_length->as_integer();
                if (bits == nullptr) {
                    return encryption_error("a crypt filter's /Length is not an integer");
                }
                TARN_TRY(key_length, key_bytes_from_length(*bits, true));
                break;
            }
        }
        // AES-128 needs a 128-bit file key whatever the lengths say.
        if (handler.stream_method_ == CryptMethod::AesV2 ||
            handler.string_method_ == CryptMethod::AesV2) {
            key_length = 16;
        }
    }
    if (revision == 2) key_length = 5;

    handler.file_key_ = md5_file_key(handler.revision_, key_length, owner,
                                     static_cast<std::uint32_t>(permissions), id0,
                                     handler.encrypt_metadata_);
    if (!md5_user_password_matches(handler.revision_, handler.file_key_, user, id0)) {
        return encryption_error(std::string(kWrongPassword));
    }
    return handler;
}

std::optional<CryptMethod> SecurityHandler::method_for_filter_name(std::string_view name) const {
    // Identity is reserved; a /CF entry cannot redefine it.
    if (name == "Identity") return CryptMethod::None;
    for (const CryptFilter& filter : crypt_filters_) {
        if (filter.name == name) return filter.method;
    }
    return std::nullopt;
}

Result<CryptMethod> SecurityHandler::method_for_stream(const Dictionary& dict) const {
    // Crypt filters, metadata in clear and /EFF only exist from version 4.
    if (version_ < 4) return stream_method_;
    TARN_TRY(auto crypt_filter, stream_crypt_filter(dict));
    if (crypt_filter) {
        auto method = method_for_filter_name(*crypt_filter);
        if (!method) {
            return encryption_error("a stream uses crypt filter /" + std::string(*crypt_filter) +
                                    ", which /CF does not declare with a supported method");
        }
        return *method;
    }
    const Object* type = dict.get("Type");
    if (type != nullptr && !encrypt_metadata_ && type->is_name("Metadata")) {
        return CryptMethod::None;
    }
    if (type != nullptr && embedded_file_method_ && type->is_name("EmbeddedFile")) {
        return *embedded_file_method_;
    }
    return stream_method_;
}

std::string SecurityHandler::apply(CryptMethod method, ObjectId id,
                                   std::string_view data) const {
    switch (method) {
    case CryptMethod::None: return std::string(data);
    case CryptMethod::Rc4: return detail::rc4(detail::object_key(file_key_, id, false), data);
    case CryptMethod::AesV2:
        return detail::aes_decrypt_with_iv(detail::object_key(file_key_, id, true), data);
    case CryptMethod::AesV3: return detail::aes_decrypt_with_iv(file_key_, data);
    }
    return std::string(data);
}

Result<std::string> SecurityHandler::decrypt_string(ObjectId id, std::string_view data) const {
    return apply(string_method_, id, data);
}

Result<std::string> SecurityHandler::decrypt_stream(ObjectId id, std::string_view data,
                                                    const Dictionary& dict) const {
    TARN_TRY(auto method, method_for_stream(dict));
    return apply(method, id, data);
}

bool SecurityHandler::stream_is_encrypted(const Dictionary& dict) const {
    auto method = method_for_stream(dict);
    return !method || *method != CryptMethod::None;
}

}  // namespace tarn::pdf
