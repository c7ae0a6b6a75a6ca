// The machine identity: a hash of /etc/machine-id made for this application alone, since the
// raw id must not leave the machine (machine-id(5)).
#include <sodium.h>
#include "util/text.hpp"

#include <array>
#include <cstdint>

#include "account/account.hpp"
#include "util/file_io.hpp"

namespace account {

namespace {

constexpr const char* kMachineIdFile = "/etc/machine-id";
constexpr const char* kUnknown = "ov-unknown";

// This application's id, the message under the machine's key. Chosen once; changing it would
// give every machine a new identity at the account server.
constexpr std::array<std::uint8_t, 16> kApplicationId = {0x4c, 0x7f, 0x96, 0x79, 0x65, 0x53, 0x4e, 0x25,
                                                        0x8f, 0x2f, 0x9d, 0x06, 0x27, 0xe1, 0xce, 0xad};

}  // namespace

std::string machine_id_from_text(std::optional<std::string_view> machine_id_file) {
    if (!machine_id_file) return kUnknown;
    std::string_view text = *machine_id_file;
    if (text.ends_with('\n')) text.remove_suffix(1);
    if (text.size() != 32) return kUnknown;
    std::array<unsigned char, 16> key{};
    for (std::size_t i = 0; i < key.size(); ++i) {
        int high = util::hex_digit_value(text[2 * i]);
        int low = util::hex_digit_value(text[2 * i + 1]);
        if (high < 0 || low < 0) return kUnknown;
        key[i] = static_cast<unsigned char>(high * 16 + low);
    }

    if (sodium_init() < 0) return kUnknown;
    std::array<unsigned char, crypto_auth_hmacsha256_BYTES> mac{};
    crypto_auth_hmacsha256_state state;
    crypto_auth_hmacsha256_init(&state, key.data(), key.size());
    crypto_auth_hmacsha256_update(&state, kApplicationId.data(), kApplicationId.size());
    crypto_auth_hmacsha256_final(&state, mac.data());
    sodium_memzero(key.data(), key.size());

    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string id = "ov-";
    for (std::size_t i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) id += '-';
        id += kDigits[mac[i] >> 4];
        id += kDigits[mac[i] & 0x0f];
    }
    return id;
}

std::string machine_id() {
    auto text = util::read_file(kMachineIdFile);
    if (!text) return machine_id_from_text(std::nullopt);
    return machine_id_from_text(text.value());
}

}  // namespace account
