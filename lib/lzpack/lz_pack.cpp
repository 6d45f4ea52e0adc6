// The LZ packer: hash-chain match finding and a forward cost-driven parse over every element
// kind. Element costs are exact in bits (tag bits plus data bytes), so the cheapest path found
// is the smallest stream for that set of candidates. The repeat match makes the cost of what
// follows depend on the last offset, so each position keeps its few cheapest arrivals with
// different last offsets, not just the cheapest one.
#include "lzpack/lz_pack.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

namespace {

// How hard the match finder looks: chain steps per position, and the length from which a match
// is taken at once instead of weighing every shorter cut of it.
constexpr int chain_depth = 48;
constexpr uint32_t nice_length = 128;
constexpr int hash_bits = 17;
constexpr int arrivals_kept = 4;
// Every cut of a match up to this length is weighed; beyond it only the longest cut of each
// band of equal length cost, and the whole match.
constexpr uint32_t all_cuts_up_to = 24;

// Costs in bits.
constexpr uint32_t literal_cost = 1 + 8;
constexpr uint32_t single_byte_cost = 3 + 4;
constexpr uint32_t short_match_cost = 3 + 8;

enum Kind : uint8_t { kind_literal, kind_single, kind_short, kind_explicit, kind_repeat };

struct Arrival {
    uint32_t cost;        // bits from the start to here
    uint32_t last_offset; // the unpacker's last offset on arriving (0: unset)
    uint32_t length;      // the element that arrives here: its length,
    uint32_t value;       // its offset (or distance for a single byte),
    Kind kind;            // and its kind,
    uint8_t from_slot;    // coming from this arrival at its start
};

struct Match {
    uint32_t length;
    uint32_t offset;
};

struct BitWriter {
    std::vector<uint8_t>& out;
    size_t tag_at = 0;
    int bits_left = 0;

    // A tag byte takes its place when its first bit is written: the unpacker takes it then.
    void bit(unsigned b)
    {
        if (bits_left == 0) {
            tag_at = out.size();
            out.push_back(0);
            bits_left = 8;
        }
        --bits_left;
        out[tag_at] |= uint8_t((b & 1) << bits_left);
    }
    void byte(uint8_t b) { out.push_back(b); }
    void gamma(uint32_t v)
    {
        const int top = std::bit_width(v) - 1;
        for (int k = top - 1; k >= 0; --k) {
            bit(k > 0);
            bit(v >> k & 1);
        }
    }
};

} // namespace

static uint32_t gamma_cost(uint32_t v)
{
    return 2 * uint32_t(std::bit_width(v) - 1);
}

static uint32_t explicit_cost(uint32_t offset, uint32_t length)
{
    return 2 + gamma_cost(offset / 256 + 3) + 8 + gamma_cost(offset < 128 ? length - 2 : length);
}

static uint32_t repeat_cost(uint32_t length)
{
    return 2 + 2 + gamma_cost(length);
}

// The next length to weigh after `length`, for a match of `longest` bytes.
static uint32_t next_cut(uint32_t length, uint32_t longest)
{
    if (length < all_cuts_up_to)
        return length + 1;
    const uint32_t band_end = (uint32_t(2) << (std::bit_width(length + 1) - 1)) - 1; // 31, 63, 127...
    return std::min(band_end > length ? band_end : length + 1, longest);
}

static uint32_t hash3(const uint8_t* p)
{
    const uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
    return (v * 2654435761u) >> (32 - hash_bits);
}

static uint32_t hash4(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return (v * 2654435761u) >> (32 - hash_bits);
}

static uint32_t common_length(const uint8_t* a, const uint8_t* b, uint32_t limit)
{
    uint32_t n = 0;
    while (n + 8 <= limit) {
        uint64_t x, y;
        std::memcpy(&x, a + n, 8);
        std::memcpy(&y, b + n, 8);
        if (x != y) {
            if constexpr (std::endian::native == std::endian::little)
                return n + uint32_t(std::countr_zero(x ^ y)) / 8;
            else
                return n + uint32_t(std::countl_zero(x ^ y)) / 8;
        }
        n += 8;
    }
    while (n < limit && a[n] == b[n])
        ++n;
    return n;
}

