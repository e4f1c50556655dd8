#pragma once

#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace tarnwell {

// An image as the handler keeps it: top-down rows of 0x00RRGGBB pixels.
struct ScreenImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;

  bool Empty() const noexcept { return width <= 0 || height <= 0; }
};

// What the screen shows where the visible windows of process pid lie, each at
// its place, on white, cut to the smallest rectangle around them. Taken from
// the screen rather than from the windows, because a window's thread must
// answer to be drawn, and the failing program's threads are stopped. Empty
// when the process shows no window. Call it as soon as the failure is known.
ScreenImage CaptureProcessWindows(DWORD pid);

// What the screen shows where window lies.
ScreenImage CaptureWindow(HWND window);

// The image as PNG with 8 bits per pixel (a palette of at most 256 colours
// made for it), encoded by the Windows Imaging Component, which must be
// usable on this thread (COM initialised). Empty when it cannot be encoded.
std::vector<unsigned char> EightBitPng(const ScreenImage& image);

// An image file read back (an edited screenshot), or nullopt when it is no
// image (yet) or one too large to keep.
std::optional<ScreenImage> ReadImageFile(const std::filesystem::path& file);

// How GDI reads the pixels of an image of that size: 32 bits, top-down.
BITMAPINFO TopDownInfo(int width, int height);

}  // namespace tarnwell
