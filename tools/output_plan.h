// SPDX-License-Identifier: Apache-2.0
// Naming every picture's output files from the --draw/--crop/--saliency/
// --segments arguments.
#ifndef FINDRECT_TOOLS_OUTPUT_PLAN_H
#define FINDRECT_TOOLS_OUTPUT_PLAN_H

#include <string>
#include <vector>

#include "tools/cli_options.h"
#include "tools/crop_picture.h"
#include "tools/file_identity.h"
#include "tools/input_files.h"

namespace findrect {

// With one input named on the command line (not a folder), each OUT is the
// file to write, and must end in .png, .jpg or .jpeg, unless it is an
// existing folder or ends in "/". Otherwise each OUT is a folder, created if
// missing, that receives <stem><input extension> for --draw and --crop and
// <stem>.png for the two maps; a stem that repeats gets "-2", "-3", ... in
// input order. Nothing is created before every name is known and checked:
// two outputs on one file (whatever the spelling), or an output that is one
// of the inputs, is a usage error. Only then are missing folders created.
// Returns false with a usage error message.
bool PlanOutputs(const ToolOptions& options, const std::vector<InputFile>& inputs,
                 std::vector<OutputNames>* plan, std::string* error);

// The existing folders that the options name as folder outputs: collecting
// the inputs leaves them out, so a run never takes its own results (or an
// earlier run's) as pictures to crop.
std::vector<FileId> OutputFolderIds(const ToolOptions& options);

}  // namespace findrect

#endif  // FINDRECT_TOOLS_OUTPUT_PLAN_H
