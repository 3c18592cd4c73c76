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

// Each OUT is one of three forms.
// - A template: a name with placeholders, replaced for each picture:
//   {name} the input's base name without extension, {ext} its extension
//   without the dot, {dir} its folder ("." for none), {rel} its path below
//   the folder it was found in, without extension (its base name when it
//   was named itself), {aspect} the crop's ratio as "1x1", {size} a --size
//   thumbnail's WxH; "%s" (vipsthumbnail's) reads as {name}. The folders
//   the names need are created when a picture's outputs are written.
// - An existing folder (or a name ending in "/", which must be one): it
//   receives <stem><input extension> for --draw and --crop and <stem>.png
//   for the two maps; a stem that repeats gets "-2", "-3", ... in input order.
// - A plain file name, ending in .png, .jpg or .jpeg: only when it names one
//   output, that is when the run has at most one picture; its folder is
//   made as a template's are.
// With several --size thumbnails, each file gets "-WxH" before its
// extension unless the template names {size}; several --aspect crops need a
// template naming {aspect}.
// Nothing is created or written before every name is known and checked: two
// outputs on one file (whatever the spelling), or an output that is one of
// the inputs, is a usage error. Pictures found in the folders searched whose
// names prove them an earlier run's results (a template of the run makes
// them from another picture, and not from themselves) are first removed
// from *inputs, their paths added to *earlierResults. Returns false with a
// usage error message.
bool PlanOutputs(const ToolOptions& options, std::vector<InputFile>* inputs, std::vector<OutputNames>* plan,
                 std::vector<std::string>* earlierResults, std::string* error);

// Creates the folders that a picture's templated outputs need; false with
// the system's reason.
bool CreateOutputFolders(const OutputNames& outputs, std::string* error);

// The existing folders that the options name as folder outputs: collecting
// the inputs leaves them out, so a run never takes its own results (or an
// earlier run's) as pictures to crop.
std::vector<FileId> OutputFolderIds(const ToolOptions& options);

}  // namespace findrect

#endif  // FINDRECT_TOOLS_OUTPUT_PLAN_H
