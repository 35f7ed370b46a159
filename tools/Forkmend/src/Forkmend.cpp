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
    explicit Plan(const PlanSource& source) : source(source) {}

    bool Next(PlanMessage expected) { return source(kind, bytes) && kind == expected; }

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
    const PlanSource& source;
};

constexpr const char* kCreateFailed = "failed to create output file.";
constexpr const char* kUndecodableLine = "Failed to decode the file.";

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

// The steps after the data fork, in order; message set as RestoreMetadata says.
int restoreMetadata(int output, Plan& plan, std::string& message)
{
    Step step;
    if (!plan.NextStep(kFinderInfo, step) || (step.state == kPresent && step.rest.size() != 32))
        return kUndecodable;
    if (step.state == kCannot) {
        message = "Unexpected FinderInfo size.";
        return -9;
    }
    if (step.state == kPresent && !SetExtendedAttribute(output, "com.apple.FinderInfo", step.rest)) {
        message = "Failed to save the FinderInfo.";
        return -10;
    }

    if (!plan.NextStep(kResourceFork, step))
        return kUndecodable;
    if (step.state == kCannot ||
        (step.state == kPresent && !SetExtendedAttribute(output, "com.apple.ResourceFork", step.rest))) {
        message = "Failed to write the Resource Fork.";
        return -11;
    }

    // The attributes, until the dates.
    while (plan.NextStep(kAttribute, step)) {
        MessageFields fields(step.rest);
        std::string_view name;
        if (!takeName(fields, name))
            return kUndecodable;
        if (step.state != kPresent || !SetExtendedAttribute(output, name, fields.Rest())) {
            message = "Failed to write the extended attribute: " + std::string(name);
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
        message = "Failed to set the file dates.";
        return -13;
    }
    return plan.Next(kEnd) && plan.bytes.empty() ? 0 : kUndecodable;
}

int takeLayout(Plan& plan, uint64_t size, bool stream, uint64_t& offset, uint64_t& length, bool& planBroken,
               std::string& message)
{
    planBroken = false;
    if (plan.Next(kNotDecoded) && plan.bytes.size() == 1 &&
        (plan.bytes[0] == 1 || plan.bytes[0] == 6 || plan.bytes[0] == 7)) {
        const int status = -plan.bytes[0];
        message = status == -6 ? "Input file is empty." : status == -7 ? kUndecodableLine : "";
        return status;
    }
    planBroken = true;
    MessageFields layout(plan.bytes);
    if (plan.kind != kLayout || !layout.Number(offset, 8) || !layout.Number(length, 8) || !layout.Rest().empty() ||
        (!stream && (offset > size || length > size - offset))) {
        message = kUndecodableLine;
        return kUndecodable;
    }
    planBroken = false;
    return 0;
}

// Text from the container (an attribute's name) is shown escaped.
void printLine(const std::string& message)
{
    if (!message.empty())
        std::cout << "ERROR: " << ConsoleSafe(message) << std::endl;
}

} // namespace

int TakeLayout(const PlanSource& source, uint64_t size, bool stream, uint64_t& offset, uint64_t& length,
               bool& planBroken, std::string& message)
{
    Plan plan(source);
    return takeLayout(plan, size, stream, offset, length, planBroken, message);
}

int RestoreMetadata(int target, const PlanSource& source, std::string& message)
{
    Plan plan(source);
    const int status = restoreMetadata(target, plan, message);
    if (status == kUndecodable)
        message = kUndecodableLine;
    return status;
}

int forkmendDecode(const InputFile& input, const std::string& outputPath, int channel, bool& planBroken,
                   void (*afterCreating)(int output, int channel))
{
    MessageReceiver messages(channel);
    const PlanSource source = [&](uint8_t& kind, std::string& bytes) {
        return messages.Next(kind, bytes) == Received::kMessage;
    };
    Plan plan(source);
    std::string message;
    uint64_t offset = 0, length = 0;
    const int opening = takeLayout(plan, input.size, input.stream, offset, length, planBroken, message);
    if (opening != 0) {
        printLine(message);
        return opening;
    }

    planBroken = true;
    const int output = CreateOutputFile(outputPath);
    if (output < 0) {
        printLine(kCreateFailed);
        planBroken = false;
        return -8;
    }
    if (afterCreating != nullptr)
        afterCreating(output, channel);
    int restored = restoreDataFork(input, offset, length, output, plan);
    if (restored == -8)
        message = kCreateFailed;
    if (restored == 0)
        restored = restoreMetadata(output, plan, message);
    planBroken = restored == kUndecodable;
    if (restored == kUndecodable)
        message = kUndecodableLine;
    printLine(message);
    if (!CloseOutputFile(output) && restored == 0) {
        printLine(kCreateFailed);
        return -8;
    }
    return restored;
}
