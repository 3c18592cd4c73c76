// SPDX-License-Identifier: Apache-2.0
#include "tools/output_plan.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <numeric>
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
  std::string name;   // as typed: "-o" or "--crop"
  std::string shown;  // the value as typed, for messages
  std::string value;  // with vipsthumbnail's %s read as {name}
  std::string OutputNames::*slot;  // null for the crop, which may be several files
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

// "%s" is how vipsthumbnail names the input in an output name; here it is {name}.
std::string ReadPercentS(const std::string& out) {
  std::string text = out;
  for (size_t p = text.find("%s"); p != std::string::npos; p = text.find("%s", p + 6)) text.replace(p, 2, "{name}");
  return text;
}

// Who writes a planned file, for messages.
struct Writer {
  std::string option;
  std::string path;  // as planned
  size_t input;      // whose output it is
};

// The placeholders' values for one picture's output.
struct Fields {
  std::string name;  // base name without extension
  std::string ext;   // extension without the dot
  std::string dir;   // the folder, as given; "." for none
  std::string rel;   // path below the folder it was found in, without extension
  std::string aspect;  // the ratio as 16x9; several (one overlay draws them all) joined by '+'
  std::string size;    // a --size thumbnail's WxH; empty for other outputs
};

// What {aspect} becomes: "16x9" for one ratio; for several, which only the
// pictures holding every crop (--draw) or none (the maps) can take, all of
// them, "16x9+1x1".
std::string AspectName(const std::vector<AspectRatio>& aspects) {
  std::string name;
  for (const AspectRatio& a : aspects) name += (name.empty() ? "" : "+") + FormatAspectRatio(a, 'x');
  return name;
}

