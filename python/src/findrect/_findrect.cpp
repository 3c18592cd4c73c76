// SPDX-License-Identifier: Apache-2.0
// The findrect extension: the library's public API and its image I/O for
// Python. Pictures come in as numpy arrays (read in place) or encoded files,
// every analysis and decode runs with the GIL released, and every refusal
// is the API's Status, raised with its message: kInvalidArgument as
// ValueError, kOutOfMemory as MemoryError, a file that cannot be decoded as
// ReadFailed (an OSError), kInternal as RuntimeError. Host type checks
// (dtype, shape, packing) are the Python layer's, before any call here.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <cstring>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <tuple>
#include <utility>
#include <vector>

#include "findrect/findrect.h"
#include "findrect/version.h"
#include "findrect/imageio/image_decode.h"
#include "findrect/imageio/image_encode.h"
#include "findrect/imageio/picture_file.h"
#include "findrect/imageio/pixel_limit.h"
#include "findrect/imageio/pixel_vector.h"
#include "findrect/imageio/crop_resample.h"
#include "findrect/imageio/reduced_copy.h"
#include "findrect/imageio/sampled_analysis.h"
#include "findrect/imageio/stored_rect.h"

namespace py = pybind11;
namespace io = findrect::imageio;
using findrect::Status;
using findrect::StatusCode;

namespace {

// The findrect tool's default limit, checked on a file's header before any
// pixel memory is allocated.
constexpr uint64_t kMaxPixels = io::kDefaultMaxPixels;

// A file that could not be read or decoded; raised as ReadFailed (OSError).
struct ReadFailed {
  std::string message;
};

// A path the system refused to open (or a folder): raised as the OSError
// subclass of its errno (FileNotFoundError, PermissionError, ...).
struct FileRefused {
  int systemError;
  std::string path;
};

// The bytes of the file at path, read as the tool reads a file named on its
// command line: regular files only, signature first, no more bytes than a
// picture within the pixel limit takes. Called without the GIL.
Status ReadFile(const std::string& path, std::vector<uint8_t>* bytes, int* systemError) {
  io::FileReadLimits limits;
  limits.maxBytes = io::MostPictureFileBytes(kMaxPixels);
  return io::ReadPictureFile(path, limits, bytes, systemError);
}

// Raises a refusal in Python's idiom; `argument`, when given, names the
// parameter the API's words refer to.
[[noreturn]] void Raise(const Status& status, const char* argument = nullptr) {
  const std::string message = argument ? std::string(argument) + ": " + status.message() : status.message();
  switch (status.code()) {
    case StatusCode::kInvalidArgument:
      throw py::value_error(message);
    case StatusCode::kOutOfMemory:
      PyErr_SetString(PyExc_MemoryError, message.c_str());
      throw py::error_already_set();
    case StatusCode::kReadFailed:
      throw ReadFailed{message};
    default:
      throw std::runtime_error(message);
  }
}

// A decoder's or encoder's failure: memory as MemoryError, anything else
// about the file as ReadFailed, or, for what the caller handed in to
// encode, as ValueError with the argument's name.
[[noreturn]] void RaiseDecodeFailure(const Status& status) {
  if (status.code() == StatusCode::kOutOfMemory) Raise(status);
  throw ReadFailed{status.message()};
}

[[noreturn]] void RaiseValueFailure(const Status& status, const std::string& argument) {
  if (status.code() == StatusCode::kOutOfMemory) Raise(status);
  throw py::value_error(argument + ": " + status.message());
}

[[noreturn]] void RaiseFileError(const Status& status, int systemError, const std::string& path) {
  if (systemError != 0) throw FileRefused{systemError, path};
  RaiseDecodeFailure(status);
}

// A picture the analysis can read: a numpy array viewed in place (kept
// alive by the reference held here) or decoded pixels owned here. Immutable,
// so several threads may analyse or draw it at once.
class Picture {
 public:
  Picture(py::array array, findrect::PictureView view) : array_(std::move(array)), view_(view) {}
  Picture(int32_t width, int32_t height, io::PixelVector argb, int orientation, std::vector<uint8_t> icc)
      : argb_(std::move(argb)), orientation_(orientation) {
    view_ = findrect::ArgbPicture(argb_.data(), width, height);
    metadata_.icc = std::move(icc);
  }

