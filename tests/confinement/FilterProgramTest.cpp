// The filter's program against what it was built from: run in a small interpreter of the instructions it
// uses, for every call number, the other architecture, and arguments that pass and fail each test. Tables
// of every size up to far more calls than a conditional jump reaches, so that each layout of the search is
// taken.

#include <gtest/gtest.h>

#include <linux/audit.h>
#include <linux/seccomp.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <map>
#include <random>
#include <vector>

#include "FilterProgram.hpp"

namespace {

constexpr uint32_t kArchitecture = AUDIT_ARCH_X86_64;
constexpr uint32_t kRefused = SECCOMP_RET_ERRNO | 1;
constexpr uint32_t kUnlisted = SECCOMP_RET_ERRNO | 2;

uint32_t Word(const seccomp_data& data, uint32_t offset)
{
    uint32_t word = 0;
    std::memcpy(&word, reinterpret_cast<const char*>(&data) + offset, sizeof word);
    return word;
}

// What the kernel would return, for the instructions a filter program is made of; 0xffffffff for a
// program that jumps out of itself or uses anything else.
uint32_t Verdict(const std::vector<sock_filter>& program, const seccomp_data& data, size_t* steps = nullptr)
{
    uint32_t accumulator = 0;
    for (size_t at = 0; at < program.size(); ++at) {
        const sock_filter& op = program[at];
        if (steps)
            ++*steps;
        switch (op.code) {
        case BPF_LD | BPF_W | BPF_ABS:
            if (op.k + 4 > sizeof data)
                return 0xffffffff;
            accumulator = Word(data, op.k);
            break;
        case BPF_ALU | BPF_AND | BPF_K:
            accumulator &= op.k;
            break;
        case BPF_JMP | BPF_JA:
            at += op.k;
            break;
        case BPF_JMP | BPF_JEQ | BPF_K:
            at += accumulator == op.k ? op.jt : op.jf;
            break;
        case BPF_JMP | BPF_JGE | BPF_K:
            at += accumulator >= op.k ? op.jt : op.jf;
            break;
        case BPF_RET | BPF_K:
            return op.k;
        default:
            return 0xffffffff;
        }
    }
    return 0xffffffff;
}

bool Holds(const std::vector<Check>& checks, const seccomp_data& data)
{
    for (const Check& check : checks) {
        const uint64_t argument = data.args[check.argument];
        const uint32_t part = static_cast<uint32_t>(check.high ? argument >> 32 : argument);
        if ((part & check.mask) != check.value)
            return false;
    }
    return true;
}

// What the table says of a call.
uint32_t Expected(const std::map<uint32_t, Alternatives>& calls, const seccomp_data& data)
{
    if (data.arch != kArchitecture || data.nr >= 0x40000000)
        return SECCOMP_RET_KILL_PROCESS;
    const auto found = calls.find(static_cast<uint32_t>(data.nr));
    if (found == calls.end())
        return kUnlisted;
    for (const std::vector<Check>& checks : found->second)
        if (Holds(checks, data))
            return SECCOMP_RET_ALLOW;
    return kRefused;
}

// A table of the size given, its numbers spread over the call numbers and beyond, with every kind of entry:
// always allowed, never, one test, a 64-bit value (two tests), a mask, several sets.
std::map<uint32_t, Alternatives> Table(size_t size, std::mt19937& random)
{
    const std::vector<Alternatives> kinds = {
        {{}},
        {},
        {{{0, UINT32_MAX, 7}}},
        {{{0, UINT32_MAX, 7}, {0, UINT32_MAX, 0, true}}},
        {{{2, 0x3, 0}}},
        {{{1, UINT32_MAX, 1}}, {{1, UINT32_MAX, 2}}, {{1, 0xF0, 0x30}, {2, UINT32_MAX, 9}}},
    };
    std::map<uint32_t, Alternatives> calls;
    while (calls.size() < size)
        calls[random() % 700] = kinds[random() % kinds.size()];
    return calls;
}

std::vector<ListedCall> Listed(const std::map<uint32_t, Alternatives>& calls)
{
    std::vector<ListedCall> listed;
    for (const auto& [number, sets] : calls)
        listed.push_back({number, sets});
    return listed;
}

// Arguments that meet and miss the values the tables test.
std::vector<seccomp_data> Arguments(std::mt19937& random)
{
    std::vector<seccomp_data> list;
    for (const uint64_t a0 : {uint64_t{7}, uint64_t{8}, (uint64_t{1} << 32) | 7})
        for (const uint64_t a1 : {uint64_t{1}, uint64_t{2}, uint64_t{0x35}, uint64_t{0x45}})
            for (const uint64_t a2 : {uint64_t{0}, uint64_t{1}, uint64_t{9}, uint64_t{12}}) {
                seccomp_data data = {};
                data.arch = kArchitecture;
                data.args[0] = a0;
                data.args[1] = a1;
                data.args[2] = a2;
                list.push_back(data);
            }
    for (int i = 0; i < 8; ++i) {
        seccomp_data data = {};
        data.arch = kArchitecture;
        for (auto& argument : data.args)
            argument = (uint64_t{random()} << 32) | random();
        list.push_back(data);
    }
    return list;
}

TEST(FilterProgram, GivesEveryCallWhatItsTableSays)
{
    std::mt19937 random(41);
    const std::vector<seccomp_data> arguments = Arguments(random);
    for (const size_t size : {size_t{0}, size_t{1}, size_t{2}, size_t{3}, size_t{4}, size_t{5}, size_t{9}, size_t{17},
                              size_t{60}, size_t{130}, size_t{400}}) {
        const std::map<uint32_t, Alternatives> calls = Table(size, random);
        const std::vector<sock_filter> program = FilterProgram(kArchitecture, Listed(calls), kUnlisted, kRefused);
        ASSERT_LE(program.size(), size_t{BPF_MAXINSNS}) << size;
        for (uint32_t number = 0; number < 800; ++number)
            for (seccomp_data data : arguments) {
                data.nr = static_cast<int>(number);
                ASSERT_EQ(Verdict(program, data), Expected(calls, data)) << "table of " << size << ", call " << number;
            }
        seccomp_data other = arguments.front();
        other.arch = AUDIT_ARCH_I386;
        EXPECT_EQ(Verdict(program, other), SECCOMP_RET_KILL_PROCESS) << size;
        seccomp_data x32 = arguments.front();
        x32.nr = 0x40000000 | 1;
        EXPECT_EQ(Verdict(program, x32), SECCOMP_RET_KILL_PROCESS) << size;
    }
}

// The kernel runs a new filter for every call number to learn which calls it can let through unchecked;
// a search keeps that, and each call's check at run time, to a few steps.
TEST(FilterProgram, FindsACallInAFewSteps)
{
    std::mt19937 random(7);
    const std::vector<sock_filter> program = FilterProgram(kArchitecture, Listed(Table(100, random)), kUnlisted, kRefused);
    size_t longest = 0;
    for (uint32_t number = 0; number < 800; ++number) {
        seccomp_data data = {};
        data.arch = kArchitecture;
        data.nr = static_cast<int>(number);
        size_t steps = 0;
        Verdict(program, data, &steps);
        longest = std::max(longest, steps);
    }
    // A list tried in turn takes a step for each call before it: up to a hundred here.
    EXPECT_LE(longest, size_t{24});
}

} // namespace
