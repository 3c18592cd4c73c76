// SPDX-License-Identifier: Apache-2.0
#include "tools/output_plan.h"

#include <cctype>
#include <filesystem>
#include <map>
#include <set>
#include <system_error>

#include "findrect/imageio/image_encode.h"
#include "tools/file_identity.h"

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

bool OneInput(const ToolOptions& options) {
  std::error_code ec;
  return options.inputs.size() == 1 && !fs::is_directory(options.inputs[0], ec);
}

// The system's text for an error, starting in lower case.
std::string Reason(const std::error_code& ec) {
  std::string text = ec.message();
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

// Who writes a planned file, for messages.
struct Writer {
  const char* option;
  std::string path;  // as planned
};

std::string Describe(const Writer& w) { return std::string(w.option) + " " + w.path; }

}  // namespace

std::vector<FileId> OutputFolderIds(const ToolOptions& options) {
  std::vector<FileId> ids;
  const bool oneInput = OneInput(options);
  for (const std::string* out : {&options.drawOut, &options.cropOut, &options.saliencyOut, &options.segmentsOut}) {
    FileId id;
    if (out->empty() || (oneInput && !IsFolderName(*out))) continue;
    if (IdentifyFile(*out, &id)) ids.push_back(id);
  }
  return ids;
}

bool PlanOutputs(const ToolOptions& options, const std::vector<InputFile>& inputs,
                 std::vector<OutputNames>* plan, std::string* error) {
  const OutputOption all[] = {
      {"--draw", &options.drawOut, &OutputNames::draw, true},
      {"--crop", &options.cropOut, &OutputNames::crop, true},
      {"--saliency", &options.saliencyOut, &OutputNames::saliency, false},
      {"--segments", &options.segmentsOut, &OutputNames::segments, false},
  };
  const bool oneInput = OneInput(options);
  std::vector<OutputNames> names(inputs.size());

  // First every name, with nothing created or written: a run that would
  // lose a file must be refused before it starts.
  std::map<std::string, Writer> byPath;  // normalised spelling -> first writer
  std::vector<const OutputOption*> folderOptions;
  for (const OutputOption& opt : all) {
    const std::string& out = *opt.value;
    if (out.empty()) continue;
    if (out == kStandardStream) {  // standard output: one picture, checked by the caller
      for (OutputNames& n : names) n.*opt.slot = out;
      continue;
    }
    if (oneInput && !IsFolderName(out)) {
      ImageFormat format = ImageFormat::Png;
      if (!FormatFromFileName(out, &format)) {
        *error = std::string(opt.name) + " " + out + ": use a .png, .jpg, .jpeg or .webp name";
        return false;
      }
      const auto [it, fresh] = byPath.emplace(NormalisedPath(out), Writer{opt.name, out});
      if (!fresh) {
        *error = std::string(opt.name) + " " + out + ": each output option needs its own file (" +
                 Describe(it->second) + " names it too)";
        return false;
      }
      for (OutputNames& n : names) n.*opt.slot = out;
      continue;
    }
    const auto [it, fresh] = byPath.emplace(NormalisedPath(out + "/"), Writer{opt.name, out});
    if (!fresh) {
      *error = std::string(opt.name) + " " + out + ": each output option needs its own folder (" +
               Describe(it->second) + " names it too)";
      return false;
    }
    folderOptions.push_back(&opt);
    std::set<std::string> taken;
    for (size_t i = 0; i < inputs.size(); ++i) {
      const fs::path input(inputs[i].path);
      const std::string stem = input.stem().string();
      const std::string ext = opt.keepExtension ? input.extension().string() : ".png";
      ImageFormat format = ImageFormat::Png;
      const std::string suffix = FormatFromFileName("x" + ext, &format) ? ext : ".png";
      std::string name = stem + suffix;
      for (int n = 2; !taken.insert(name).second; ++n) name = stem + "-" + std::to_string(n) + suffix;
      names[i].*opt.slot = JoinName(out, name);
    }
  }

  // Every output against every other and against every input, by the
  // normalised spelling and, for files that exist, by identity, which also
  // sees hard links and links to folders.
  std::map<FileId, size_t> inputIds;
  for (size_t i = 0; i < inputs.size(); ++i) {
    FileId id;
    if (inputs[i].error.empty() && IdentifyFile(inputs[i].path, &id)) inputIds.emplace(id, i);
  }
  std::map<FileId, Writer> existing;
  for (const OutputOption& opt : all) {
    if (opt.value->empty()) continue;
    for (size_t i = 0; i < inputs.size(); ++i) {
      const std::string& path = names[i].*opt.slot;
      if (i > 0 && path == names[i - 1].*opt.slot) continue;  // one file output for every picture
      const Writer writer{opt.name, path};
      const auto [it, fresh] = byPath.emplace(NormalisedPath(path), writer);
      if (!fresh && !(it->second.option == writer.option && it->second.path == path)) {
        *error = Describe(writer) + " and " + Describe(it->second) + " would write the same file";
        return false;
      }
      FileId id;
      if (!IdentifyFile(path, &id)) continue;
      const auto input = inputIds.find(id);
      if (input != inputIds.end()) {
        *error = Describe(writer) + " would replace the input " + inputs[input->second].path;
        return false;
      }
      const auto [same, first] = existing.emplace(id, writer);
      if (!first) {
        *error = Describe(writer) + " and " + Describe(same->second) + " would write the same file";
        return false;
      }
    }
  }

  for (const OutputOption* opt : folderOptions) {
    const std::string& out = *opt->value;
    std::error_code ec;
    fs::create_directories(out, ec);
    if (ec || !fs::is_directory(out, ec)) {
      if (!ec) ec = std::make_error_code(std::errc::not_a_directory);
      *error = std::string(opt->name) + " " + out + ": cannot create the folder: " + Reason(ec);
      return false;
    }
  }
  *plan = std::move(names);
  return true;
}

}  // namespace findrect