  const findrect::PictureView& view() const { return view_; }
  int32_t width() const { return view_.width; }
  int32_t height() const { return view_.height; }
  int orientation() const { return orientation_; }  // the EXIF orientation a decoded file was turned by
  // What pictures made from it carry over: a decoded file's colour profile.
  const io::PictureMetadata& metadata() const { return metadata_; }

 private:
  py::array array_;
  io::PixelVector argb_;
  int orientation_ = 1;
  io::PictureMetadata metadata_;
  findrect::PictureView view_;
};

// An H x W x 3 (RGB) or H x W x 4 (RGBA) uint8 array whose pixels are
// packed within each row (the Python layer copies any other); rows may lie
// any distance apart.
std::shared_ptr<Picture> PictureFromArray(const py::array& array) {
  const py::buffer_info info = array.request();
  if (info.ndim != 3 || info.itemsize != 1 || (info.shape[2] != 3 && info.shape[2] != 4) ||
      info.strides[2] != 1 || info.strides[1] != info.shape[2]) {
    throw py::type_error("image: expected a uint8 array of shape (height, width, 3 or 4), packed in its rows");
  }
  if (info.shape[0] > INT32_MAX || info.shape[1] > INT32_MAX) {
    throw py::value_error("image: " + std::to_string(info.shape[1]) + "x" + std::to_string(info.shape[0]) +
                          " is too large");
  }
  findrect::PictureView view;
  view.pixels = info.ptr;
  view.width = static_cast<int32_t>(info.shape[1]);
  view.height = static_cast<int32_t>(info.shape[0]);
  view.strideBytes = info.strides[0];
  view.format = info.shape[2] == 3 ? findrect::PixelFormat::kRgb8 : findrect::PixelFormat::kRgba8;
  const Status status = findrect::CheckPicture(view);
  if (!status.ok()) Raise(status, "image");
  return std::make_shared<Picture>(array, view);
}

// The bytes of any object with the buffer protocol, which must stay alive
// (and unchanged) while the returned pointer is used.
std::pair<const uint8_t*, size_t> Bytes(const py::buffer& data) {
  const py::buffer_info info = data.request();
  return {static_cast<const uint8_t*>(info.ptr),
          static_cast<size_t>(info.size) * static_cast<size_t>(info.itemsize)};
}

// Decodes an encoded picture, turned upright by its EXIF orientation, with
// the decoders of the findrect tool. Called without the GIL.
Status Decode(const uint8_t* bytes, size_t size, io::DecodedImage* image, io::PictureMetadata* metadata) {
  return io::DecodeImage(bytes, size, kMaxPixels, image, metadata);
}

std::shared_ptr<Picture> DecodePicture(const py::buffer& data) {
  const auto [bytes, size] = Bytes(data);
  io::DecodedImage image;
  io::PictureMetadata metadata;
  Status status;
  {
    py::gil_scoped_release release;
    status = Decode(bytes, size, &image, &metadata);
  }
  if (!status.ok()) RaiseDecodeFailure(status);
  return std::make_shared<Picture>(image.width, image.height, std::move(image.argb), image.orientation,
                                   std::move(metadata.icc));
}

std::shared_ptr<Picture> ReadPicture(const std::string& path) {
  io::DecodedImage image;
  io::PictureMetadata metadata;
  int systemError = 0;
  Status read, status;
  {
    py::gil_scoped_release release;
    std::vector<uint8_t> bytes;
    read = ReadFile(path, &bytes, &systemError);
    if (read.ok()) status = Decode(bytes.data(), bytes.size(), &image, &metadata);
  }
  if (!read.ok()) RaiseFileError(read, systemError, path);
  if (!status.ok()) RaiseDecodeFailure(status);
  return std::make_shared<Picture>(image.width, image.height, std::move(image.argb), image.orientation,
                                   std::move(metadata.icc));
}

using Rect = std::tuple<int32_t, int32_t, int32_t, int32_t>;
using BoostTuple = std::tuple<int32_t, int32_t, int32_t, int32_t, double>;

findrect::CropRect ToRect(const Rect& r) {
  return {std::get<0>(r), std::get<1>(r), std::get<2>(r), std::get<3>(r)};
}

// Hints checked as far as they can be without the picture, so that bad ones
// are refused before a file is read.
findrect::Hints MakeHints(const std::vector<BoostTuple>& boosts, const std::vector<Rect>& keep) {
  findrect::Hints hints;
  for (const BoostTuple& b : boosts) {
    hints.boosts.push_back({{std::get<0>(b), std::get<1>(b), std::get<2>(b), std::get<3>(b)}, std::get<4>(b)});
  }
  for (const Rect& k : keep) hints.keep.push_back(ToRect(k));
  const Status status = findrect::CheckHints(hints);
  if (!status.ok()) Raise(status);
  return hints;
}

std::vector<findrect::AspectRatio> ParseAspects(const std::vector<std::string>& aspects) {
  std::vector<findrect::AspectRatio> out(aspects.size());
  for (size_t i = 0; i < aspects.size(); ++i) {
    const Status status = findrect::ParseAspectRatio(aspects[i], &out[i]);
    if (!status.ok()) Raise(status);
  }
  return out;
}

// The ratio as the API writes it ("16:9"), or a ValueError in its words.
std::string CanonicalAspect(const std::string& text) {
  findrect::AspectRatio ratio;
  const Status status = findrect::ParseAspectRatio(text, &ratio);
  if (!status.ok()) Raise(status);
  return findrect::FormatAspectRatio(ratio);
}

template <typename T>
py::array_t<T> MapArray(const std::vector<T>& values, std::vector<py::ssize_t> shape) {
  py::array_t<T> out(shape);
  if (values.size() != static_cast<size_t>(out.size())) {
    throw std::runtime_error("the analysis holds a map of " + std::to_string(values.size()) + " values, not " +
                             std::to_string(out.size()));
  }
  if (!values.empty()) std::memcpy(out.mutable_data(), values.data(), values.size() * sizeof(T));
  return out;
}

// One analysis: crops of any ratios, the focus point and the maps.
class PyAnalysis {
 public:
  using CropTuple = std::tuple<std::string, int32_t, int32_t, int32_t, int32_t, bool>;

