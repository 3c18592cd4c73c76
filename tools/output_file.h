// SPDX-License-Identifier: Apache-2.0
// Writing output files so that no reader ever sees a half-written one.
#ifndef FINDRECT_TOOLS_OUTPUT_FILE_H
#define FINDRECT_TOOLS_OUTPUT_FILE_H

#include <cstdint>
#include <string>
#include <vector>

namespace findrect {

struct OutputBytes {
  std::string path;
  std::vector<uint8_t> bytes;
};

// Writes the files as one unit: each goes to a temporary file in its own
// folder (".<name>.<pid>-<n>.tmp", cut short to fit the folder's name
// length limit, permissions from the umask), and only when all are complete
// are they renamed into place. So each name keeps its old contents or gets
// all the new ones, and on any failure none of the new files is left: the
// temporaries are removed, and when a rename fails after others took their
// names, those names get their old files back (kept under a hard link until
// every rename is done; a name that had no file loses the new one again).
// A file that cannot be linked is never removed: its name then holds the
// new file. The handlers that InstallTempFileCleanup sets remove temporaries
// when a signal ends the process mid-write.
bool WriteFilesAtomically(const std::vector<OutputBytes>& files, std::string* error);

// Installs handlers for SIGINT, SIGTERM, SIGHUP and SIGPIPE that remove the
// temporaries of writes still in progress and then end the process as the
// signal would have. Call once, before starting threads that write.
void InstallTempFileCleanup();

}  // namespace findrect

#endif  // FINDRECT_TOOLS_OUTPUT_FILE_H
