// SPDX-License-Identifier: Apache-2.0
#include "tools/output_plan.h"

#include <algorithm>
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

enum class Form { File, Folder, Template };

bool IsTemplate(const std::string& out) { return out.find('{') != std::string::npos; }

bool IsExistingFolder(const std::string& out) {
  std::error_code ec;
  return fs::is_directory(out, ec);
}

std::string JoinName(const std::string& folder, const std::string& name) {
  return (!folder.empty() && folder.back() == '/') ? folder + name : folder + "/" + name;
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

// The placeholders' values for one picture.
struct Fields {
  std::string name;  // base name without extension
  std::string ext;   // extension without the dot
  std::string dir;   // the folder, as given; "." for none
  std::string rel;   // path below the folder it was found in, without extension
  std::string aspect;  // the ratio as 16x9; several (one overlay draws them all) joined by '+'
};

// What {aspect} becomes: "16x9" for one ratio; for several, which only the
// pictures holding every crop (--draw) or none (the maps) can take, all of
// them, "16x9+1x1".
std::string AspectName(const std::vector<AspectRatio>& aspects) {
  std::string name;
  for (const AspectRatio& a : aspects) name += (name.empty() ? "" : "+") + FormatAspectRatio(a, 'x');
  return name;
}

Fields FieldsOf(const InputFile& input, const std::vector<AspectRatio>& aspects) {
  const fs::path path(input.path);
  Fields f;
  f.aspect = AspectName(aspects);
  f.name = path.stem().string();
  f.ext = path.extension().string();
  if (!f.ext.empty()) f.ext.erase(0, 1);
  f.dir = path.parent_path().string();
  if (f.dir.empty()) f.dir = ".";
  const fs::path below(input.below.empty() ? path.filename() : fs::path(input.below));
  f.rel = (below.parent_path() / below.stem()).string();
  return f;
}

// Replaces each placeholder of text; false with a message for an unknown one.
bool Expand(const std::string& text, const Fields& fields, std::string* out, std::string* error) {
  out->clear();
  for (size_t i = 0; i < text.size();) {
    if (text[i] != '{') {
      *out += text[i++];
      continue;
    }
    const size_t close = text.find('}', i);
    const std::string key = text.substr(i, close == std::string::npos ? std::string::npos : close - i + 1);
    if (key == "{name}") *out += fields.name;
    else if (key == "{ext}") *out += fields.ext;
    else if (key == "{dir}") *out += fields.dir;
    else if (key == "{rel}") *out += fields.rel;
    else if (key == "{aspect}") *out += fields.aspect;
    else if (key == "{size}") *out += key;  // each --size thumbnail's own, filled in when it is named
    else {
      *error = "unknown placeholder '" + key + "' (use {name}, {ext}, {dir}, {rel}, {aspect} or, with --size, {size})";
      return false;
    }
    i += key.size();
  }
  return true;
}

Form FormOf(const std::string& out) {
  if (IsTemplate(out)) return Form::Template;
  if (IsExistingFolder(out) || (!out.empty() && out.back() == '/')) return Form::Folder;
  return Form::File;
}

}  // namespace

std::vector<FileId> OutputFolderIds(const ToolOptions& options) {
  std::vector<FileId> ids;
  for (const std::string* out : {&options.drawOut, &options.cropOut, &options.saliencyOut, &options.segmentsOut}) {
    FileId id;
    if (!out->empty() && FormOf(*out) == Form::Folder && IdentifyFile(*out, &id)) ids.push_back(id);
  }
  return ids;
}