  // (ratio as the API writes it, x, y, width, height, kept) per ratio asked.
  std::vector<CropTuple> Crops(const std::vector<std::string>& aspects) const {
    const std::vector<findrect::AspectRatio> ratios = ParseAspects(aspects);
    std::vector<findrect::Crop> crops;
    Status status;
    {
      py::gil_scoped_release release;
      status = a_.FindCrops(ratios, &crops);
    }
    if (!status.ok()) Raise(status);
    std::vector<CropTuple> out;
    for (const findrect::Crop& c : crops) {
      out.emplace_back(findrect::FormatAspectRatio(c.aspect), c.rect.x, c.rect.y, c.rect.width, c.rect.height,
                       c.kept);
    }
    return out;
  }

  const findrect::Analysis& analysis() const { return a_; }
  findrect::Analysis* mutable_analysis() { return &a_; }
  int orientation() const { return orientation_; }
  void set_orientation(int orientation) { orientation_ = orientation; }

  py::array_t<uint8_t> FusedMap() const {
    const findrect::WorkingGeometry g = a_.Geometry();
    return MapArray(a_.FusedMap(), {g.workingHeight, g.workingWidth});
  }
  py::array_t<uint8_t> Planes() const {
    const findrect::WorkingGeometry g = a_.Geometry();
    return MapArray(a_.Planes(), {3, g.workingHeight, g.workingWidth});
  }
  py::array_t<int32_t> Labels() const {
    const findrect::WorkingGeometry g = a_.Geometry();
    return MapArray(a_.SegmentLabels(), {g.workingHeight, g.workingWidth});
  }
  std::vector<BoostTuple> IgnoredBoosts() const {
    std::vector<BoostTuple> out;
    for (const findrect::Boost& b : a_.IgnoredBoosts()) {
      out.emplace_back(b.rect.x, b.rect.y, b.rect.width, b.rect.height, b.weight);
    }
    return out;
  }

