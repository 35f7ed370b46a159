// A seccomp filter's program, in classic BPF, from the calls it lists and what each is allowed with. The
// calls are found by a binary search on their numbers, not a list tried in turn: when a filter is
// installed, the kernel runs it for every call number it knows to learn which ones it may skip at run
// time, and against a list that costs as much as the whole run (0.6 ms for 80 calls on a VM).
#pragma once

#include <linux/filter.h>

#include <cstdint>
#include <vector>

// One test of a call's argument: (argument & mask) == value, on its low 32 bits or, with high set, on its
// top 32.
struct Check {
    int argument;
    uint32_t mask;
    uint32_t value;
    bool high = false;
    bool operator==(const Check&) const = default;
};

// Sets of tests: a call is allowed when all the tests of one set hold. One empty set: always allowed; no
// set at all: never.
using Alternatives = std::vector<std::vector<Check>>;

bool AlwaysAllowed(const Alternatives& sets);

// A call a filter lists, by its number, and what allows it.
struct ListedCall {
    uint32_t number;
    Alternatives allowedWhen;
};

// The program: a call made through another architecture than the one given ends the process, as does an
// x32 call on x86_64; a listed call is allowed when its tests say so and gets refused otherwise; a call not
// listed gets unlisted. calls: in the order of their numbers, each number once.
std::vector<sock_filter> FilterProgram(uint32_t architecture, const std::vector<ListedCall>& calls,
                                       uint32_t unlisted, uint32_t refused);
