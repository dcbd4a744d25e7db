#pragma once
// Hashes for the document's indexes. Change hashes, actor ids, op counters and map keys all come
// from other replicas, so a fixed hash would let a hostile change pile thousands of entries onto
// one slot and make every lookup a scan. These hashes are keyed with a secret drawn once per
// process from the kernel, which no replica can know.

#include <cstdint>
#include <cstring>
#include <string_view>

namespace orvo_ui::doc {

struct HashKey {
    std::uint64_t k0 = 0;
    std::uint64_t k1 = 0;
    std::uint64_t k2 = 0;
};

// Random bytes from getrandom; stops the program if the kernel cannot provide them.
HashKey draw_hash_key();

inline const HashKey& process_hash_key() {
    static const HashKey key = draw_hash_key();
    return key;
}

// While true every keyed hash is 0: tests use it to check that results do not depend on the
// hashes. Only to be switched while no document exists.
inline bool colliding_hashes_for_testing = false;

namespace keyed_hash_detail {

__extension__ using u128 = unsigned __int128;

// The folded 128-bit product: every input bit reaches the low bits that pick a slot.
inline std::uint64_t mum(std::uint64_t a, std::uint64_t b) {
    const u128 p = static_cast<u128>(a) * b;
    return static_cast<std::uint64_t>(p) ^ static_cast<std::uint64_t>(p >> 64);
}

template <typename T>
std::uint64_t load(const char* p) {
    T v = 0;
    std::memcpy(&v, p, sizeof v);
    return v;
}

}  // namespace keyed_hash_detail

inline std::uint64_t keyed_hash(std::uint64_t a, std::uint64_t b) {
    using keyed_hash_detail::mum;
    if (colliding_hashes_for_testing)
        return 0;
    const HashKey& k = process_hash_key();
    return mum(mum(a ^ k.k0, b ^ k.k1) ^ k.k2, 0x9e3779b97f4a7c15ull);
}

inline std::uint64_t keyed_hash(std::string_view bytes) {
    using keyed_hash_detail::load;
    using keyed_hash_detail::mum;
    if (colliding_hashes_for_testing)
        return 0;
    const HashKey& k = process_hash_key();
    const char* p = bytes.data();
    std::size_t n = bytes.size();
    std::uint64_t h = k.k2 ^ (n * 0x9e3779b97f4a7c15ull);
    for (; n > 16; n -= 16, p += 16)
        h = mum(load<std::uint64_t>(p) ^ k.k0, load<std::uint64_t>(p + 8) ^ h ^ k.k1);
    // The last 1 to 16 bytes, read as two words that may overlap (the length is in `h`): whole
    // loads, never a word assembled from a variable number of bytes.
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    if (n >= 8) {
        a = load<std::uint64_t>(p);
        b = load<std::uint64_t>(p + n - 8);
    } else if (n >= 4) {
        a = load<std::uint32_t>(p);
        b = load<std::uint32_t>(p + n - 4);
    } else if (n > 0) {
        const auto byte = [&](std::size_t i) {
            return std::uint64_t{static_cast<unsigned char>(p[i])};
        };
        a = byte(0) << 16 | byte(n / 2) << 8 | byte(n - 1);
    }
    return mum(mum(a ^ k.k0, b ^ h ^ k.k1) ^ k.k2, 0x9e3779b97f4a7c15ull);
}

}  // namespace orvo_ui::doc