Fields FieldsOf(const InputFile& input) {
  const fs::path path(input.path);
  Fields f;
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
    else if (key == "{size}" && !fields.size.empty()) *out += fields.size;
    else if (key == "{size}") {
      *error = "{size} names a thumbnail's size: only -o/--crop with --size takes it";
      return false;
    } else {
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

// "-WxH" put before the name's extension: "t.jpg" gives "t-320x320.jpg". A
// name that is an extension alone (".jpg") gives "320x320.jpg".
std::string WithSize(const std::string& name, const std::string& size) {
  const size_t slash = name.find_last_of('/');
  const size_t dot = name.find_last_of('.');
  const size_t base = slash == std::string::npos ? 0 : slash + 1;
  if (dot == std::string::npos || dot < base) return name + "-" + size;
  return name.substr(0, dot) + (dot == base ? "" : "-") + size + name.substr(dot);
}

// One crop file of a picture: the ratio (or --size) it shows.
struct CropItem {
  std::string aspect;  // 16x9
  std::string size;    // WxH with --size, else empty
};

std::vector<CropItem> CropItems(const ToolOptions& options) {
  std::vector<CropItem> items;
  if (!options.sizes.empty()) {
    for (const ThumbnailSize& s : options.sizes) {
      const int32_t d = std::gcd(s.width, s.height);
      items.push_back({std::to_string(s.width / d) + "x" + std::to_string(s.height / d),
                       std::to_string(s.width) + "x" + std::to_string(s.height)});
    }
  } else {
    for (const AspectRatio& a : options.aspects) items.push_back({FormatAspectRatio(a, 'x'), std::string()});
  }
  return items;
}

// The name a template gives one output of a picture; false with a message.
bool TemplateName(const OutputOption& opt, const InputFile& input, const Fields& fields, std::string* path,
                  std::string* error) {
  if (!Expand(opt.value, fields, path, error)) {
    *error = opt.name + " " + opt.shown + ": " + *error;
    return false;
  }
  ImageFormat format = ImageFormat::Png;
  if (!FormatFromFileName(*path, &format)) {
    *error = opt.name + " " + opt.shown + " gives " + *path + " for " + input.path + ": " + imageio::kWritableNamesHint;
    return false;
  }
  return true;
}

}  // namespace

std::vector<FileId> OutputFolderIds(const ToolOptions& options) {
  std::vector<FileId> ids;
  for (const std::string* out : {&options.drawOut, &options.cropOut, &options.saliencyOut, &options.segmentsOut}) {
    FileId id;
    if (!out->empty() && FormOf(ReadPercentS(*out)) == Form::Folder && IdentifyFile(*out, &id)) ids.push_back(id);
  }
  return ids;
}

bool PlanOutputs(const ToolOptions& options, std::vector<InputFile>* inputList, std::vector<OutputNames>* plan,
                 std::vector<std::string>* earlierResults, std::string* error) {
  std::vector<OutputOption> all;
  const auto add = [&](const char* name, const std::string& value, std::string OutputNames::*slot, bool keep) {
    if (!value.empty()) all.push_back({name, value, ReadPercentS(value), slot, keep});
  };
  add("--draw", options.drawOut, &OutputNames::draw, true);
  add(options.cropOption.c_str(), options.cropOut, nullptr, true);
  add("--saliency", options.saliencyOut, &OutputNames::saliency, false);
  add("--segments", options.segmentsOut, &OutputNames::segments, false);
  const std::vector<CropItem> items = CropItems(options);
  const bool thumbnails = !options.sizes.empty();
  // With --size every size has its file; without, several ratios need a
  // template that names each ({aspect}).
  const bool severalCrops = items.size() > 1;
  const std::string allAspects = AspectName(options.aspects);
  std::vector<InputFile>& inputs = *inputList;
  PathNormaliser normalised;

  // Every file a template names for one picture, or false with a message.
  const auto templated = [&](const OutputOption& opt, const InputFile& input, std::vector<std::string>* paths,
                             std::string* why) {
    paths->clear();
    Fields fields = FieldsOf(input);
    if (opt.slot != nullptr) {
      fields.aspect = allAspects;
      paths->emplace_back();
      return TemplateName(opt, input, fields, &paths->back(), why);
    }
    for (const CropItem& item : items) {
      fields.aspect = item.aspect;
      fields.size = item.size;
      std::string path;
      if (!TemplateName(opt, input, fields, &path, why)) return false;
      if (thumbnails && severalCrops && opt.value.find("{size}") == std::string::npos) path = WithSize(path, item.size);
      paths->push_back(path);
    }
    return true;
  };

  for (const OutputOption& opt : all) {
    if (opt.slot != nullptr || !severalCrops || thumbnails) continue;
    if (opt.value == kStandardStream) {
      *error = opt.name + " - writes one picture: ask for one --aspect";
      return false;
    }
    if (FormOf(opt.value) != Form::Template || opt.value.find("{aspect}") == std::string::npos) {
      *error = opt.name + " " + opt.shown + " names one file a picture for the crops of " +
               std::to_string(items.size()) + " ratios: put {aspect} in the name, such as '" +
               (FormOf(opt.value) == Form::Folder ? JoinName(opt.value, "{name}-{aspect}.jpg")
                                                  : "{name}-{aspect}.jpg") +
               "', or ask for one --aspect";
      return false;
    }
  }

  // Pictures found in the folders searched may be an earlier run's results.
  // Only a name the tool gave proves it: a file that a template of this run
  // makes from another picture, and that is not where its own output would
  // go. A file whose own output would land on itself may as well be the
  // user's picture, and is left to be refused below.
  std::map<std::string, size_t> madeFrom;  // normalised output -> the picture it is made from
  std::vector<std::set<std::string>> ownOutputs(inputs.size());
  for (const OutputOption& opt : all) {
    if (FormOf(opt.value) != Form::Template) continue;
    for (size_t i = 0; i < inputs.size(); ++i) {
      std::vector<std::string> paths;
      std::string unknown;  // a bad template is reported below
      if (!inputs[i].error.empty() || !templated(opt, inputs[i], &paths, &unknown)) continue;
      for (const std::string& p : paths) {
        const std::string n = normalised(p);
        madeFrom.emplace(n, i);
        ownOutputs[i].insert(n);
      }
    }
  }
  if (!madeFrom.empty()) {
    std::vector<bool> earlier(inputs.size(), false);
    for (size_t i = 0; i < inputs.size(); ++i) {
      if (inputs[i].below.empty() || !inputs[i].error.empty()) continue;
      const std::string self = normalised(inputs[i].path);
      const auto from = madeFrom.find(self);
      earlier[i] = from != madeFrom.end() && from->second != i && ownOutputs[i].count(self) == 0;
    }
    std::vector<InputFile> kept;
    for (size_t i = 0; i < inputs.size(); ++i) {
      if (!earlier[i]) kept.push_back(std::move(inputs[i]));
      else if (earlierResults != nullptr) earlierResults->push_back(inputs[i].path);
    }
    inputs = std::move(kept);
  }
  const size_t pictures = static_cast<size_t>(
      std::count_if(inputs.begin(), inputs.end(), [](const InputFile& in) { return in.error.empty(); }));
  std::vector<OutputNames> names(inputs.size());

  // First every name, with nothing created or written: a run that would
  // lose a file must be refused before it starts.
  std::vector<std::vector<Writer>> writers(all.size());
  std::map<std::string, Writer> byPath;  // normalised spelling -> first writer
  const auto setNames = [&](const OutputOption& opt, size_t i, const std::vector<std::string>& paths) {
    if (opt.slot != nullptr) {
      names[i].*opt.slot = paths.front();
    } else {
      names[i].crops = paths;
      names[i].crop = paths.front();
    }
  };
  for (size_t o = 0; o < all.size(); ++o) {
    const OutputOption& opt = all[o];
    const std::string& out = opt.value;
    if (out == kStandardStream) {  // standard output: one picture, checked by the caller
      for (size_t i = 0; i < inputs.size(); ++i) setNames(opt, i, {out});
      continue;
    }
    switch (FormOf(out)) {
      case Form::File: {
        ImageFormat format = ImageFormat::Png;
        if (!FormatFromFileName(out, &format)) {
          *error = opt.name + " " + opt.shown + ": " + imageio::kWritableNamesHint;
          return false;
        }
        if (pictures > 1) {
          // The same folder and format: "t5/x.jpg" suggests 't5/{name}.jpg'.
          const size_t slash = out.find_last_of('/');
          const std::string suggestion = (slash == std::string::npos ? std::string() : out.substr(0, slash + 1)) +
                                         "{name}" + out.substr(out.find_last_of('.'));
          *error = opt.name + " " + opt.shown + " names one file for " + std::to_string(pictures) +
                   " pictures: name an existing folder, or a template such as '" + suggestion + "'";
          return false;
        }
        std::vector<std::string> paths;
        if (opt.slot != nullptr || !thumbnails || !severalCrops) {
          paths.push_back(out);
        } else {
          for (const CropItem& item : items) paths.push_back(WithSize(out, item.size));
        }
        for (const std::string& p : paths) {
          const auto [it, fresh] = byPath.emplace(normalised(p), Writer{opt.name, p, 0});
          if (!fresh) {
            *error = opt.name + " " + p + ": each output option needs its own file (" + it->second.option + " " +
                     it->second.path + " names it too)";
            return false;
          }
          writers[o].push_back(Writer{opt.name, p, 0});
        }
        // A plain name's folder is made when it is written, as a template's is.
        const fs::path folder = fs::path(out).parent_path();
        for (size_t i = 0; i < inputs.size(); ++i) {
          setNames(opt, i, paths);
          if (!folder.empty() && !IsExistingFolder(folder.string())) names[i].folders.push_back(folder.string());
        }
        break;
      }
      case Form::Folder: {
        if (!IsExistingFolder(out)) {
          *error = opt.name + " " + opt.shown + ": no such folder (create it, or use a template such as '" +
                   JoinName(out, "{name}.png") + "')";
          return false;
        }
        const auto [it, fresh] = byPath.emplace(normalised(out + "/"), Writer{opt.name, out, 0});
        if (!fresh) {
          *error = opt.name + " " + opt.shown + ": each output option needs its own folder (" + it->second.option +
                   " " + it->second.path + " names it too)";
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
          std::vector<std::string> paths;
          if (opt.slot != nullptr || !thumbnails || !severalCrops) {
            paths.push_back(JoinName(out, name));
          } else {
            for (const CropItem& item : items) paths.push_back(JoinName(out, WithSize(name, item.size)));
          }
          for (const std::string& p : paths) writers[o].push_back(Writer{opt.name, p, i});
          setNames(opt, i, paths);
        }
        break;
      }
      case Form::Template: {
        for (size_t i = 0; i < inputs.size(); ++i) {
          std::vector<std::string> paths;
          if (!templated(opt, inputs[i], &paths, error)) return false;
          for (const std::string& p : paths) {
            writers[o].push_back(Writer{opt.name, p, i});
            // The folders a template names are asked for: made when the
            // picture's outputs are written, not for a picture that fails.
            const fs::path folder = fs::path(p).parent_path();
            if (!folder.empty() && !IsExistingFolder(folder.string())) names[i].folders.push_back(folder.string());
          }
          setNames(opt, i, paths);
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
  // Two writers of one file, named by what the user can change: the two
  // inputs when one option names both, else the two options.
  const auto collision = [&](const Writer& a, const Writer& b) {
    if (a.option == b.option && a.input == b.input && !inputs.empty()) {
      return a.option + " " + b.path + ": two outputs of " + inputs[a.input].path + " would write the same file";
    }
    if (a.option == b.option && !inputs.empty()) {
      return a.option + " " + b.path + " is named for both " + inputs[a.input].path + " and " +
             inputs[b.input].path + ": the two would write the same file";
    }
    return a.option + " " + a.path + " and " + b.option + " " + b.path +
           (inputs.empty() ? std::string() : " (for " + inputs[a.input].path + ")") + " would write the same file";
  };
  std::map<FileId, Writer> existing;
  for (size_t o = 0; o < all.size(); ++o) {
    const bool file = FormOf(all[o].value) == Form::File;  // its names are in byPath already
    for (const Writer& writer : writers[o]) {
      if (!file) {
        const auto [it, fresh] = byPath.emplace(normalised(writer.path), writer);
        if (!fresh) {
          *error = collision(it->second, writer);
          return false;
        }
      }
      FileId id;
      if (!IdentifyFile(writer.path, &id)) continue;
      const auto input = inputIds.find(id);
      if (input != inputIds.end()) {
        *error = writer.option + " " + writer.path + " would replace the input " + inputs[input->second].path;
        if (FormOf(all[o].value) == Form::Template) {
          // Perhaps an earlier run's result under a name that an input could
          // have: a name of the outputs' own tells them apart.
          *error += " (if that is an earlier result, give the outputs a name of their own, such as '" +
                    WithSize(all[o].shown, thumbnails ? "thumb" : "crop") + "')";
        }
        return false;
      }
      const auto [same, first] = existing.emplace(id, writer);
      if (!first) {
        *error = collision(same->second, writer);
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
