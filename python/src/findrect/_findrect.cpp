// SPDX-License-Identifier: Apache-2.0
// The findrect extension: pictures in (numpy arrays, encoded files), the
// analysis with the GIL released, crops, maps and drawn borders out. Host
// type checks (dtype, shape) are made by the Python layer before any call
// here; every other refusal is the library's own, raised with its message.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "findrect/findrect.h"
#include "tools/image_decode.h"
#include "tools/image_encode.h"
#include "tools/pixel_vector.h"

namespace py = pybind11;

namespace {

// The tool's default limit, checked on the header before any pixel memory.
constexpr uint64_t kMaxPixels = 250000000;

// A file that could not be read or decoded: raised as findrect's DecodeError.
struct ReadFailed {
  std::string message;
};

// An upright picture as 0xFFRRGGBB pixels, immutable once made, so that
// several threads may analyse or draw it at once.
class Picture {
 public:
  Picture(int32_t width, int32_t height, findrect::PixelVector argb)
      : width_(width), height_(height), argb_(std::move(argb)) {}

  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  const findrect::PixelVector& argb() const { return argb_; }

 private:
  int32_t width_;
  int32_t height_;
  findrect::PixelVector argb_;
};

// From an H x W x 3 (RGB) or H x W x 4 (RGBA, alpha ignored) uint8 array of
// any strides; the Python layer has checked dtype and shape.
std::shared_ptr<Picture> PictureFromArray(const py::array& array) {
  const py::buffer_info info = array.request();
  if (info.ndim != 3 || info.itemsize != 1 || (info.shape[2] != 3 && info.shape[2] != 4)) {
    throw py::type_error("image: expected a uint8 array of shape (height, width, 3 or 4)");
  }
  if (info.shape[0] < 1 || info.shape[1] < 1) {
    throw py::value_error("image: the picture is empty (" + std::to_string(info.shape[1]) + "x" +
                          std::to_string(info.shape[0]) + ")");
  }
  if (info.shape[0] > INT32_MAX || info.shape[1] > INT32_MAX) {
    throw py::value_error("image: the picture is too large");
  }
  const auto height = static_cast<int32_t>(info.shape[0]);
  const auto width = static_cast<int32_t>(info.shape[1]);
  const auto* base = static_cast<const uint8_t*>(info.ptr);
  const py::ssize_t rowStride = info.strides[0], colStride = info.strides[1], chanStride = info.strides[2];
  findrect::PixelVector argb;
  {
    py::gil_scoped_release release;
    argb.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int32_t r = 0; r < height; ++r) {
      const uint8_t* row = base + r * rowStride;
      uint32_t* out = argb.data() + static_cast<size_t>(r) * static_cast<size_t>(width);
      for (int32_t c = 0; c < width; ++c) {
        const uint8_t* p = row + c * colStride;
        out[c] = 0xFF000000u | uint32_t{p[0]} << 16 | uint32_t{p[chanStride]} << 8 | p[2 * chanStride];
      }
    }
  }
  return std::make_shared<Picture>(width, height, std::move(argb));
}

// Decodes an encoded JPEG or PNG (any object with the buffer protocol),
// turned upright by its EXIF orientation, as the findrect tool decodes it.
std::shared_ptr<Picture> DecodePicture(const py::buffer& data) {
  const py::buffer_info info = data.request();
  const size_t size = static_cast<size_t>(info.size) * static_cast<size_t>(info.itemsize);
  findrect::DecodedImage image;
  std::string error;
  bool ok;
  {
    py::gil_scoped_release release;
    ok = findrect::DecodeImage(static_cast<const uint8_t*>(info.ptr), size, kMaxPixels, &image, &error);
  }
  if (!ok) throw ReadFailed{error};
  return std::make_shared<Picture>(image.width, image.height, std::move(image.argb));
}

py::array_t<uint8_t> RgbArray(const findrect::PixelVector& argb, int32_t width, int32_t height) {
  py::array_t<uint8_t> out({static_cast<py::ssize_t>(height), static_cast<py::ssize_t>(width), py::ssize_t{3}});
  uint8_t* rgb = out.mutable_data();
  py::gil_scoped_release release;
  for (size_t i = 0; i < argb.size(); ++i) {
    rgb[3 * i] = static_cast<uint8_t>(argb[i] >> 16);
    rgb[3 * i + 1] = static_cast<uint8_t>(argb[i] >> 8);
    rgb[3 * i + 2] = static_cast<uint8_t>(argb[i]);
  }
  return out;
}

using RectTuple = std::tuple<int32_t, int32_t, int32_t, int32_t>;
using BoostTuple = std::tuple<int32_t, int32_t, int32_t, int32_t, double>;

// What one run of the analysis found; the maps are at the working size.
class PyAnalysis {
 public:
  explicit PyAnalysis(findrect::CropAnalysis analysis, int32_t width, int32_t height)
      : a_(std::move(analysis)), width_(width), height_(height) {}

