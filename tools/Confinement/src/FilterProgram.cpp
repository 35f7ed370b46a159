#include "FilterProgram.hpp"

#include <linux/seccomp.h>

#include <algorithm>
#include <cstddef>
#include <iterator>

namespace {

// The calls a leaf of the search tells apart by comparing the number with each in turn.
constexpr size_t kLeafCalls = 4;
// The farthest a conditional jump reaches.
constexpr size_t kFarthestJump = 255;

using Program = std::vector<sock_filter>;
using Calls = std::vector<std::pair<uint32_t, const Alternatives*>>;

sock_filter statement(uint16_t code, uint32_t k)
{
    return BPF_STMT(code, k);
}

sock_filter jump(uint16_t code, uint32_t k, size_t ifTrue, size_t ifFalse)
{
    return BPF_JUMP(code, k, static_cast<uint8_t>(ifTrue), static_cast<uint8_t>(ifFalse));
}

void append(Program& program, const Program& more)
{
    program.insert(program.end(), more.begin(), more.end());
}

uint32_t argumentOffset(int argument, bool high)
{
    const uint32_t at = static_cast<uint32_t>(offsetof(seccomp_data, args) + 8 * argument);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    return high ? at + 4 : at;
#else
    return high ? at : at + 4;
#endif
}

// What a listed call gets: each set's tests in turn, a failing one jumping to the next set; allowed
// when all of one set held, refused when none did.
Program verdict(const Alternatives& sets, uint32_t refused)
{
    if (AlwaysAllowed(sets))
        return {statement(BPF_RET | BPF_K, SECCOMP_RET_ALLOW)};
    Program block;
    for (const std::vector<Check>& checks : sets) {
        size_t length = 1;
        for (const Check& check : checks)
            length += check.mask == UINT32_MAX ? 2 : 3;
        size_t at = 0;
        for (const Check& check : checks) {
            block.push_back(statement(BPF_LD | BPF_W | BPF_ABS, argumentOffset(check.argument, check.high)));
            ++at;
            if (check.mask != UINT32_MAX) {
                block.push_back(statement(BPF_ALU | BPF_AND | BPF_K, check.mask));
                ++at;
            }
            ++at;
            block.push_back(jump(BPF_JMP | BPF_JEQ | BPF_K, check.value, 0, length - at));
        }
        block.push_back(statement(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    }
    block.push_back(statement(BPF_RET | BPF_K, refused));
    return block;
}

// The part of the search that tells calls[from, to) apart, the call's number in the accumulator. A leaf
// compares it with each of its calls and jumps to that call's verdict; a node sends the upper half of
// its calls one way and the lower half the other.
Program search(const Calls& calls, size_t from, size_t to, uint32_t unlisted, uint32_t refused)
{
    Program part;
    std::vector<Program> verdicts;
    size_t verdictsSize = 0;
    for (size_t i = from; i < to && i < from + kLeafCalls; ++i) {
        verdicts.push_back(verdict(*calls[i].second, refused));
        verdictsSize += verdicts.back().size();
    }
    // A leaf's comparisons jump over the verdicts before their own.
    if (to - from == 1 || (to - from <= kLeafCalls && 1 + kLeafCalls + verdictsSize <= kFarthestJump)) {
        // The verdicts follow the comparisons and the return for a call not listed. The calls always
        // allowed share the first, which allows.
        Program following = {statement(BPF_RET | BPF_K, SECCOMP_RET_ALLOW)};
        const size_t count = to - from;
        for (size_t i = 0; i < count; ++i) {
            size_t at = 0;
            if (!AlwaysAllowed(*calls[from + i].second)) {
                at = following.size();
                append(following, verdicts[i]);
            }
            part.push_back(jump(BPF_JMP | BPF_JEQ | BPF_K, calls[from + i].first, count - i + at, 0));
        }
        part.push_back(statement(BPF_RET | BPF_K, unlisted));
        append(part, following);
        return part;
    }
    const size_t middle = from + (to - from) / 2;
    const Program lower = search(calls, from, middle, unlisted, refused);
    const Program upper = search(calls, middle, to, unlisted, refused);
    if (lower.size() <= kFarthestJump) {
        part.push_back(jump(BPF_JMP | BPF_JGE | BPF_K, calls[middle].first, lower.size(), 0));
    } else {
        part.push_back(jump(BPF_JMP | BPF_JGE | BPF_K, calls[middle].first, 0, 1));
        part.push_back(statement(BPF_JMP | BPF_JA, static_cast<uint32_t>(lower.size())));
    }
    append(part, lower);
    append(part, upper);
    return part;
}

} // namespace

bool AlwaysAllowed(const Alternatives& sets)
{
    return std::any_of(sets.begin(), sets.end(), [](const std::vector<Check>& checks) { return checks.empty(); });
}

Program FilterProgram(uint32_t architecture, const std::map<uint32_t, Alternatives>& calls, uint32_t unlisted,
                      uint32_t refused)
{
    Program program = {
        statement(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        jump(BPF_JMP | BPF_JEQ | BPF_K, architecture, 1, 0),
        statement(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
        statement(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
    };
#if defined(__x86_64__)
    // The x32 calls share the architecture's number; they are none of ours.
    program.push_back(jump(BPF_JMP | BPF_JGE | BPF_K, 0x40000000, 0, 1));
    program.push_back(statement(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS));
#endif
    Calls sorted;
    for (const auto& [number, sets] : calls)
        sorted.emplace_back(number, &sets);
    if (sorted.empty())
        program.push_back(statement(BPF_RET | BPF_K, unlisted));
    else
        append(program, search(sorted, 0, sorted.size(), unlisted, refused));
    return program;
}
