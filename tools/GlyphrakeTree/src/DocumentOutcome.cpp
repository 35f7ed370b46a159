#include "DocumentOutcome.hpp"

#include "DocumentEntries.hpp"
#include "MessageChannel.hpp"
#include "ReportMessages.hpp"
#include "TreeWriter.hpp"

bool DocumentOutcome::misbehave()
{
    misbehaved = true;
    status = 249;
    message = "malformed message from the writing process";
    return true;
}

void DocumentOutcome::Fail(const std::string& line)
{
    status = 249;
    message = line;
}

bool DocumentOutcome::Take(uint8_t kind, const std::string& bytes)
{
    if (!taken) {
        MessageFields fields(bytes);
        uint64_t value = 0, made = 0, microseconds = 0;
        if (kind != kOutcome || !fields.Number(value, 2) || !fields.Number(made, 1) || !fields.Number(microseconds, 8) ||
            made > 1)
            return misbehave();
        status = static_cast<int>(value);
        reportMade = made == 1;
        seconds = microseconds == UINT64_MAX ? -1 : static_cast<double>(microseconds) / 1e6;
        message = std::string(fields.Rest());
        taken = true;
        return false;
    }
    if (kind == kOutcomeEnd && bytes.empty())
        return true;
    if (!KeepEntry(entries, kind, bytes))
        return misbehave();
    return false;
}
