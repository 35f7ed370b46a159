// The restoring step of Forkmend. The decoding process (DecodePlan) reads and checks the container and
// sends the plan; this process trusts none of it: each message is checked for kind, order and length
// before use, and the data fork's range against its own measure of the container, before the output is
// created. The data fork is then copied, and the attributes and times are set on the still-open output.
// A failure after the output was created leaves it in place.

#include "Forkmend.hpp"

#include <iostream>
#include <optional>
#include <string>

#include "ConsoleText.hpp"
#include "MessageChannel.hpp"
#include "PlanMessages.hpp"

namespace {

constexpr int kUndecodable = -7;

// The next message of the plan when it is of the kind expected, split into its state and the rest.
struct Step {
    PlanState state = kAbsent;
    std::string_view rest;
};

class Plan {
public:
    explicit Plan(int channel) : messages(channel) {}

    bool Next(PlanMessage expected) { return messages.Next(kind, bytes) == Received::kMessage && kind == expected; }

    // A message with a state first: kAbsent, kPresent, or kCannot with nothing after it.
    bool NextStep(PlanMessage expected, Step& step)
    {
        if (!Next(expected) || bytes.empty())
            return false;
        step.state = static_cast<PlanState>(bytes[0]);
        step.rest = std::string_view(bytes).substr(1);
        return step.state == kPresent || (step.state == kAbsent && step.rest.empty()) ||
               (step.state == kCannot && (expected == kAttribute || step.rest.empty()));
    }

    uint8_t kind = 0;
    std::string bytes;

private:
    MessageReceiver messages;
};

// The data fork: copied from a regular file, received in pieces from a stream. Only a failed write is
// -8; a plan that does not deliver the bytes it announced cannot be decoded.
int restoreDataFork(const InputFile& input, uint64_t offset, uint64_t length, int output, Plan& plan)
{
    if (!input.stream)
        return CopyRange(input, offset, length, output) ? 0 : -8;
    uint64_t received = 0;
    while (received < length) {
        if (!plan.Next(kData) || plan.bytes.empty() || plan.bytes.size() > length - received)
            return kUndecodable;
        if (!WriteAll(output, plan.bytes))
            return -8;
        received += plan.bytes.size();
    }
    return 0;
}

// An attribute's name: text of the block, with no NUL (which would make it another name).
bool takeName(MessageFields& fields, std::string_view& name)
{
    uint64_t length = 0;
    return fields.Number(length, 2) && fields.Bytes(name, length) && !name.empty() &&
           name.find('\0') == std::string_view::npos;
}

// Everything after the creation of the output, in order.
int restoreInto(int output, const InputFile& input, uint64_t offset, uint64_t length, Plan& plan)
{
    const int copied = restoreDataFork(input, offset, length, output, plan);
    if (copied == -8)
        std::cout << "ERROR: failed to create output file." << std::endl;
    if (copied != 0)
        return copied;

    Step step;
    if (!plan.NextStep(kFinderInfo, step) || (step.state == kPresent && step.rest.size() != 32))
        return kUndecodable;
    if (step.state == kCannot) {
        std::cout << "ERROR: Unexpected FinderInfo size." << std::endl;
        return -9;
    }
    if (step.state == kPresent && !SetExtendedAttribute(output, "com.apple.FinderInfo", step.rest)) {
        std::cout << "ERROR: Failed to save the FinderInfo." << std::endl;
        return -10;
    }

    if (!plan.NextStep(kResourceFork, step))
        return kUndecodable;
    if (step.state == kCannot ||
        (step.state == kPresent && !SetExtendedAttribute(output, "com.apple.ResourceFork", step.rest))) {
        std::cout << "ERROR: Failed to write the Resource Fork." << std::endl;
        return -11;
    }

    // The attributes, until the dates.
    while (plan.NextStep(kAttribute, step)) {
        MessageFields fields(step.rest);
        std::string_view name;
        if (!takeName(fields, name))
            return kUndecodable;
        if (step.state != kPresent || !SetExtendedAttribute(output, name, fields.Rest())) {
            std::cout << "ERROR: Failed to write the extended attribute: " << ConsoleSafe(name) << std::endl;
            return -12;
        }
    }
    MessageFields dates(plan.bytes);
    uint64_t known = 0, modification = 0, access = 0;
    if (plan.kind != kDates || !dates.Number(known, 1) || !dates.Number(modification, 8) ||
        !dates.Number(access, 8) || !dates.Rest().empty() || known > 3)
        return kUndecodable;
    std::optional<int64_t> modified, accessed;
    if (known & 1)
        modified = static_cast<int64_t>(modification);
    if (known & 2)
        accessed = static_cast<int64_t>(access);
    if (known != 0 && !SetFileTimes(output, modified, accessed)) {
        std::cout << "ERROR: Failed to set the file dates." << std::endl;
        return -13;
    }
    return plan.Next(kEnd) && plan.bytes.empty() ? 0 : kUndecodable;
}

int reportUndecodable()
{
    std::cout << "ERROR: Failed to decode the file." << std::endl;
    return kUndecodable;
}

} // namespace

int forkmendDecode(const InputFile& input, const std::string& outputPath, int channel, bool& planBroken,
                   void (*afterCreating)(int output, int channel))
{
    Plan plan(channel);
    planBroken = false;
    if (plan.Next(kNotDecoded) && plan.bytes.size() == 1 &&
        (plan.bytes[0] == 1 || plan.bytes[0] == 6 || plan.bytes[0] == 7)) {
        if (plan.bytes[0] == 1)
            return -1;
        if (plan.bytes[0] == 6) {
            std::cout << "ERROR: Input file is empty." << std::endl;
            return -6;
        }
        return reportUndecodable();
    }
    planBroken = true;
    MessageFields layout(plan.bytes);
    uint64_t offset = 0, length = 0;
    if (plan.kind != kLayout || !layout.Number(offset, 8) || !layout.Number(length, 8) || !layout.Rest().empty() ||
        (!input.stream && (offset > input.size || length > input.size - offset)))
        return reportUndecodable();

    const int output = CreateOutputFile(outputPath);
    if (output < 0) {
        std::cout << "ERROR: failed to create output file." << std::endl;
        planBroken = false;
        return -8;
    }
    if (afterCreating != nullptr)
        afterCreating(output, channel);
    const int restored = restoreInto(output, input, offset, length, plan);
    planBroken = restored == kUndecodable;
    if (!CloseOutputFile(output) && restored == 0) {
        std::cout << "ERROR: failed to create output file." << std::endl;
        return -8;
    }
    return restored == kUndecodable ? reportUndecodable() : restored;
}
