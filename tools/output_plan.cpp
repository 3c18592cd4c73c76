// SPDX-License-Identifier: Apache-2.0
#include "tools/output_plan.h"

#include <filesystem>
#include <set>
#include <system_error>

#include "findrect/imageio/image_encode.h"

namespace findrect {
namespace fs = std::filesystem;
using imageio::FormatFromFileName;
using imageio::ImageFormat;
namespace {

struct OutputOption {
  const char* name;
  const std::string* value;
  std::string OutputNames::*slot;
  bool keepExtension;  // pictures keep the input's format; maps are PNG
};

bool IsFolderName(const std::string& out) {
  std::error_code ec;
  return (!out.empty() && out.back() == '/') || fs::is_directory(out, ec);
}

std::string JoinName(const std::string& folder, const std::string& name) {
  return (!folder.empty() && folder.back() == '/') ? folder + name : folder + "/" + name;
}

}  // namespace

bool PlanOutputs(const ToolOptions& options, const std::vector<InputFile>& inputs,
                 std::vector<OutputNames>* plan, std::string* error) {
  const OutputOption all[] = {
      {"--draw", &options.drawOut, &OutputNames::draw, true},
      {"--crop", &options.cropOut, &OutputNames::crop, true},
      {"--saliency", &options.saliencyOut, &OutputNames::saliency, false},
      {"--segments", &options.segmentsOut, &OutputNames::segments, false},
  };
  std::error_code ec;
  const bool oneInput = options.inputs.size() == 1 && !fs::is_directory(options.inputs[0], ec);
  plan->assign(inputs.size(), OutputNames{});

  std::set<std::string> folders;
  for (const OutputOption& opt : all) {
    const std::string& out = *opt.value;
    if (out.empty()) continue;
    if (out == kStandardStream) {  // standard output: one picture, checked by the caller
      for (OutputNames& names : *plan) names.*opt.slot = out;
      continue;
    }
    if (oneInput && !IsFolderName(out)) {
      ImageFormat format = ImageFormat::Png;
      if (!FormatFromFileName(out, &format)) {
        *error = std::string(opt.name) + " " + out + ": use a .png, .jpg, .jpeg or .webp name";
        return false;
      }
      if (!folders.insert(fs::weakly_canonical(out, ec).string()).second) {
        *error = std::string(opt.name) + " " + out + ": each output option needs its own file";
        return false;
      }
      for (OutputNames& names : *plan) names.*opt.slot = out;
      continue;
    }
    fs::create_directories(out, ec);
    if (!fs::is_directory(out, ec)) {
      *error = std::string(opt.name) + " " + out + ": cannot create the folder";
      return false;
    }
    if (!folders.insert(fs::weakly_canonical(out, ec).string()).second) {
      *error = std::string(opt.name) + " " + out + ": each output option needs its own folder";
      return false;
    }
    std::set<std::string> taken;
    for (size_t i = 0; i < inputs.size(); ++i) {
      const fs::path input(inputs[i].path);
      const std::string stem = input.stem().string();
      const std::string ext = opt.keepExtension ? input.extension().string() : ".png";
      ImageFormat format = ImageFormat::Png;
      const std::string suffix = FormatFromFileName("x" + ext, &format) ? ext : ".png";
      std::string name = stem + suffix;
      for (int n = 2; !taken.insert(name).second; ++n) name = stem + "-" + std::to_string(n) + suffix;
      (*plan)[i].*opt.slot = JoinName(out, name);
    }
  }
  return true;
}

}  // namespace findrect
