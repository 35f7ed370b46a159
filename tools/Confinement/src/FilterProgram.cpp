#include "FilterProgram.hpp"

#include <linux/seccomp.h>

#include <algorithm>
#include <cstddef>

namespace {

// The calls a leaf of the search tells apart by comparing the number with each in turn.
constexpr size_t kLeafCalls = 4;
// The farthest a conditional jump reaches.
constexpr size_t kFarthestJump = 255;

// Where a jump goes: as far as its offset says, or to one of the returns a program short enough for
// every jump to reach its end shares there.
enum class To { kOffset, kAllow, kRefused, kUnlisted };

struct Op {
    sock_filter code;
    To ifTrue = To::kOffset;
    To ifFalse = To::kOffset;
};

using Program = std::vector<Op>;
using Calls = std::vector<ListedCall>;

Op statement(uint16_t code, uint32_t k)
{
    return {BPF_STMT(code, k)};
}

Op jump(uint16_t code, uint32_t k, size_t ifTrue, size_t ifFalse)
{
    return {BPF_JUMP(code, k, static_cast<uint8_t>(ifTrue), static_cast<uint8_t>(ifFalse))};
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

// The tests of a listed call that is allowed only with some arguments: each set's tests in turn, a
// failing one jumping to the next set; allowed when all of one set held, refused when none did. With
// shared returns, the last test of a set jumps to the allowing one and a test of the last set that
// fails to the refusing one; otherwise the block has returns of its own.
Program argumentTests(const Alternatives& sets, bool shared, uint32_t refused)
{
    Program block;
    for (size_t set = 0; set < sets.size(); ++set) {
        const std::vector<Check>& checks = sets[set];
        size_t length = shared ? 0 : 1;
        for (const Check& check : checks)
            length += check.mask == UINT32_MAX ? 2 : 3;
        size_t at = 0;
        for (size_t i = 0; i < checks.size(); ++i) {
            const Check& check = checks[i];
            block.push_back(statement(BPF_LD | BPF_W | BPF_ABS, argumentOffset(check.argument, check.high)));
            ++at;
            if (check.mask != UINT32_MAX) {
                block.push_back(statement(BPF_ALU | BPF_AND | BPF_K, check.mask));
                ++at;
            }
            ++at;
            Op test = jump(BPF_JMP | BPF_JEQ | BPF_K, check.value, 0, length - at);
            if (shared && i + 1 == checks.size())
                test.ifTrue = To::kAllow;
            if (shared && set + 1 == sets.size())
                test.ifFalse = To::kRefused;
            block.push_back(test);
        }
        if (!shared)
            block.push_back(statement(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    }
    if (!shared)
        block.push_back(statement(BPF_RET | BPF_K, refused));
    return block;
}

// A leaf: the number compared with each of its calls in turn. A call always allowed, or never, goes
// straight to that return, one with argument tests to them; a number none of them has is unlisted. The
// blocks follow the comparisons, and without shared returns so do the leaf's own.
void leaf(const Calls& calls, size_t from, size_t to, bool shared, uint32_t unlisted, uint32_t refused,
          Program& part)
{
    Program following;
    if (!shared)
        following = {statement(BPF_RET | BPF_K, SECCOMP_RET_ALLOW), statement(BPF_RET | BPF_K, refused)};
    const size_t count = to - from;
    const size_t ahead = shared ? count : count + 1;   // from a comparison to the first of following
    for (size_t i = 0; i < count; ++i) {
        const Alternatives& sets = calls[from + i].allowedWhen;
        Op comparison = jump(BPF_JMP | BPF_JEQ | BPF_K, calls[from + i].number, 0, 0);
        if (AlwaysAllowed(sets) || sets.empty()) {
            const size_t returnAt = AlwaysAllowed(sets) ? 0 : 1;
            comparison.code.jt = static_cast<uint8_t>(ahead - i - 1 + returnAt);
            if (shared)
                comparison.ifTrue = AlwaysAllowed(sets) ? To::kAllow : To::kRefused;
        } else {
            comparison.code.jt = static_cast<uint8_t>(ahead - i - 1 + following.size());
            append(following, argumentTests(sets, shared, refused));
        }
        if (shared && i + 1 == count)
            comparison.ifFalse = To::kUnlisted;
        part.push_back(comparison);
    }
    if (!shared)
        part.push_back(statement(BPF_RET | BPF_K, unlisted));
    append(part, following);
}

// The part of the search that tells calls[from, to) apart, the call's number in the accumulator, added
// to part: a leaf, or a node that sends the upper half of its calls one way and the lower half the other.
void search(const Calls& calls, size_t from, size_t to, bool shared, uint32_t unlisted, uint32_t refused,
            Program& part)
{
    const size_t start = part.size();
    if (to - from <= kLeafCalls) {
        leaf(calls, from, to, shared, unlisted, refused, part);
        // A leaf's comparisons jump over the blocks before their own.
        if (to - from == 1 || part.size() - start <= kFarthestJump)
            return;
        part.resize(start);
    }
    const size_t middle = from + (to - from) / 2;
    part.push_back(jump(BPF_JMP | BPF_JGE | BPF_K, calls[middle].number, 0, 0));
    search(calls, from, middle, shared, unlisted, refused, part);
    const size_t lower = part.size() - start - 1;
    if (lower <= kFarthestJump) {
        part[start].code.jt = static_cast<uint8_t>(lower);
    } else {
        part[start].code.jf = 1;
        part.insert(part.begin() + static_cast<std::ptrdiff_t>(start) + 1,
                    statement(BPF_JMP | BPF_JA, static_cast<uint32_t>(lower)));
    }
    search(calls, middle, to, shared, unlisted, refused, part);
}

Program header(uint32_t architecture)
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
    return program;
}

} // namespace

bool AlwaysAllowed(const Alternatives& sets)
{
    return std::any_of(sets.begin(), sets.end(), [](const std::vector<Check>& checks) { return checks.empty(); });
}

std::vector<sock_filter> FilterProgram(uint32_t architecture, const std::vector<ListedCall>& calls,
                                       uint32_t unlisted, uint32_t refused)
{
    // The kernel compiles every instruction of a filter it takes, so returns are shared where every jump
    // reaches them: the three at the end of a program short enough.
    Program program = header(architecture);
    bool shared = !calls.empty();
    if (calls.empty()) {
        program.push_back(statement(BPF_RET | BPF_K, unlisted));
    } else {
        search(calls, 0, calls.size(), true, unlisted, refused, program);
        if (program.size() + 1 > kFarthestJump) {
            program = header(architecture);
            search(calls, 0, calls.size(), false, unlisted, refused, program);
            shared = false;
        }
    }
    std::vector<sock_filter> filter;
    for (const Op& op : program)
        filter.push_back(op.code);
    if (shared) {
        const size_t end = filter.size();
        for (size_t at = 0; at < program.size(); ++at) {
            const auto offset = [&](To to) {
                return static_cast<uint8_t>(end + static_cast<size_t>(to) - static_cast<size_t>(To::kAllow) - at - 1);
            };
            if (program[at].ifTrue != To::kOffset)
                filter[at].jt = offset(program[at].ifTrue);
            if (program[at].ifFalse != To::kOffset)
                filter[at].jf = offset(program[at].ifFalse);
        }
        filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
        filter.push_back(BPF_STMT(BPF_RET | BPF_K, refused));
        filter.push_back(BPF_STMT(BPF_RET | BPF_K, unlisted));
    }
    return filter;
}
