// SPDX-License-Identifier: Apache-2.0
// The exit paths of the JNI boundary that a real VM does not let a test
// reach (a failed pin, an exhausted heap) and what it reads of the pixels. A
// small stand-in JNIEnv hands out copies, as HotSpot does, and records every
// release and every region read.
#include <gtest/gtest.h>
#include <jni.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <new>
#include <string>
#include <vector>

#include "findrect/findrect.h"

extern "C" {
// With C linkage the linker does not compare parameter types, so this hand-written declaration
// must match the definition exactly; a changed parameter list would still link and then pass the
// wrong arguments.
JNIEXPORT void JNICALL Java_com_qorvi_pictra_imgdeform_FindRect_GetLocationIC(JNIEnv*, jobject, jintArray,
                                                                              jint, jint, jintArray);
JNIEXPORT void JNICALL Java_com_qorvi_pictra_imgdeform_FindRect_DrawSalRectIC(JNIEnv*, jobject, jintArray,
                                                                              jint, jint, jintArray);
}

namespace {

// The next operator new in this process throws std::bad_alloc (once).
bool failNextAllocation = false;

}  // namespace

// Out of line, so that the compiler never pairs a malloc it sees with a
// delete it inlines.
[[gnu::noinline]] void* operator new(std::size_t size) {
  // The flag is cleared before the throw, so the handler and the assertions after it can allocate
  // again.
  if (failNextAllocation) {
    failNextAllocation = false;
    throw std::bad_alloc();
  }
  // operator new must not return null, while malloc(0) may, so a request for 0 bytes asks for 1.
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
// Both forms of delete must call free because the replaced operator new takes its memory from
// malloc; leaving the sized form to the library would rely on how it forwards.
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

// The object whose address the tests pass as a jintArray. The table functions cast that address
// back, so a FakeArray must stay alive and in place for the whole call.
struct FakeArray {
  std::vector<jint> data;
};

// One ReleaseIntArrayElements call. The array is kept as an address, so tests can check which
// array was released as well as how.
struct Release {
  FakeArray* array;
  jint mode;
};

// The range of one region call, counted in ints and not in bytes.
struct Region {
  jsize start, length;
};

// Deriving from JNIEnv_ lets a test pass &env as a JNIEnv*, and lets the captureless lambdas cast
// that pointer back to reach the records. Entries of the table that the constructor does not fill
// stay null, so a boundary that starts using another JNI function crashes here until it is added.
struct FakeEnv : JNIEnv_ {
  JNINativeInterface_ table{};
  // The default of -1 never equals the counter, which starts at 0, so no pin fails unless a test
  // asks for it.
  int failPin = -1;  // index of the GetIntArrayElements call that fails
  // When false, a failed pin returns null with no exception pending, which leaves the boundary to
  // raise one itself.
  bool vmThrowsOnPinFailure = true;
  int pins = 0;
  std::vector<Release> releases;
  std::vector<Region> regions;
  std::vector<Region> written;
  // The address of a name serves as its jclass. A deque keeps references to its elements valid
  // when emplace_back adds more, which a vector would not.
  std::deque<std::string> classes;
  // Empty means that no exception is pending; ExceptionCheck relies on this.
  std::string pendingClass;
  std::string pendingMessage;

  FakeEnv() {
    // This points into the object itself, so a copied FakeEnv would go on using the table of the
    // one it was copied from.
    functions = &table;
    table.GetArrayLength = [](JNIEnv*, jarray a) -> jsize {
      return static_cast<jsize>(reinterpret_cast<FakeArray*>(a)->data.size());
    };
    table.GetIntArrayElements = [](JNIEnv* env, jintArray a, jboolean* isCopy) -> jint* {
      FakeEnv* self = static_cast<FakeEnv*>(env);
      // The counter also advances on the failing call, so pins counts attempts: failPin = 0 fails
      // the first one and still leaves pins at 1.
      if (self->pins++ == self->failPin) {
        if (self->vmThrowsOnPinFailure) self->pendingClass = "java/lang/OutOfMemoryError";
        return nullptr;
      }
      if (isCopy != nullptr) *isCopy = JNI_TRUE;
      const std::vector<jint>& data = reinterpret_cast<FakeArray*>(a)->data;
      // The extra byte keeps the request above zero, so that an empty array is not mistaken for a
      // failed pin when malloc(0) returns null.
      jint* copy = static_cast<jint*>(std::malloc(data.size() * sizeof(jint) + 1));
      std::memcpy(copy, data.data(), data.size() * sizeof(jint));
      return copy;
    };
    table.ReleaseIntArrayElements = [](JNIEnv* env, jintArray a, jint* elements, jint mode) {
      FakeArray* array = reinterpret_cast<FakeArray*>(a);
      // Modes 0 and JNI_COMMIT write the copy back, JNI_ABORT drops it. Working on a copy makes a
      // wrong mode visible: after an abort, changes to the elements never reach the array.
      if (mode != JNI_ABORT) std::memcpy(array->data.data(), elements, array->data.size() * sizeof(jint));
      // JNI_COMMIT leaves the buffer with the caller, who must release it once more; the other
      // modes end its life here.
      if (mode != JNI_COMMIT) std::free(elements);
      static_cast<FakeEnv*>(env)->releases.push_back(Release{array, mode});
    };
    table.GetIntArrayRegion = [](JNIEnv* env, jintArray a, jsize start, jsize length, jint* out) {
      FakeEnv* self = static_cast<FakeEnv*>(env);
      const std::vector<jint>& data = reinterpret_cast<FakeArray*>(a)->data;
      // Recorded before the range check, so a refused read shows up in the list too.
      self->regions.push_back(Region{start, length});
      // The sum is formed in size_t after the signs are checked, because start + length could
      // overflow a jsize.
      if (start < 0 || length < 0 || static_cast<size_t>(start) + static_cast<size_t>(length) > data.size()) {
        self->pendingClass = "java/lang/ArrayIndexOutOfBoundsException";
        return;
      }
      std::memcpy(out, data.data() + start, static_cast<size_t>(length) * sizeof(jint));
    };
    table.SetIntArrayRegion = [](JNIEnv* env, jintArray a, jsize start, jsize length, const jint* in) {
      FakeEnv* self = static_cast<FakeEnv*>(env);
      std::vector<jint>& data = reinterpret_cast<FakeArray*>(a)->data;
      self->written.push_back(Region{start, length});
      if (start < 0 || length < 0 || static_cast<size_t>(start) + static_cast<size_t>(length) > data.size()) {
        self->pendingClass = "java/lang/ArrayIndexOutOfBoundsException";
        return;
      }
      std::memcpy(data.data() + start, in, static_cast<size_t>(length) * sizeof(jint));
    };
    table.ExceptionCheck = [](JNIEnv* env) -> jboolean {
      return static_cast<FakeEnv*>(env)->pendingClass.empty() ? JNI_FALSE : JNI_TRUE;
    };
    table.FindClass = [](JNIEnv* env, const char* name) -> jclass {
      FakeEnv* self = static_cast<FakeEnv*>(env);
      self->classes.emplace_back(name);
      // ThrowNew turns this pointer back into the string, which is how a raised exception ends up
      // as a class name in pendingClass.
      return reinterpret_cast<jclass>(&self->classes.back());
    };
    table.ThrowNew = [](JNIEnv* env, jclass type, const char* message) -> jint {
      FakeEnv* self = static_cast<FakeEnv*>(env);
      self->pendingClass = *reinterpret_cast<std::string*>(type);
      self->pendingMessage = message;
      return 0;
    };
    // Nothing to free: the names belong to the deque and last as long as the environment.
    table.DeleteLocalRef = [](JNIEnv*, jobject) {};
  }
};

jintArray Ref(FakeArray& a) { return reinterpret_cast<jintArray>(&a); }

// Fills the picture with varied opaque pixels, so that a shifted or misplaced copy shows. Index 0
// gives 0xFF000000 and index 1 gives 0xFF9E3779, since 2654435761 is 0x9E3779B1 and the shift
// drops its last byte.
FakeArray Picture(int width, int height) {
  FakeArray a;
  a.data.resize(static_cast<size_t>(width) * height);
  for (size_t i = 0; i < a.data.size(); ++i)
    a.data[i] = static_cast<jint>(0xFF000000u | (i * 2654435761u >> 8));
  return a;
}

TEST(JniBoundary, LocatePinsOnlyTheRectangle) {
  FakeEnv env;
  FakeArray pixels = Picture(30, 30);
  // The fifth entry checks that only the first four are written: the 99 must survive the copy-back
  // of the whole array.
  FakeArray rect{{7, 7, 7, 7, 99}};
  Java_com_qorvi_pictra_imgdeform_FindRect_GetLocationIC(&env, nullptr, Ref(pixels), 30, 30, Ref(rect));
  EXPECT_TRUE(env.pendingClass.empty()) << env.pendingClass;
  EXPECT_EQ(rect.data, (std::vector<jint>{0, 0, 30, 30, 99}));
  EXPECT_TRUE(env.regions.empty()) << "a square picture reads no pixel";
  EXPECT_EQ(env.pins, 1);
  ASSERT_EQ(env.releases.size(), 1u);
  EXPECT_EQ(env.releases[0].array, &rect);
  EXPECT_EQ(env.releases[0].mode, 0);
}

// Only the sampled rows leave the VM, each up to its last sampled column, and
// the crop is the one the C++ API finds on the whole picture.
TEST(JniBoundary, LocateReadsOnlySampledRows) {
  struct Case {
    int width, height, step;
  };
  // The step is the smallest power of two that brings the longer side to 500 or less by integer
  // division: 2100 still gives 525 at step 4, so it needs step 8, while 1001 gives exactly 500 at
  // step 2.
  const Case cases[] = {{1001, 700, 2}, {640, 300, 2}, {300, 640, 2}, {450, 200, 1}, {2100, 600, 8}};
  for (const Case& c : cases) {
    FakeEnv env;
    FakeArray pixels = Picture(c.width, c.height);
    for (size_t i = 0; i < pixels.data.size(); ++i) {
      // Soft structure the segmenter can rate: a bright block right of centre.
      const int col = static_cast<int>(i % c.width), row = static_cast<int>(i / c.width);
      const bool block =
          col > c.width * 3 / 5 && col < c.width * 4 / 5 && row > c.height / 3 && row < c.height / 2;
      pixels.data[i] =
          static_cast<jint>(block ? 0xFFE02020u : 0xFF406080u + static_cast<uint32_t>(col * 64 / c.width));
    }
    // Taken after the block is painted: it feeds the C++ API the same picture and later proves
    // that the call changed no pixel.
    const FakeArray before = pixels;
    FakeArray rect{{-1, -1, -1, -1}};
    Java_com_qorvi_pictra_imgdeform_FindRect_GetLocationIC(&env, nullptr, Ref(pixels), c.width, c.height,
                                                           Ref(rect));
    EXPECT_TRUE(env.pendingClass.empty()) << env.pendingClass;
    const int reducedWidth = c.width / c.step, reducedHeight = c.height / c.step;
    ASSERT_EQ(env.regions.size(), static_cast<size_t>(reducedHeight)) << c.width << "x" << c.height;
    // For 1001 x 700 there are 350 reads. Row r starts at r x 2 x 1001 and takes 499 x 2 + 1 = 999
    // pixels, so columns 999 and 1000 stay in the VM. The reads must come in row order.
    for (int r = 0; r < reducedHeight; ++r) {
      EXPECT_EQ(env.regions[r].start, r * c.step * c.width);
      EXPECT_EQ(env.regions[r].length, (reducedWidth - 1) * c.step + 1);
    }
    int32_t x = 0, y = 0, w = 0, h = 0;
    findrect::LocateSquareCrop(reinterpret_cast<const uint32_t*>(before.data.data()), c.width, c.height, &x,
                               &y, &w, &h);
    EXPECT_EQ(rect.data, (std::vector<jint>{x, y, w, h})) << c.width << "x" << c.height;
    EXPECT_EQ(pixels.data, before.data);
    EXPECT_EQ(env.pins, 1);
    ASSERT_EQ(env.releases.size(), 1u);
    EXPECT_EQ(env.releases[0].array, &rect);
    EXPECT_EQ(env.releases[0].mode, 0);
  }
}

// Drawing never pins the pixels: it writes the pixels under the border
// alone, exactly as DrawSalientRect draws them in place.
TEST(JniBoundary, DrawCopiesOnlyTheBorder) {
  FakeEnv env;
  FakeArray pixels = Picture(8, 8);
  FakeArray expected = pixels;
  findrect::DrawSalientRect(reinterpret_cast<uint32_t*>(expected.data.data()), 8, 8, 1, 1, 6, 6);
  FakeArray rect{{1, 1, 6, 6}};
  Java_com_qorvi_pictra_imgdeform_FindRect_DrawSalRectIC(&env, nullptr, Ref(pixels), 8, 8, Ref(rect));
  EXPECT_TRUE(env.pendingClass.empty());
  EXPECT_EQ(pixels.data, expected.data);
  EXPECT_EQ(rect.data, (std::vector<jint>{1, 1, 6, 6}));
  ASSERT_EQ(env.releases.size(), 1u);
  EXPECT_EQ(env.releases[0].array, &rect);
  EXPECT_EQ(env.releases[0].mode, 0);
  // Summing the lengths also catches overlaps: a corner written by two runs would push the total
  // above 32.
  jsize copied = 0;
  for (const Region& r : env.written) copied += r.length;
  EXPECT_EQ(copied, 6 * 6 - 2 * 2) << "only the border's 32 pixels go back";
}

TEST(JniBoundary, ExhaustedHeapBecomesOutOfMemoryErrorAndReleasesWithoutCopyBack) {
  for (bool draw : {false, true}) {
    FakeEnv env;
    FakeArray pixels = Picture(40, 30);
    const FakeArray before = pixels;
    FakeArray rect{{7, 7, 7, 7}};
    // Armed after the setup has allocated, so the first operator new inside the call fails. The
    // pinned copy comes from malloc and is not affected.
    failNextAllocation = true;
    if (draw) {
      Java_com_qorvi_pictra_imgdeform_FindRect_DrawSalRectIC(&env, nullptr, Ref(pixels), 40, 30, Ref(rect));
    } else {
      Java_com_qorvi_pictra_imgdeform_FindRect_GetLocationIC(&env, nullptr, Ref(pixels), 40, 30, Ref(rect));
    }
    // Disarmed in case the call allocated nothing; otherwise the failure would strike the
    // assertions below.
    failNextAllocation = false;
    EXPECT_EQ(env.pendingClass, "java/lang/OutOfMemoryError") << draw;
    EXPECT_EQ(rect.data, (std::vector<jint>{7, 7, 7, 7})) << draw;
    EXPECT_EQ(pixels.data, before.data) << draw;  // drawing takes its buffer before it writes
    ASSERT_EQ(env.releases.size(), 1u) << draw;
    EXPECT_EQ(env.releases[0].array, &rect) << draw;
    EXPECT_EQ(env.releases[0].mode, JNI_ABORT) << draw;
  }
}

TEST(JniBoundary, FailedPinReleasesWhatWasPinnedAndLeavesAnException) {
  struct Case {
    bool draw;
    int failPin;  // both pin only the rectangle
    bool vmThrows;
    size_t releases;
  };
  // Both entry points must end with the same exception whether the VM raised it or only returned
  // null. Nothing was pinned before the failure, so nothing is to be released.
  const Case cases[] = {
      {true, 0, true, 0}, {true, 0, false, 0}, {false, 0, true, 0}, {false, 0, false, 0},
  };
  for (const Case& c : cases) {
    FakeEnv env;
    env.failPin = c.failPin;
    env.vmThrowsOnPinFailure = c.vmThrows;
    FakeArray pixels = Picture(40, 30);
    const FakeArray before = pixels;
    FakeArray rect{{1, 1, 10, 10}};
    if (c.draw) {
      Java_com_qorvi_pictra_imgdeform_FindRect_DrawSalRectIC(&env, nullptr, Ref(pixels), 40, 30, Ref(rect));
    } else {
      Java_com_qorvi_pictra_imgdeform_FindRect_GetLocationIC(&env, nullptr, Ref(pixels), 40, 30, Ref(rect));
    }
    const std::string what = std::string(c.draw ? "draw" : "locate") + ", pin " + std::to_string(c.failPin);
    EXPECT_EQ(env.pendingClass, "java/lang/OutOfMemoryError") << what;
    ASSERT_EQ(env.releases.size(), c.releases) << what;
    if (c.releases == 1) {
      EXPECT_EQ(env.releases[0].array, &pixels) << what;
      EXPECT_EQ(env.releases[0].mode, JNI_ABORT) << what;
    }
    // The pin comes before pixel access, so a failure must leave both region lists empty.
    EXPECT_TRUE(env.regions.empty()) << what;
    EXPECT_TRUE(env.written.empty()) << what;
    EXPECT_EQ(pixels.data, before.data) << what;
    EXPECT_EQ(rect.data, (std::vector<jint>{1, 1, 10, 10})) << what;
  }
}

TEST(JniBoundary, RefusedArgumentsPinNothing) {
  struct Case {
    bool nullPixels, nullRect;
    jint width, height;
    size_t pixelCount, rectCount;
    const char* exception;
  };
  // The 65536 x 65536 case needs a wide product: in 32 bits it wraps to 0, which 16 pixels would
  // seem to satisfy. The 5 x 4 case needs 20 pixels and has 16.
  const Case cases[] = {
      {true, false, 4, 4, 16, 4, "java/lang/NullPointerException"},
      {false, true, 4, 4, 16, 4, "java/lang/NullPointerException"},
      {false, false, 0, 4, 16, 4, "java/lang/IllegalArgumentException"},
      {false, false, 4, -4, 16, 4, "java/lang/IllegalArgumentException"},
      {false, false, 5, 4, 16, 4, "java/lang/IllegalArgumentException"},
      {false, false, 8, 8, 63, 4, "java/lang/IllegalArgumentException"},  // one pixel short
      {false, false, 65536, 65536, 16, 4, "java/lang/IllegalArgumentException"},
      {false, false, 4, 4, 16, 3, "java/lang/IllegalArgumentException"},
  };
  for (const Case& c : cases) {
    FakeEnv env;
    FakeArray pixels{std::vector<jint>(c.pixelCount, 5)};
    FakeArray rect{std::vector<jint>(c.rectCount, 0)};
    Java_com_qorvi_pictra_imgdeform_FindRect_GetLocationIC(&env, nullptr,
                                                           c.nullPixels ? nullptr : Ref(pixels), c.width,
                                                           c.height, c.nullRect ? nullptr : Ref(rect));
    EXPECT_EQ(env.pendingClass, c.exception) << c.width << "x" << c.height;
    EXPECT_FALSE(env.pendingMessage.empty());
    if (c.width < 1 || c.height < 1) {  // the library's rule, in its words
      EXPECT_EQ(env.pendingMessage, "width and height must be at least 1, got " + std::to_string(c.width) + "x" +
                                        std::to_string(c.height));
    }
    // Since failed attempts count as well, 0 means that the arguments were refused before a pin
    // was even tried.
    EXPECT_EQ(env.pins, 0);
    EXPECT_TRUE(env.releases.empty());
  }
}

}  // namespace
