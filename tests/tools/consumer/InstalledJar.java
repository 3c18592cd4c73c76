// SPDX-License-Identifier: Apache-2.0
// The installed jar with its installed JNI library, as a Java user runs them
// (java -cp PREFIX/share/java/findrect.jar -Djava.library.path=PREFIX/lib):
// the same made-up picture as main.cpp, printing "x y side" of the square
// from both classes.
import com.qorvi.pictra.imgdeform.CropFinder;
import com.qorvi.pictra.imgdeform.FindRect;
import java.util.Arrays;
import java.util.Collections;

public final class InstalledJar {
    public static void main(String[] args) {
        int width = 800;
        int height = 300;
        int[] pixels = new int[width * height];
        Arrays.fill(pixels, 0xFF202020);
        for (int r = 100; r < 200; r++) {
            for (int c = 600; c < 700; c++) {
                pixels[r * width + c] = 0xFFF0E010;  // a bright patch
            }
        }
        int[] rect = new int[4];
        FindRect.GetLocationIC(pixels, width, height, rect);
        CropFinder.Rect square = CropFinder.find(pixels, width, height,
                Collections.singletonList(new CropFinder.AspectRatio(1, 1)), CropFinder.Model.SEED).crops.get(0).rect;
        if (square.x != rect[0] || square.y != rect[1] || square.width != rect[2]) {
            throw new AssertionError("CropFinder's square " + square + " differs from GetLocationIC's");
        }
        System.out.println(rect[0] + " " + rect[1] + " " + rect[2]);
    }
}