 private:
  findrect::Analysis a_;
  int orientation_ = 1;
};

// The working arrays of the analyses run on this thread, kept between calls
// so that they reuse their pages. One per thread: the GIL is released during
// an analysis, so threads run theirs at once, each on its own context.
findrect::AnalysisContext& ThreadContext() {
  thread_local findrect::AnalysisContext context;
  return context;
}

// The model by its name, refused in the library's words.
findrect::AnalysisOptions MakeOptions(const std::string& model) {
  findrect::AnalysisOptions options;
  const Status status = findrect::ParseAnalysisModel(model, &options.model);
  if (!status.ok()) Raise(status);
  return options;
}

std::unique_ptr<PyAnalysis> Analyse(const Picture& picture, const std::vector<BoostTuple>& boosts,
                                    const std::vector<Rect>& keep, const std::string& model) {
  const findrect::Hints hints = MakeHints(boosts, keep);
  const findrect::AnalysisOptions options = MakeOptions(model);
  auto out = std::make_unique<PyAnalysis>();
  Status status;
  {
    py::gil_scoped_release release;
    status = findrect::Analysis::Run(picture.view(), hints, options, out->mutable_analysis(), &ThreadContext());
  }
  if (!status.ok()) Raise(status);
  out->set_orientation(picture.orientation());
  return out;
}

// The analysis of an encoded picture as the findrect tool runs it when it
// writes no pictures: only the pixels the analysis reads are kept while
// decoding, so the full picture is never held. Called without the GIL.
Status AnalyseBytes(const uint8_t* bytes, size_t size, const findrect::Hints& hints,
                    const findrect::AnalysisOptions& options, PyAnalysis* out) {
  io::PictureHeader header;
  const Status read = io::ReadPictureHeader(bytes, size, kMaxPixels, &header);
  if (!read.ok()) {
    return read.code() == StatusCode::kOutOfMemory ? read : Status(StatusCode::kReadFailed, read.message());
  }
  int32_t width = 0, height = 0;
  const Status status = io::AnalyseSampledPicture(bytes, size, kMaxPixels, hints, options, &ThreadContext(),
                                                  out->mutable_analysis(), &width, &height);
  out->set_orientation(header.orientation);
  return status;
}

std::unique_ptr<PyAnalysis> AnalyseEncoded(const py::buffer& data, const std::vector<BoostTuple>& boosts,
                                           const std::vector<Rect>& keep, const std::string& model) {
  const findrect::Hints hints = MakeHints(boosts, keep);
  const findrect::AnalysisOptions options = MakeOptions(model);
  const auto [bytes, size] = Bytes(data);
  auto out = std::make_unique<PyAnalysis>();
  Status status;
  {
    py::gil_scoped_release release;
    status = AnalyseBytes(bytes, size, hints, options, out.get());
  }
  if (!status.ok()) Raise(status);
  return out;
}

std::unique_ptr<PyAnalysis> AnalyseFile(const std::string& path, const std::vector<BoostTuple>& boosts,
                                        const std::vector<Rect>& keep, const std::string& model) {
  const findrect::Hints hints = MakeHints(boosts, keep);
  const findrect::AnalysisOptions options = MakeOptions(model);
  auto out = std::make_unique<PyAnalysis>();
  int systemError = 0;
  Status read, status;
  {
    py::gil_scoped_release release;
    std::vector<uint8_t> bytes;
    read = ReadFile(path, &bytes, &systemError);
    if (read.ok()) status = AnalyseBytes(bytes.data(), bytes.size(), hints, options, out.get());
  }
  if (!read.ok()) RaiseFileError(read, systemError, path);
  if (!status.ok()) Raise(status);
  return out;
}

// The rectangle of the stored picture (before its EXIF orientation) that an
// upright rectangle shows.
Rect StoredRect(int orientation, int32_t width, int32_t height, const Rect& rect) {
  const findrect::CropRect r = io::StoredRect(orientation, width, height, ToRect(rect));
  return {r.x, r.y, r.width, r.height};
}

// The picture as an H x W x 3 RGB array with the border of rect, which the
// library draws into ARGB pixels.
py::array_t<uint8_t> Draw(const Picture& picture, const Rect& rect) {
  const int32_t width = picture.width(), height = picture.height();
  py::array_t<uint8_t> out({static_cast<py::ssize_t>(height), static_cast<py::ssize_t>(width), py::ssize_t{3}});
  uint8_t* rgb = out.mutable_data();
  Status status;
  {
    py::gil_scoped_release release;
    io::PixelVector argb(static_cast<size_t>(width) * static_cast<size_t>(height));
    status = findrect::ConvertPicture(picture.view(), findrect::PixelFormat::kArgb32, 0, argb.data());
    if (status.ok()) status = findrect::DrawCropBorder(argb.data(), width, height, ToRect(rect), findrect::BorderColour);
    if (status.ok()) {
      status = findrect::ConvertPicture(findrect::ArgbPicture(argb.data(), width, height),
                                        findrect::PixelFormat::kRgb8, 0, rgb);
    }
  }
  if (!status.ok()) Raise(status);
  return out;
}

// The crop rect of the picture, resized to width x height with the tool's
// Lanczos filter unless both are 0, encoded in the format name's extension
// asks for with the picture's colour profile: (bytes, width, height).
std::tuple<py::bytes, int32_t, int32_t> EncodeCrop(const Picture& picture, const Rect& rect, int32_t width,
                                                   int32_t height, const std::string& name, int quality) {
  const findrect::CropRect r = ToRect(rect);
  if (r.x < 0 || r.y < 0 || r.width < 1 || r.height < 1 || r.x > picture.width() - r.width ||
      r.y > picture.height() - r.height) {
    throw py::value_error("crop: (" + std::to_string(r.x) + ", " + std::to_string(r.y) + ", " +
                          std::to_string(r.width) + ", " + std::to_string(r.height) + ") is not inside the " +
                          std::to_string(picture.width()) + "x" + std::to_string(picture.height()) + " picture");
  }
  io::ImageFormat format;
  if (!io::FormatFromFileName(name, &format)) throw py::value_error(name + ": " + io::kWritableNamesHint);
  io::EncodeOptions options;
  options.quality = quality;
  options.metadata = &picture.metadata();
  const bool resize = width != 0 || height != 0;
  std::vector<uint8_t> bytes;
  Status status, encoded;
  {
    py::gil_scoped_release release;
    const findrect::PictureView& whole = picture.view();
    if (resize) {
      // As the tool makes it: the crop resampled from the picture reduced by
      // the size's own factor, the blocks laid as the stored picture's.
      io::ReducedImage reduced;
      std::vector<uint8_t> resized;
      const int32_t factor = io::ThumbnailReductionFor(whole.width, whole.height, width, height);
      encoded = io::ReduceUpright(whole, picture.orientation(), factor, &reduced);
      if (encoded.ok()) encoded = io::ResampleCrop(reduced, r, width, height, &resized);
      if (encoded.ok()) encoded = io::EncodeImage(io::RasterView{width, height, 3, resized.data()}, format, options,
                                                  &bytes);
    } else {
      // The crop's pixels are read in place; only they are converted.
      const int64_t stride = whole.strideBytes != 0 ? whole.strideBytes
                                                    : int64_t{whole.width} * findrect::BytesPerPixel(whole.format);
      findrect::PictureView view = whole;
      view.pixels = static_cast<const uint8_t*>(whole.pixels) + r.y * stride +
                    int64_t{r.x} * findrect::BytesPerPixel(whole.format);
      view.width = r.width;
      view.height = r.height;
      view.strideBytes = stride;
      std::vector<uint8_t> rgb(static_cast<size_t>(r.width) * static_cast<size_t>(r.height) * 3);
      status = findrect::ConvertPicture(view, findrect::PixelFormat::kRgb8, 0, rgb.data());
      if (status.ok()) encoded = io::EncodeImage(io::RasterView{r.width, r.height, 3, rgb.data()}, format, options,
                                                 &bytes);
    }
  }
  if (!status.ok()) Raise(status);
  if (!encoded.ok()) RaiseValueFailure(encoded, name);
  return {py::bytes(reinterpret_cast<const char*>(bytes.data()), bytes.size()), resize ? width : r.width,
          resize ? height : r.height};
}

// Each analysis allocates and frees tens of megabytes of working buffers;
// glibc hands blocks that large out as fresh mappings and gives freed heap
// back, so every picture faults its buffers in again, 4 kB at a time (a
// sixth of the time of a 1920 x 1080 crop). Blocks below 32 MB are then
// taken from the heap and stay there when freed. Only for a process that
// crops many pictures (a batch worker); elsewhere it does nothing.
bool KeepFreedMemory() {
#if defined(__GLIBC__)
  return mallopt(M_MMAP_THRESHOLD, 32 << 20) == 1 && mallopt(M_TRIM_THRESHOLD, 1 << 30) == 1;
#else
  return false;
#endif
}

}  // namespace

