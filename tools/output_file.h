// SPDX-License-Identifier: Apache-2.0
// Writing output files so that no reader ever sees a half-written one.
#ifndef FINDRECT_TOOLS_OUTPUT_FILE_H
#define FINDRECT_TOOLS_OUTPUT_FILE_H

#include <cstdint>
#include <string>
#include <vector>

namespace findrect {

// Writes bytes to path through a temporary file in the same folder
// (".<name>.<pid>-<n>.tmp", permissions from the umask) and a rename, so the
// name either keeps its old contents or gets all of the new ones. The
// temporary is removed on failure, and by the handlers that
// InstallTempFileCleanup sets when a signal ends the process mid-write.
bool WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes,
                         std::string* error);

// Installs handlers for SIGINT, SIGTERM, SIGHUP and SIGPIPE that remove the
// temporaries of writes still in progress and then end the process as the
// signal would have. Call once, before starting threads that write.
void InstallTempFileCleanup();

}  // namespace findrect

#endif  // FINDRECT_TOOLS_OUTPUT_FILE_H
