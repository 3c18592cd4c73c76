// SPDX-License-Identifier: Apache-2.0
import com.qorvi.pictra.imgdeform.FindRect;
import java.awt.image.BufferedImage;
import java.io.File;
import java.util.Arrays;
import javax.imageio.ImageIO;

/**
 * Times FindRect.GetLocationIC from the JVM on a photo resized (nearest
 * neighbour, as the C++ benchmarks resize) to the given size:
 *
 * <pre>java -Djava.library.path=DIR -cp ... FindRectBench PHOTO [WIDTH HEIGHT [WARMUP [RUNS]]]</pre>
 *
 * Prints the crop and the median and mean milliseconds per call after warm-up.
 */
public final class FindRectBench {
    private FindRectBench() {}

    public static void main(String[] args) throws Exception {
        if (args.length < 1) {
            System.err.println("usage: FindRectBench PHOTO [WIDTH HEIGHT [WARMUP [RUNS]]]");
            System.exit(2);
        }
        BufferedImage photo = ImageIO.read(new File(args[0]));
        if (photo == null) {
            System.err.println("cannot read " + args[0]);
            System.exit(1);
        }
        int width = args.length > 2 ? Integer.parseInt(args[1]) : 4032;
        int height = args.length > 2 ? Integer.parseInt(args[2]) : 3024;
        int warmup = args.length > 3 ? Integer.parseInt(args[3]) : 5;
        int runs = args.length > 4 ? Integer.parseInt(args[4]) : 15;

        int[] pixels = fit(photo, width, height);
        int[] rect = new int[4];
        for (int i = 0; i < warmup; i++) {
            FindRect.GetLocationIC(pixels, width, height, rect);
        }
        double[] ms = new double[runs];
        for (int i = 0; i < runs; i++) {
            long t0 = System.nanoTime();
            FindRect.GetLocationIC(pixels, width, height, rect);
            ms[i] = (System.nanoTime() - t0) / 1e6;
        }
        double[] sorted = ms.clone();
        Arrays.sort(sorted);
        double mean = 0;
        for (double v : ms) {
            mean += v;
        }
        mean /= runs;
        System.out.printf("GetLocationIC %dx%d crop %d,%d,%d,%d: median %.2f ms, mean %.2f ms over %d runs"
                + " after %d warm-up%n", width, height, rect[0], rect[1], rect[2], rect[3],
                sorted[runs / 2], mean, runs, warmup);
    }

    /** Same rule as the C++ FitPhoto: turn a landscape photo for a portrait size, then nearest resize. */
    private static int[] fit(BufferedImage photo, int width, int height) {
        int sw = photo.getWidth();
        int sh = photo.getHeight();
        int[] src = photo.getRGB(0, 0, sw, sh, null, 0, sw);
        if ((height > width) != (sh > sw) && sw != sh) {
            int[] turned = new int[sw * sh];
            for (int y = 0; y < sh; y++) {
                for (int x = 0; x < sw; x++) {
                    turned[x * sh + (sh - 1 - y)] = src[y * sw + x];
                }
            }
            src = turned;
            int t = sw;
            sw = sh;
            sh = t;
        }
        int[] out = new int[width * height];
        for (int y = 0; y < height; y++) {
            int sy = (int) ((long) y * sh / height);
            for (int x = 0; x < width; x++) {
                out[y * width + x] = 0xFF000000 | src[sy * sw + (int) ((long) x * sw / width)];
            }
        }
        return out;
    }
}
