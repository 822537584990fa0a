#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

// Lookup half of the asset table's minimal perfect hash ("hash and
// displace"): the key's seed-0 hash picks a bucket, the bucket's stored seed
// rehashes the key onto its slot. Seeds are searched by the embedder at build
// time (largest buckets first), so a lookup is two hashes and one key compare,
// whatever the number of entries. Shared by the embedder and the generated
// code so that the two can never disagree.
namespace quillane::assets {

constexpr std::uint64_t key_hash(std::string_view key, std::uint64_t seed) noexcept {
    std::uint64_t h = 0xcbf29ce484222325ULL ^ (seed * 0x9e3779b97f4a7c15ULL);
    for (const char c : key) {
        h ^= static_cast<unsigned char>(c);
        h *= 0x100000001b3ULL;
    }
    // FNV alone spreads short, similar keys poorly over small moduli.
    h ^= h >> 30;
    h *= 0xbf58476d1ce4e5b9ULL;
    h ^= h >> 27;
    h *= 0x94d049bb133111ebULL;
    h ^= h >> 31;
    return h;
}

// One seed per bucket, as many buckets as slots. `seeds` must not be empty.
constexpr std::size_t perfect_slot(std::string_view key, std::span<const std::uint32_t> seeds) noexcept {
    const std::uint32_t seed = seeds[key_hash(key, 0) % seeds.size()];
    return key_hash(key, seed) % seeds.size();
}

}  // namespace quillane::assets
