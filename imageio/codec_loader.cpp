// SPDX-License-Identifier: Apache-2.0
#include "codec_module.h"

#include <dlfcn.h>
#include <limits.h>
#include <link.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <mutex>

namespace findrect {
namespace imageio {
namespace {

const char* ModuleName(CodecModule which) {
  switch (which) {
    case CodecModule::Heif: return "heif";
    case CodecModule::Webp: return "webp";
    case CodecModule::Tiff: return "tiff";
    case CodecModule::Colour: return "colour";
  }
  return "unknown";
}

std::string ModuleFileName(const char* name) { return std::string("findrect-imageio-") + name + ".so"; }

// The file this code was loaded from: the program itself (which the link map
// leaves unnamed, and whose name in argv[0] anyone starting it can choose:
// the kernel's /proc/self/exe is what ran) or the shared object holding
// imageio (a Python extension), by the absolute name it was opened with.
bool ThisFile(std::string* path, std::string* error) {
  Dl_info info{};
  link_map* map = nullptr;
  if (dladdr1(reinterpret_cast<void*>(&ThisFile), &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0 ||
      map == nullptr) {
    *error = "cannot tell which file holds the picture decoders";
    return false;
  }
  std::string file = map->l_name != nullptr ? map->l_name : "";
  if (file.empty()) {
    char exe[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) {
      *error = "cannot read /proc/self/exe to find the program's folder";
      return false;
    }
    file.assign(exe, static_cast<size_t>(n));
  }
  if (file[0] != '/') {
    // A relative name was relative to a folder the process may since have left.
    *error = "the picture decoders were loaded as " + file + ", not by an absolute name";
    return false;
  }
  const std::unique_ptr<char, decltype(&free)> resolved(realpath(file.c_str(), nullptr), &free);
  if (!resolved) {
    *error = "cannot resolve " + file;
    return false;
  }
  *path = resolved.get();
  return true;
}

struct LoadedModule {
  std::once_flag once;
  const void* calls = nullptr;
  std::string error;
};

}  // namespace

bool CodecModuleDirectory(std::string* directory, std::string* error) {
  const std::string configured = kCodecModuleDirectory;
  if (!configured.empty() && configured[0] == '/') {
    *directory = configured;
    return true;
  }
  std::string self;
  if (!ThisFile(&self, error)) return false;
  *directory = self.substr(0, self.rfind('/') + 1) + configured;
  // Shown in errors: the folder as it is, without the way there.
  const std::unique_ptr<char, decltype(&free)> resolved(realpath(directory->c_str(), nullptr), &free);
  *directory = resolved ? std::string(resolved.get()) : std::filesystem::path(*directory).lexically_normal().string();
  return true;
}

const void* OpenCodecModuleFile(const std::string& path, const char* name, std::string* error) {
  // Local: the module's own symbols (and its codecs') stay its own.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* reported = dlerror();
    std::string why = reported != nullptr ? reported : "unknown error";
    // dlerror() repeats the path; say it once.
    if (why.compare(0, path.size() + 2, path + ": ") == 0) why.erase(0, path.size() + 2);
    *error = "cannot load the " + std::string(name) + " module " + path + ": " + why;
    return nullptr;
  }
  const auto entry = reinterpret_cast<CodecModuleEntry>(dlsym(handle, kCodecModuleEntry));
  const CodecModuleInfo* info = entry != nullptr ? entry() : nullptr;
  std::string wrong;
  if (info == nullptr) {
    wrong = "is not a findrect codec module";
  } else if (info->interfaceVersion != kCodecInterfaceVersion || info->layoutDigest != CodecLayoutDigest() ||
             std::string(info->version) != FINDRECT_VERSION_STRING) {
    wrong = "is from another build of findrect (" + std::string(info->version) + "), not from this one (" +
            FINDRECT_VERSION_STRING + ")";
  } else if (std::string(info->name) != name) {
    wrong = "is the " + std::string(info->name) + " module";
  }
  if (!wrong.empty()) {
    dlclose(handle);
    *error = "the " + std::string(name) + " module " + path + " " + wrong;
    return nullptr;
  }
  // Kept open for the life of the process: its functions may be called at any time.
  return info->calls;
}

const void* LoadCodecModule(CodecModule which, std::string* error) {
  static LoadedModule modules[static_cast<int>(CodecModule::Colour) + 1];
  LoadedModule& module = modules[static_cast<int>(which)];
  std::call_once(module.once, [&module, which] {
    std::string directory;
    if (!CodecModuleDirectory(&directory, &module.error)) {
      module.error = "cannot find the " + std::string(ModuleName(which)) + " module: " + module.error;
      return;
    }
    module.calls =
        OpenCodecModuleFile(directory + "/" + ModuleFileName(ModuleName(which)), ModuleName(which), &module.error);
  });
  if (module.calls == nullptr && error != nullptr) *error = module.error;
  return module.calls;
}

}  // namespace imageio
}  // namespace findrect
