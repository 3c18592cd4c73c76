// SPDX-License-Identifier: Apache-2.0
// The samples taken while decoding, as the analysis's row reader.
#ifndef FINDRECT_IMAGEIO_SAMPLED_ROWS_H
#define FINDRECT_IMAGEIO_SAMPLED_ROWS_H

#include <cstdint>
#include <vector>

#include "findrect/imageio/upright_sampler.h"
#include "findrect/picture.h"

namespace findrect {
namespace imageio {

// Hands the analysis the rows it asks for: row r x step comes back with
// pixel c x step in place (the columns between are never read), one scratch
// row at a time. A row that was not sampled is refused (kInternal), which the
// analysis never asks for when samples used its own WorkingGeometryFor step.
// samples and scratch must outlive the analysis that reads the source.
RowSource SampledRows(const SampledImage& samples, std::vector<uint8_t>* scratch);

}  // namespace imageio
}  // namespace findrect

#endif  // FINDRECT_IMAGEIO_SAMPLED_ROWS_H
