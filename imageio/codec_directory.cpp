// SPDX-License-Identifier: Apache-2.0
// Compiled into each program or library that links imageio, with the folder
// its build says that program finds the codec modules in.
#include "codec_module.h"

namespace findrect {
namespace imageio {

const char* const kCodecModuleDirectory = FINDRECT_CODEC_DIRECTORY;

}  // namespace imageio
}  // namespace findrect
