// SPDX-License-Identifier: Apache-2.0
// Naming every picture's output files from the --draw/--crop/--saliency/
// --segments arguments.
#ifndef FINDRECT_TOOLS_OUTPUT_PLAN_H
#define FINDRECT_TOOLS_OUTPUT_PLAN_H

#include <string>
#include <vector>

#include "tools/cli_options.h"
#include "tools/crop_picture.h"
#include "tools/input_files.h"

namespace findrect {

// With one input named on the command line (not a folder), each OUT is the
// file to write, and must end in .png, .jpg or .jpeg, unless it is an
// existing folder or ends in "/". Otherwise each OUT is a folder, created if
// missing, that receives <stem><input extension> for --draw and --crop and
// <stem>.png for the two maps; a stem that repeats gets "-2", "-3", ... in
// input order. The four options must name different files or folders. An output
// that would replace its own input turns that picture into an error.
// Returns false with a usage error message.
bool PlanOutputs(const ToolOptions& options, const std::vector<InputFile>& inputs,
                 std::vector<OutputNames>* plan, std::string* error);

}  // namespace findrect

#endif  // FINDRECT_TOOLS_OUTPUT_PLAN_H