bool PlanOutputs(const ToolOptions& options, std::vector<InputFile>* inputList, std::vector<OutputNames>* plan,
                 std::string* error) {
  const OutputOption all[] = {
      {"--draw", &options.drawOut, &OutputNames::draw, true},
      {"--crop", &options.cropOut, &OutputNames::crop, true},
      {"--saliency", &options.saliencyOut, &OutputNames::saliency, false},
      {"--segments", &options.segmentsOut, &OutputNames::segments, false},
  };
  std::vector<InputFile>& inputs = *inputList;
  PathNormaliser normalised;

  // An earlier run's results found in the folders searched are not pictures
  // of this run: leave out every file that a template of this run would
  // write (its output folders were left out while collecting).
  std::set<std::string> templated;
  for (const OutputOption& opt : all) {
    if (opt.value->empty() || FormOf(*opt.value) != Form::Template) continue;
    for (const InputFile& input : inputs) {
      std::string path, unknown;  // an unknown placeholder is reported below
      if (input.error.empty() && Expand(*opt.value, FieldsOf(input, options.aspects), &path, &unknown)) {
        templated.insert(normalised(path));
      }
    }
  }
  if (!templated.empty()) {
    inputs.erase(std::remove_if(inputs.begin(), inputs.end(),
                                [&](const InputFile& in) {
                                  return !in.below.empty() && templated.count(normalised(in.path)) != 0;
                                }),
                 inputs.end());
  }
  const size_t pictures = static_cast<size_t>(
      std::count_if(inputs.begin(), inputs.end(), [](const InputFile& in) { return in.error.empty(); }));
  std::vector<OutputNames> names(inputs.size());

  // First every name, with nothing created or written: a run that would
  // lose a file must be refused before it starts.
  std::map<std::string, Writer> byPath;  // normalised spelling -> first writer
  for (const OutputOption& opt : all) {
    const std::string& out = *opt.value;
    if (out.empty()) continue;
    if (out == kStandardStream) {  // standard output: one picture, checked by the caller
      for (OutputNames& n : names) n.*opt.slot = out;
      continue;
    }
    switch (FormOf(out)) {
      case Form::File: {
        ImageFormat format = ImageFormat::Png;
        if (!FormatFromFileName(out, &format)) {
          *error = std::string(opt.name) + " " + out + ": " + imageio::kWritableNamesHint;
          return false;
        }
        if (pictures > 1) {
          *error = std::string(opt.name) + " " + out + " names one file for " + std::to_string(pictures) +
                   " pictures: name an existing folder, or a template such as '{name}-" + out + "'";
          return false;
        }
        const auto [it, fresh] = byPath.emplace(normalised(out), Writer{opt.name, out});
        if (!fresh) {
          *error = std::string(opt.name) + " " + out + ": each output option needs its own file (" +
                   Describe(it->second) + " names it too)";
          return false;
        }
        for (OutputNames& n : names) n.*opt.slot = out;
        break;
      }
      case Form::Folder: {
        if (!IsExistingFolder(out)) {
          *error = std::string(opt.name) + " " + out + ": no such folder (create it, or use a template such as '" +
                   JoinName(out, "{name}.png") + "')";
          return false;
        }
        const auto [it, fresh] = byPath.emplace(normalised(out + "/"), Writer{opt.name, out});
        if (!fresh) {
          *error = std::string(opt.name) + " " + out + ": each output option needs its own folder (" +
                   Describe(it->second) + " names it too)";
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
          names[i].*opt.slot = JoinName(out, name);
        }
        break;
      }
      case Form::Template: {
        for (size_t i = 0; i < inputs.size(); ++i) {
          std::string path;
          if (!Expand(out, FieldsOf(inputs[i], options.aspects), &path, error)) {
            *error = std::string(opt.name) + " " + out + ": " + *error;
            return false;
          }
          ImageFormat format = ImageFormat::Png;
          if (!FormatFromFileName(path, &format)) {
            *error = std::string(opt.name) + " " + out + " gives " + path + ": " + imageio::kWritableNamesHint;
            return false;
          }
          names[i].*opt.slot = path;
          // The folders a template names are asked for: made when the
          // picture's outputs are written, not for a picture that fails.
          const fs::path folder = fs::path(path).parent_path();
          if (!folder.empty() && !IsExistingFolder(folder.string())) names[i].folders.push_back(folder.string());
        }
        break;
      }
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
      const bool file = FormOf(*opt.value) == Form::File;  // its one name is in byPath already
      if (file && i > 0) break;
      const Writer writer{opt.name, path};
      if (!file) {
        const auto [it, fresh] = byPath.emplace(normalised(path), writer);
        if (!fresh) {
          *error = Describe(writer) + " and " + Describe(it->second) + " would write the same file";
          return false;
        }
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
  for (OutputNames& n : names) {
    std::sort(n.folders.begin(), n.folders.end());
    n.folders.erase(std::unique(n.folders.begin(), n.folders.end()), n.folders.end());
  }
  *plan = std::move(names);
  return true;
}

bool CreateOutputFolders(const OutputNames& outputs, std::string* error) {
  for (const std::string& folder : outputs.folders) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
      *error = "cannot create the folder " + folder + ": " + Reason(ec);
      return false;
    }
  }
  return true;
}

}  // namespace findrect
