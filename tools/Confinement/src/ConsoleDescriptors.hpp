// The console descriptors every program opens first thing.
#pragma once

// A console descriptor the caller left closed (>&-, as supervisors and cron jobs may) is opened on
// /dev/null: otherwise the program's output file could take its number, and console lines or the
// toolkit's messages would land in it.
void OpenClosedConsoleDescriptors();