static void write_stream(const uint8_t* data, const std::vector<Arrival>& arrivals, size_t size,
                         std::vector<uint8_t>& out)
{
    // Walk back from the cheapest arrival at the end, then write the elements front to back.
    std::vector<const Arrival*> path;
    size_t slot = 0;
    for (size_t at = size; at > 0;) {
        const Arrival& a = arrivals[at * arrivals_kept + slot];
        path.push_back(&a);
        slot = a.from_slot;
        at -= a.length;
    }
    size_t at = 0;
    BitWriter w{out};
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
        const Arrival& a = **it;
        switch (a.kind) {
        case kind_literal:
            w.bit(0);
            w.byte(data[at]);
            break;
        case kind_single:
            w.bit(1); w.bit(1); w.bit(1);
            for (int k = 3; k >= 0; --k)
                w.bit(a.value >> k & 1);
            break;
        case kind_short:
            w.bit(1); w.bit(1); w.bit(0);
            w.byte(uint8_t(a.value << 1 | (a.length - 2)));
            break;
        case kind_explicit:
            w.bit(1); w.bit(0);
            w.gamma(a.value / 256 + 3);
            w.byte(uint8_t(a.value & 255));
            w.gamma(a.value < 128 ? a.length - 2 : a.length);
            break;
        case kind_repeat:
            w.bit(1); w.bit(0);
            w.gamma(2);
            w.gamma(a.length);
            break;
        }
        at += a.length;
    }
    w.bit(1); w.bit(1); w.bit(0);
    w.byte(0);
}

// Offers an arrival to a position's list, cheapest first, one per last offset.
static void offer(Arrival* list, const Arrival& candidate)
{
    int at = arrivals_kept - 1;
    for (int k = 0; k < arrivals_kept; ++k) {
        if (list[k].last_offset == candidate.last_offset && list[k].cost != 0xFFFFFFFFu) {
            if (candidate.cost >= list[k].cost)
                return;
            at = k;
            break;
        }
    }
    if (candidate.cost >= list[at].cost)
        return;
    while (at > 0 && list[at - 1].cost > candidate.cost) {
        list[at] = list[at - 1];
        --at;
    }
    list[at] = candidate;
}

