// The run over a tree: every entry copied beneath restored/ as the walk gives it, each header handed to
// a decoding process and restored onto its companion's copy once its plan has come (the walk gives a
// companion before its headers), each entry's outcome entered in the status table in the walk's order.
#pragma once

#include <signal.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Progress.hpp"
#include "StatusTable.hpp"
#include "TreeWalk.hpp"
#include "WorkerPool.hpp"

struct RestoreCounts {
    size_t entries = 0;     // lines of the status table
    size_t done = 0;
    size_t files = 0;       // regular files copied, kept headers among them
    uint64_t bytes = 0;     // their bytes
    size_t restored = 0;    // headers restored onto their companions
    size_t kept = 0;        // headers copied as they are instead
    size_t skipped = 0;     // entries not copied
};

class RestoreRun : public JobSource {
public:
    RestoreRun(const std::string& inputFolder, const std::string& outputFolder, StatusTable& table, Progress& progress,
               const volatile sig_atomic_t& interrupted);
    bool Next(Handed& handed) override;
    bool Over() const override { return walkOver; }
    void Done(Handed& handed, double seconds) override;
    void Between(bool final) override;
    const RestoreCounts& Counts() const { return counts; }

private:
    void folder(const TreeEntry& entry);
    void folderEnd(const TreeEntry& entry);
    void link(const TreeEntry& entry);
    void file(const TreeEntry& entry);
    void header(const TreeEntry& entry, Handed& handed);
    std::string refusal(const std::string& header, const std::string& onto) const;
    void copyAsOrdinary(const std::string& path, const struct stat& examined, size_t line);
    // A header not restored: copied as it is, its line entered.
    void keep(const std::string& path, const struct stat& examined, const std::string& onto, const std::string& status,
              const std::string& why, double seconds, size_t line);
    // Makes the folders above an entry that are not there yet (those of a __MACOSX folder); "" or what
    // failed. made: the folders it made.
    std::string makeFolders(const std::string& path, std::vector<std::string>& made);
    // Once an entry is made, the folders above it that the walk has left get their times back (those made
    // for it, everything FinishFolder gives).
    void settle(const std::string& path, const std::vector<std::string>& made);
    // A regular file copied; "" or what failed.
    std::string copy(const std::string& path, const struct stat& examined);
    void skip(const std::string& path, const std::string& reason);
    // A line entered earlier, once its entry's outcome is known.
    void finishLine(size_t line, const std::string& status, double seconds, const std::string& onto,
                    const std::string& message);
    void enter(const std::string& path, double seconds = -1);
    std::string from(const std::string& path) const;
    std::string to(const std::string& path) const;
    bool open(const std::string& folder) const;

    std::string inputFolder;
    std::string restoredFolder;
    StatusTable& table;
    Progress& progress;
    const volatile sig_atomic_t& interrupted;
    TreeWalk walk;
    bool walkOver = false;
    // The folders the walk is in, the top one first (those it has not finished yet), as it examined them.
    struct OpenFolder {
        std::string path;
        struct stat status;
    };
    std::vector<OpenFolder> openFolders;
    RestoreCounts counts;
};
