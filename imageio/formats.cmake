# SPDX-License-Identifier: Apache-2.0
# Picture formats beyond JPEG and PNG: WebP (libwebp), HEIF/HEIC/AVIF
# (libheif) and TIFF (libtiff), each found through pkg-config.
# Cross builds leave them out by default: their sysroots carry only the
# JPEG/PNG stack the core's tests need, and the extra codecs add no arithmetic
# of the library's own to check on another processor. Code that uses them
# checks FINDRECT_HAVE_EXTRA_FORMATS.
if(CMAKE_CROSSCOMPILING)
  set(_extra_formats_default OFF)
else()
  set(_extra_formats_default ON)
endif()
option(FINDRECT_EXTRA_FORMATS "Read WebP, HEIF/AVIF and TIFF (libwebp, libheif, libtiff)"
       ${_extra_formats_default})
if(NOT FINDRECT_EXTRA_FORMATS)
  message(STATUS "WebP, HEIF/AVIF and TIFF support left out (FINDRECT_EXTRA_FORMATS=OFF)")
  return()
endif()
find_package(PkgConfig REQUIRED)
pkg_check_modules(WEBP REQUIRED IMPORTED_TARGET libwebp libwebpdemux libwebpmux)
pkg_check_modules(HEIF REQUIRED IMPORTED_TARGET libheif)
pkg_check_modules(TIFF REQUIRED IMPORTED_TARGET libtiff-4>=4.5)

# Each codec is a module of its own (codec_module.h), opened only when a
# picture of its format turns up, so that a JPEG-only run maps none of these
# libraries nor what they pull in. imageio's own definitions of the codec
# functions (codec_calls.cpp) open the module and call into it; a module
# holds the codec, its copy of the parts it uses and one entry point.
target_sources(findrect_imageio PRIVATE codec_calls.cpp)
target_compile_definitions(findrect_imageio_parts PUBLIC FINDRECT_HAVE_EXTRA_FORMATS=1)
add_library(findrect_codec_modules INTERFACE)
function(findrect_codec_module name package)
  set(_target findrect_codec_${name})
  add_library(${_target} MODULE ${name}_module.cpp ${ARGN})
  set_target_properties(${_target} PROPERTIES
    PREFIX ""
    OUTPUT_NAME findrect-imageio-${name}
    SUFFIX .so
    LIBRARY_OUTPUT_DIRECTORY ${FINDRECT_CODEC_BUILD_DIR}
    FINDRECT_STRICT_WARNINGS ON
    LINK_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/codec_module.map)
  target_link_libraries(${_target} PRIVATE findrect_imageio_parts findrect PkgConfig::${package})
  target_link_options(${_target} PRIVATE "LINKER:--version-script=${CMAKE_CURRENT_SOURCE_DIR}/codec_module.map")
  # Sanitizer runtimes linked statically into the programs leave their
  # symbols to be found there.
  if(NOT FINDRECT_SANITIZE AND NOT FINDRECT_TSAN AND NOT FINDRECT_FUZZ)
    target_link_options(${_target} PRIVATE "LINKER:--no-undefined")
  endif()
  add_dependencies(findrect_codec_modules ${_target})
  set_property(GLOBAL APPEND PROPERTY FINDRECT_CODEC_MODULE_TARGETS ${_target})
endfunction()
findrect_codec_module(heif HEIF heif_decode.cpp heif_coded_size.cpp)
findrect_codec_module(webp WEBP webp_decode.cpp webp_encode.cpp)
findrect_codec_module(tiff TIFF tiff_decode.cpp)
# Converting colours to sRGB (findrect --colour srgb) through lcms2, where it
# is installed, in a module too; without it the tool refuses that option in
# words.
pkg_check_modules(LCMS2 IMPORTED_TARGET lcms2)
if(LCMS2_FOUND)
  findrect_codec_module(colour LCMS2 colour_convert.cpp)
  target_compile_definitions(findrect_imageio_parts PUBLIC FINDRECT_HAVE_LCMS2=1)
else()
  message(STATUS "lcms2 not found: findrect --colour srgb left out")
endif()
# Whoever links imageio has the modules built too.
target_link_libraries(findrect_imageio INTERFACE findrect_codec_modules)

# For the tests that make pictures with the codecs themselves.
add_library(findrect_formats INTERFACE)
target_link_libraries(findrect_formats INTERFACE findrect_imageio PkgConfig::WEBP PkgConfig::HEIF PkgConfig::TIFF)
if(LCMS2_FOUND)
  target_link_libraries(findrect_formats INTERFACE PkgConfig::LCMS2)
endif()