PYBIND11_MODULE(_findrect, m) {
  m.doc() = "The findrect extension; use the findrect package, which checks host types first.";
  m.attr("__version__") = FINDRECT_VERSION_STRING;
  m.attr("most_file_bytes") = io::MostPictureFileBytes(kMaxPixels);
  m.attr("signature_bytes") = io::kSignatureBytes;
  // A stream's first bytes, refused (ReadFailed, in the tool's words) unless
  // they begin a picture: the reader of a URL looks before it reads on.
  m.def("check_signature", [](const py::buffer& head) {
    const auto [bytes, size] = Bytes(head);
    if (size == 0) throw ReadFailed{"empty file"};
    if (!io::HasPictureSignature(bytes, size)) throw ReadFailed{io::kNotAPictureReason};
  }, py::arg("head"));

  static py::exception<ReadFailed> readFailed(m, "ReadFailed", PyExc_OSError);
  py::register_exception_translator([](std::exception_ptr p) {
    try {
      if (p) std::rethrow_exception(p);
    } catch (const ReadFailed& e) {
      readFailed(e.message.c_str());
    } catch (const FileRefused& e) {
      // OSError(errno, text, filename) makes the subclass of the errno.
      const std::string text = std::generic_category().message(e.systemError);
      py::object error = py::reinterpret_borrow<py::object>(PyExc_OSError)(e.systemError, text, e.path);
      PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.ptr())), error.ptr());
    }
  });

  py::class_<Picture, std::shared_ptr<Picture>>(m, "Picture")
      .def_static("from_array", &PictureFromArray, py::arg("array"))
      .def_static("decode", &DecodePicture, py::arg("data"))
      .def_static("read", &ReadPicture, py::arg("path"))
      .def_property_readonly("width", &Picture::width)
      .def_property_readonly("height", &Picture::height)
      .def_property_readonly("orientation", &Picture::orientation);

  py::class_<PyAnalysis>(m, "Analysis")
      .def("crops", &PyAnalysis::Crops, py::arg("aspects"))
      .def_property_readonly("width", [](const PyAnalysis& a) { return a.analysis().Width(); })
      .def_property_readonly("height", [](const PyAnalysis& a) { return a.analysis().Height(); })
      .def_property_readonly("step", [](const PyAnalysis& a) { return a.analysis().Geometry().step; })
      .def_property_readonly("orientation", &PyAnalysis::orientation)
      .def_property_readonly("region_count", [](const PyAnalysis& a) { return a.analysis().RegionCount(); })
      .def_property_readonly("model",
                             [](const PyAnalysis& a) { return findrect::AnalysisModelName(a.analysis().Model()); })
      .def_property_readonly("focus", [](const PyAnalysis& a) {
        const findrect::FocusPoint f = a.analysis().Focus();
        return std::make_tuple(f.x, f.y);
      })
      .def_property_readonly("fused_map", &PyAnalysis::FusedMap)
      .def_property_readonly("planes", &PyAnalysis::Planes)
      .def_property_readonly("labels", &PyAnalysis::Labels)
      .def_property_readonly("ignored_boosts", &PyAnalysis::IgnoredBoosts);

  m.def("analyse", &Analyse, py::arg("picture"), py::arg("boosts"), py::arg("keep"), py::arg("model") = findrect::AnalysisModelName(findrect::DefaultModel));
  m.def("analyse_encoded", &AnalyseEncoded, py::arg("data"), py::arg("boosts"), py::arg("keep"),
        py::arg("model") = findrect::AnalysisModelName(findrect::DefaultModel));
  m.def("analyse_file", &AnalyseFile, py::arg("path"), py::arg("boosts"), py::arg("keep"),
        py::arg("model") = findrect::AnalysisModelName(findrect::DefaultModel));
  m.def("stored_rect", &StoredRect, py::arg("orientation"), py::arg("width"), py::arg("height"), py::arg("rect"));
  m.def("canonical_aspect", &CanonicalAspect, py::arg("aspect"));
  m.def("check_model", [](const std::string& model) { MakeOptions(model); }, py::arg("model"));
  m.def("draw", &Draw, py::arg("picture"), py::arg("rect"));
  m.def("encode_crop", &EncodeCrop, py::arg("picture"), py::arg("rect"), py::arg("width"), py::arg("height"),
        py::arg("name"), py::arg("quality"));
  m.def("keep_freed_memory", &KeepFreedMemory);
}