  // (aspect, x, y, width, height) for each ratio asked for.
  std::vector<std::tuple<std::string, int32_t, int32_t, int32_t, int32_t>> Crops(
      const std::vector<std::string>& aspects) const {
    std::vector<std::tuple<std::string, int32_t, int32_t, int32_t, int32_t>> out;
    for (const std::string& aspect : aspects) {
      if (aspect != "1:1") throw py::value_error("aspect \"" + aspect + "\": only 1:1 is answered yet");
      out.emplace_back(aspect, a_.crop.x, a_.crop.y, a_.crop.width, a_.crop.height);
    }
    return out;
  }
  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  int32_t shift() const { return a_.shift; }
  int32_t region_count() const { return a_.regionCount; }
  py::array_t<uint8_t> FusedMap() const { return Map(a_.fusedMap, 1); }
  py::array_t<uint8_t> Planes() const { return Map(a_.planes, 3); }
  py::array_t<int32_t> Labels() const { return Map(a_.segmentLabels, 1); }

 private:
  template <typename T>
  py::array_t<T> Map(const std::vector<T>& values, py::ssize_t planes) const {
    std::vector<py::ssize_t> shape{a_.workingHeight, a_.workingWidth};
    if (planes > 1) shape.insert(shape.begin(), planes);
    py::array_t<T> out(shape);
    if (values.size() != static_cast<size_t>(out.size())) {
      throw std::runtime_error("the analysis kept no map of the expected size");
    }
    std::memcpy(out.mutable_data(), values.data(), values.size() * sizeof(T));
    return out;
  }

  findrect::CropAnalysis a_;
  int32_t width_;
  int32_t height_;
};

std::unique_ptr<PyAnalysis> Analyse(const Picture& picture, const std::vector<BoostTuple>& boosts) {
  std::vector<findrect::CropRect> rects;
  for (const BoostTuple& b : boosts) {
    rects.push_back({std::get<0>(b), std::get<1>(b), std::get<2>(b), std::get<3>(b)});
  }
  findrect::CropAnalysis analysis;
  bool ok;
  {
    py::gil_scoped_release release;
    ok = findrect::AnalyseSquareCrop(picture.argb().data(), picture.width(), picture.height(), rects, &analysis);
  }
  if (!ok) {
    throw py::value_error("boosts: each must lie inside the " + std::to_string(picture.width()) + "x" +
                          std::to_string(picture.height()) + " picture with both sides at least 1");
  }
  return std::make_unique<PyAnalysis>(std::move(analysis), picture.width(), picture.height());
}

py::array_t<uint8_t> Draw(const Picture& picture, const RectTuple& rect) {
  findrect::PixelVector argb;
  {
    py::gil_scoped_release release;
    argb = picture.argb();
    findrect::DrawSalientRect(argb.data(), picture.width(), picture.height(), std::get<0>(rect),
                              std::get<1>(rect), std::get<2>(rect), std::get<3>(rect));
  }
  return RgbArray(argb, picture.width(), picture.height());
}

// Encodes an H x W x 3 uint8 C-contiguous array in the format the name's
// extension asks for (.png, .jpg, .jpeg), with the tool's encoders.
py::bytes Encode(const py::array_t<uint8_t, py::array::c_style>& rgb, const std::string& name) {
  if (rgb.ndim() != 3 || rgb.shape(2) != 3) throw py::type_error("image: expected shape (height, width, 3)");
  findrect::ImageFormat format;
  if (!findrect::FormatFromFileName(name, &format)) {
    throw py::value_error(name + ": use a .png, .jpg or .jpeg name");
  }
  const findrect::RasterView view{static_cast<int32_t>(rgb.shape(1)), static_cast<int32_t>(rgb.shape(0)), 3,
                                  rgb.data()};
  std::vector<uint8_t> bytes;
  std::string error;
  bool ok;
  {
    py::gil_scoped_release release;
    ok = findrect::EncodeImage(view, format, &bytes, &error);
  }
  if (!ok) throw py::value_error(name + ": " + error);
  return py::bytes(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

}  // namespace

PYBIND11_MODULE(_findrect, m) {
  m.doc() = "The findrect extension; use the findrect package, which checks arguments first.";
  m.attr("__version__") = FINDRECT_PY_VERSION;

  static py::exception<ReadFailed> readFailed(m, "ReadFailed", PyExc_OSError);
  py::register_exception_translator([](std::exception_ptr p) {
    try {
      if (p) std::rethrow_exception(p);
    } catch (const ReadFailed& e) {
      readFailed(e.message.c_str());
    }
  });

  py::class_<Picture, std::shared_ptr<Picture>>(m, "Picture")
      .def_static("from_array", &PictureFromArray, py::arg("array"))
      .def_static("decode", &DecodePicture, py::arg("data"))
      .def_property_readonly("width", &Picture::width)
      .def_property_readonly("height", &Picture::height)
      .def("rgb", [](const Picture& p) { return RgbArray(p.argb(), p.width(), p.height()); });

  py::class_<PyAnalysis>(m, "Analysis")
      .def("crops", &PyAnalysis::Crops, py::arg("aspects"))
      .def_property_readonly("width", &PyAnalysis::width)
      .def_property_readonly("height", &PyAnalysis::height)
      .def_property_readonly("shift", &PyAnalysis::shift)
      .def_property_readonly("region_count", &PyAnalysis::region_count)
      .def_property_readonly("fused_map", &PyAnalysis::FusedMap)
      .def_property_readonly("planes", &PyAnalysis::Planes)
      .def_property_readonly("labels", &PyAnalysis::Labels);

  m.def("analyse", &Analyse, py::arg("picture"), py::arg("boosts"));
  m.def("draw", &Draw, py::arg("picture"), py::arg("rect"));
  m.def("encode", &Encode, py::arg("rgb"), py::arg("name"));
}
