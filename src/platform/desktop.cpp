// The desktop captured once at start-up, read back pixel by pixel like a GDI device context.

#include "platform/desktop.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <bit>
#include <cstddef>

namespace platform {

namespace {

// Failures during the capture (a root window that cannot be read) leave the capture empty rather than
// ending the program, as Xlib's default handler would.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

// One colour channel of a pixel, scaled to 8 bits from whatever width its mask has.
std::uint32_t Channel(unsigned long pixel, unsigned long mask) {
    // A channel that the visual does not have reads as 0.
    if (mask == 0) {
        return 0;
    }
    // The mask's offset and width. For a 16-bit visual whose red mask is 0xF800, shift is 11, bits
    // is 5, and value runs 0..31.
    const int shift = std::countr_zero(mask);
    const int bits = std::popcount(mask);
    const unsigned long value = (pixel & mask) >> shift;
    // A channel of 8 bits or more keeps its top 8 bits. A 10-bit mask gives value >> 2.
    if (bits >= 8) {
        return static_cast<std::uint32_t>(value >> (bits - 8));
    }
    // A narrower channel is stretched to 0..255 with rounding. With 5 bits, value 31 gives
    // (31*255+15)/31 = 255, and value 16 gives (4080+15)/31 = 132.
    const unsigned long maximum = (1ul << bits) - 1;
    return static_cast<std::uint32_t>((value * 255 + maximum / 2) / maximum);
}

void ConvertImage(XImage* image, DesktopCapture* capture) {
    const int width = capture->width;
    const int height = capture->height;
    capture->pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    const int nativeOrder = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
    // The fast path applies only when each pixel is a 32-bit word in this machine's byte order,
    // already laid out as 0x00RRGGBB. Any other layout goes through XGetPixel and Channel for
    // every pixel.
    const bool plain32 = image->bits_per_pixel == 32 && image->byte_order == nativeOrder &&
                         image->red_mask == 0xFF0000 && image->green_mask == 0xFF00 &&
                         image->blue_mask == 0xFF;
    for (int y = 0; y < height; ++y) {
        std::uint32_t* row = capture->pixels.data() + static_cast<std::size_t>(y) * width;
        if (plain32) {
            // Rows are bytes_per_line apart, which may be more than width * 4.
            const char* line = image->data + static_cast<std::ptrdiff_t>(y) * image->bytes_per_line;
            const auto* source = reinterpret_cast<const std::uint32_t*>(line);
            for (int x = 0; x < width; ++x) {
                // The top byte is padding or alpha in this layout and is dropped.
                row[x] = source[x] & 0xFFFFFFu;
            }
            continue;
        }
        for (int x = 0; x < width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            row[x] = Channel(pixel, image->red_mask) << 16 | Channel(pixel, image->green_mask) << 8 |
                     Channel(pixel, image->blue_mask);
        }
    }
}

}  // namespace

std::uint32_t DesktopCapture::Pixel(int x, int y) const {
    // An empty capture has width and height 0, so every coordinate lands here.
    if (x < 0 || y < 0 || x >= width || y >= height) {
        return 0xFFFFFFFFu;
    }
    const std::uint32_t rgb = pixels[static_cast<std::size_t>(y) * width + x];
    // Red and blue trade places. 0x00112233 (RGB) is returned as 0x00332211 (BGR).
    return (rgb & 0xFF) << 16 | (rgb & 0xFF00) | (rgb >> 16 & 0xFF);
}

DesktopCapture CaptureDesktop() {
    DesktopCapture capture;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return capture;
    }
    // The handler is swapped in only for this capture. It is put back after XSync, so that errors
    // from requests still in flight are reported to IgnoreXError and not to the previous handler.
    auto* previousHandler = XSetErrorHandler(IgnoreXError);
    const ::Window root = DefaultRootWindow(display);
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, root, &attributes) != 0 && attributes.width > 0 &&
        attributes.height > 0) {
        XImage* image = XGetImage(display, root, 0, 0, static_cast<unsigned>(attributes.width),
                                  static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
        if (image != nullptr) {
            // The size is set only once an image exists, so a failed read leaves a 0x0 capture
            // with no pixels.
            capture.width = attributes.width;
            capture.height = attributes.height;
            ConvertImage(image, &capture);
            XDestroyImage(image);
        }
    }
    XSync(display, False);
    XSetErrorHandler(previousHandler);
    XCloseDisplay(display);
    return capture;
}

}  // namespace platform