std::vector<uint8_t> lz_pack(const uint8_t* data, size_t size)
{
    constexpr uint32_t unreached = std::numeric_limits<uint32_t>::max();
    std::vector<Arrival> arrivals((size + 1) * arrivals_kept, Arrival{unreached, 0, 0, 0, kind_literal, 0});
    arrivals[0].cost = 0;
    std::vector<uint32_t> head(size_t(1) << hash_bits, unreached);
    std::vector<uint32_t> chain(size, unreached);
    std::vector<uint32_t> last_pair(65536, unreached);
    std::vector<uint32_t> last_triple(size_t(1) << hash_bits, unreached);
    std::vector<Match> matches;

    size_t jump_end = 0; // positions before this lie inside a long match already taken
    for (size_t i = 0; i < size; ++i) {
        const uint8_t* here = data + i;
        const uint32_t remaining = uint32_t(std::min<size_t>(size - i, 0xFFFFFFFFu));
        // Candidates of two bytes come from a table of the last place of each pair; longer ones
        // from the chain of earlier places with the same three bytes, nearest first.
        uint32_t pair_offset = 0;
        matches.clear();
        if (remaining >= 2) {
            const uint32_t pair = uint32_t(here[0]) | uint32_t(here[1]) << 8;
            if (last_pair[pair] != unreached)
                pair_offset = uint32_t(i - last_pair[pair]);
            last_pair[pair] = uint32_t(i);
        }
        // Three-byte matches: the nearest is the cheapest, so one table of last places does.
        // Longer ones walk a chain of earlier places with the same four bytes, nearest first.
        uint32_t best = 2;
        if (remaining >= 3) {
            const uint32_t h = hash3(here);
            const uint32_t candidate = last_triple[h];
            last_triple[h] = uint32_t(i);
            if (i >= jump_end && candidate != unreached) {
                const uint32_t length = common_length(here, data + candidate, std::min(remaining, nice_length));
                if (length >= 3) {
                    best = length;
                    matches.push_back({length, uint32_t(i - candidate)});
                }
            }
        }
        if (remaining >= 4) {
            const uint32_t h = hash4(here);
            if (i >= jump_end) {
                const uint32_t limit = std::min(remaining, nice_length);
                uint32_t candidate = head[h];
                for (int depth = 0; depth < chain_depth && candidate != unreached && best < limit; ++depth) {
                    const uint8_t* there = data + candidate;
                    if (there[best] == here[best]) {
                        const uint32_t length = common_length(here, there, limit);
                        if (length > best) {
                            best = length;
                            matches.push_back({length, uint32_t(i - candidate)});
                        }
                    }
                    candidate = chain[candidate];
                }
            }
            chain[i] = head[h];
            head[h] = uint32_t(i);
        }
        Arrival* starts = &arrivals[i * arrivals_kept];
        if (i < jump_end || starts[0].cost == unreached)
            continue;

        // The same byte from up to 15 back, or a zero byte: both cost 7 bits.
        int single = -1;
        if (here[0] == 0) {
            single = 0;
        } else {
            for (uint32_t d = 1; d <= 15 && d <= i; ++d) {
                if (here[-ptrdiff_t(d)] == here[0]) {
                    single = int(d);
                    break;
                }
            }
        }

        // A long match is taken whole: its shorter cuts rarely pay, and weighing them all would
        // make long runs quadratic.
        if (!matches.empty() && matches.back().length >= nice_length) {
            const Match m = matches.back();
            const uint32_t length = m.length + common_length(here + m.length, here + m.length - m.offset,
                                                            remaining - m.length);
            Arrival* to = &arrivals[(i + length) * arrivals_kept];
            for (int s = 0; s < arrivals_kept && starts[s].cost != unreached; ++s) {
                const Arrival& from = starts[s];
                if (from.last_offset == m.offset)
                    offer(to, {from.cost + repeat_cost(length), from.last_offset, length, 0, kind_repeat, uint8_t(s)});
                else
                    offer(to, {from.cost + explicit_cost(m.offset, length), m.offset, length, m.offset, kind_explicit, uint8_t(s)});
            }
            jump_end = i + length;
            continue;
        }

        // Elements that keep the last offset, from every kept arrival.
        for (int s = 0; s < arrivals_kept && starts[s].cost != unreached; ++s) {
            const Arrival& from = starts[s];
            const uint32_t cost = from.cost;
            const uint32_t last = from.last_offset;
            Arrival* next = &arrivals[(i + 1) * arrivals_kept];
            offer(next, {cost + literal_cost, last, 1, 0, kind_literal, uint8_t(s)});
            if (single >= 0)
                offer(next, {cost + single_byte_cost, last, 1, uint32_t(single), kind_single, uint8_t(s)});
            if (pair_offset != 0 && pair_offset < 128)
                offer(&arrivals[(i + 2) * arrivals_kept], {cost + short_match_cost, last, 2, pair_offset, kind_short, uint8_t(s)});
            if (!matches.empty() && matches[0].offset < 128)
                offer(&arrivals[(i + 3) * arrivals_kept], {cost + short_match_cost, last, 3, matches[0].offset, kind_short, uint8_t(s)});
            if (last != 0 && last <= i && remaining >= 2) {
                const uint32_t repeat_length = common_length(here, here - last, std::min(remaining, nice_length));
                for (uint32_t length = 2; length <= repeat_length;
                     length = length == repeat_length ? length + 1 : next_cut(length, repeat_length))
                    offer(&arrivals[(i + length) * arrivals_kept],
                          {cost + repeat_cost(length), last, length, 0, kind_repeat, uint8_t(s)});
            }
        }

        // Explicit offsets set the last offset themselves: only the cheapest arrival can matter.
        const uint32_t cost = starts[0].cost;
        const uint32_t last = starts[0].last_offset;
        if (pair_offset >= 128)
            offer(&arrivals[(i + 2) * arrivals_kept], {cost + explicit_cost(pair_offset, 2), pair_offset, 2, pair_offset, kind_explicit, 0});
        uint32_t shortest = 2;
        for (const Match& m : matches) {
            if (m.offset != last) {
                for (uint32_t length = std::max(shortest, m.offset < 128 ? 4u : 2u); length <= m.length;
                     length = length == m.length ? length + 1 : next_cut(length, m.length))
                    offer(&arrivals[(i + length) * arrivals_kept],
                          {cost + explicit_cost(m.offset, length), m.offset, length, m.offset, kind_explicit, 0});
            }
            shortest = m.length + 1;
        }
    }

    std::vector<uint8_t> out;
    out.reserve(size + size / 8 + 16);
    write_stream(data, arrivals, size, out);
    return out;
}
