/*
 * Copies parts of the screen with GDI, and turns images into PNG bytes and files back into images
 * with the Windows Imaging Component. Both capture functions reduce their windows to rectangles
 * and leave the copying to CaptureAreas. Encoding makes a palette for the image, converts the
 * pixels to indices into it and collects the PNG in a memory stream; reading goes from a decoder
 * through a converter to 32-bit pixels. Failures come back as an empty image, an empty vector or
 * nullopt, without a reason.
 */
#include "crashhandler/win32/ScreenImage.h"

#include <dwmapi.h>
#include <objidl.h>
#include <wincodec.h>

#include <algorithm>
#include <memory>

#include "platform/win32/Win32Handles.h"

namespace tarnwell {

namespace {

// Lets a unique_ptr own a COM reference, so that the many early returns below release what was
// created so far, the newest object first.
template <typename T>
struct ComRelease {
  void operator()(T* object) const noexcept {
    if (object != nullptr) object->Release();
  }
};
template <typename T>
using Com = std::unique_ptr<T, ComRelease<T>>;

// Anything larger is refused when read back: an edited screenshot is one
// screen or a few, and a hostile file must not take the handler's memory.
constexpr int kLargestSide = 16384;
// At four bytes a pixel this is 256 MB. An image of 16384 x 4096 is exactly at the limit and
// accepted; 16384 x 4097 is refused, though each side alone would pass.
constexpr long long kMostPixels = 64LL * 1024 * 1024;

// The window's place on screen without the invisible resize borders.
RECT PlaceOf(HWND window) {
  RECT place{};
  // Without usable bounds from the window manager the plain window rectangle serves, borders
  // included.
  if (FAILED(::DwmGetWindowAttribute(window, DWMWA_EXTENDED_FRAME_BOUNDS, &place, sizeof place)) ||
      place.right <= place.left) {
    ::GetWindowRect(window, &place);
  }
  return place;
}

// Works in screen coordinates and shifts by the corner of the surrounding rectangle. Areas
// (100,100)-(500,400) and (300,200)-(900,700) give an 800 x 600 image, with the second area copied
// to (200,100).
ScreenImage CaptureAreas(const std::vector<RECT>& areas) {
  // The virtual screen spans the monitors; its corner is negative when one stands left of or above
  // the primary one.
  RECT screen{::GetSystemMetrics(SM_XVIRTUALSCREEN), ::GetSystemMetrics(SM_YVIRTUALSCREEN), 0, 0};
  screen.right = screen.left + ::GetSystemMetrics(SM_CXVIRTUALSCREEN);
  screen.bottom = screen.top + ::GetSystemMetrics(SM_CYVIRTUALSCREEN);
  std::vector<RECT> visible;
  // UnionRect ignores an empty rectangle, so the first area replaces this one instead of being
  // stretched to the point (0,0).
  RECT around{};
  for (const RECT& area : areas) {
    RECT shown{};
    if (!::IntersectRect(&shown, &area, &screen)) continue;
    visible.push_back(shown);
    ::UnionRect(&around, &around, &shown);
  }
  ScreenImage image;
  if (visible.empty()) return image;
  image.width = around.right - around.left;
  image.height = around.bottom - around.top;

  const BITMAPINFO info = TopDownInfo(image.width, image.height);
  const HDC screenDc = ::GetDC(nullptr);
  // The image already has its size but no pixels, and Empty() looks at the size alone, so a fresh
  // one is returned.
  if (screenDc == nullptr) return {};
  const HDC memory = ::CreateCompatibleDC(screenDc);
  void* bits = nullptr;
  const HBITMAP bitmap = ::CreateDIBSection(screenDc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (memory != nullptr && bitmap != nullptr && bits != nullptr) {
    // Kept to be selected again afterwards: a bitmap must not be deleted while a device context
    // holds it.
    const HGDIOBJ previous = ::SelectObject(memory, bitmap);
    const RECT whole{0, 0, image.width, image.height};
    ::FillRect(memory, &whole, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
    // Where areas overlap, the same screen pixels are copied twice to the same place, so their
    // order does not matter. CAPTUREBLT brings in layered windows too.
    for (const RECT& area : visible) {
      ::BitBlt(memory, area.left - around.left, area.top - around.top, area.right - area.left,
               area.bottom - area.top, screenDc, area.left, area.top, SRCCOPY | CAPTUREBLT);
    }
    ::GdiFlush();
    // GDI may batch its drawing, so the bits are read only after the flush. Rows of 32-bit pixels
    // need no padding, which allows one copy of width times height values.
    const auto* pixels = static_cast<const std::uint32_t*>(bits);
    image.pixels.assign(pixels, pixels + static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height));
    // The top byte carries no colour; clearing it keeps to the 0x00RRGGBB form, so 0xFF204060
    // becomes 0x00204060.
    for (std::uint32_t& pixel : image.pixels) pixel &= 0x00FFFFFF;
    ::SelectObject(memory, previous);
  } else {
    image = {};
  }
  if (bitmap != nullptr) ::DeleteObject(bitmap);
  if (memory != nullptr) ::DeleteDC(memory);
  ::ReleaseDC(nullptr, screenDc);
  return image;
}

Com<IWICImagingFactory> Factory() {
  IWICImagingFactory* factory = nullptr;
  if (FAILED(::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&factory)))) {
    return nullptr;
  }
  return Com<IWICImagingFactory>(factory);
}

}  // namespace

ScreenImage CaptureProcessWindows(DWORD pid) {
  // EnumWindows returns only after its last callback, so this local can safely be passed by
  // address.
  struct Search {
    DWORD pid;
    std::vector<RECT> areas;
  } search{pid, {}};
  ::EnumWindows(
      [](HWND window, LPARAM arg) -> BOOL {
        auto& s = *reinterpret_cast<Search*>(arg);
        DWORD owner = 0;
        ::GetWindowThreadProcessId(window, &owner);
        if (owner == s.pid && ::IsWindowVisible(window) && !::IsIconic(window)) s.areas.push_back(PlaceOf(window));
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return CaptureAreas(search.areas);
}

ScreenImage CaptureWindow(HWND window) {
  if (window == nullptr || !::IsWindowVisible(window)) return {};
  return CaptureAreas({PlaceOf(window)});
}

std::vector<unsigned char> EightBitPng(const ScreenImage& image) {
  if (image.Empty()) return {};
  const Com<IWICImagingFactory> factory = Factory();
  if (!factory) return {};
  IWICBitmap* rawBitmap = nullptr;
  // Bytes in a row: 1920 pixels take 7680.
  const UINT stride = static_cast<UINT>(image.width) * 4;
  if (FAILED(factory->CreateBitmapFromMemory(static_cast<UINT>(image.width), static_cast<UINT>(image.height),
                                             GUID_WICPixelFormat32bppBGR, stride,
                                             stride * static_cast<UINT>(image.height),
                                             reinterpret_cast<BYTE*>(const_cast<std::uint32_t*>(image.pixels.data())),
                                             &rawBitmap))) {
    return {};
  }
  const Com<IWICBitmap> bitmap(rawBitmap);
  IWICPalette* rawPalette = nullptr;
  if (FAILED(factory->CreatePalette(&rawPalette))) return {};
  const Com<IWICPalette> palette(rawPalette);
  // Picks up to 256 colours from the image itself; FALSE adds no transparent entry.
  if (FAILED(palette->InitializeFromBitmap(bitmap.get(), 256, FALSE))) return {};
  IWICFormatConverter* rawConverter = nullptr;
  if (FAILED(factory->CreateFormatConverter(&rawConverter))) return {};
  const Com<IWICFormatConverter> converter(rawConverter);
  // Without dithering each pixel takes a near palette colour, so even areas stay even instead of
  // being speckled.
  if (FAILED(converter->Initialize(bitmap.get(), GUID_WICPixelFormat8bppIndexed, WICBitmapDitherTypeNone,
                                   palette.get(), 0.0, WICBitmapPaletteTypeCustom))) {
    return {};
  }

  IStream* rawStream = nullptr;
  // TRUE ties the memory block to the stream: it is freed with the last reference, so the bytes
  // have to be copied out before the function returns.
  if (FAILED(::CreateStreamOnHGlobal(nullptr, TRUE, &rawStream))) return {};
  const Com<IStream> stream(rawStream);
  IWICBitmapEncoder* rawEncoder = nullptr;
  if (FAILED(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, &rawEncoder))) return {};
  const Com<IWICBitmapEncoder> encoder(rawEncoder);
  if (FAILED(encoder->Initialize(stream.get(), WICBitmapEncoderNoCache))) return {};
  IWICBitmapFrameEncode* rawFrame = nullptr;
  IPropertyBag2* rawOptions = nullptr;
  if (FAILED(encoder->CreateNewFrame(&rawFrame, &rawOptions))) return {};
  const Com<IWICBitmapFrameEncode> frame(rawFrame);
  const Com<IPropertyBag2> options(rawOptions);
  WICPixelFormatGUID format = GUID_WICPixelFormat8bppIndexed;
  // The encoder may put another pixel format in place of the one asked for, hence the comparison;
  // the indices would not fit it. The frame must be committed before the encoder, which completes
  // the file.
  if (FAILED(frame->Initialize(options.get())) ||
      FAILED(frame->SetSize(static_cast<UINT>(image.width), static_cast<UINT>(image.height))) ||
      FAILED(frame->SetPixelFormat(&format)) || !IsEqualGUID(format, GUID_WICPixelFormat8bppIndexed) ||
      FAILED(frame->SetPalette(palette.get())) || FAILED(frame->WriteSource(converter.get(), nullptr)) ||
      FAILED(frame->Commit()) || FAILED(encoder->Commit())) {
    return {};
  }
  STATSTG stat{};
  // The memory block can be larger than what was written, so the length comes from the stream.
  if (FAILED(stream->Stat(&stat, STATFLAG_NONAME))) return {};
  HGLOBAL memory = nullptr;
  if (FAILED(::GetHGlobalFromStream(stream.get(), &memory))) return {};
  const auto* bytes = static_cast<const unsigned char*>(::GlobalLock(memory));
  if (bytes == nullptr) return {};
  std::vector<unsigned char> png(bytes, bytes + stat.cbSize.QuadPart);
  ::GlobalUnlock(memory);
  return png;
}

std::optional<ScreenImage> ReadImageFile(const std::filesystem::path& file) {
  const Com<IWICImagingFactory> factory = Factory();
  if (!factory) return std::nullopt;
  IWICBitmapDecoder* rawDecoder = nullptr;
  if (FAILED(factory->CreateDecoderFromFilename(file.c_str(), nullptr, GENERIC_READ, WICDecodeMetadataCacheOnDemand,
                                                &rawDecoder))) {
    return std::nullopt;
  }
  const Com<IWICBitmapDecoder> decoder(rawDecoder);
  IWICBitmapFrameDecode* rawFrame = nullptr;
  // Only the first frame counts, should the file hold several.
  if (FAILED(decoder->GetFrame(0, &rawFrame))) return std::nullopt;
  const Com<IWICBitmapFrameDecode> frame(rawFrame);
  UINT width = 0;
  UINT height = 0;
  // Checked before memory is set aside for the pixels, since the size comes from the file.
  if (FAILED(frame->GetSize(&width, &height)) || width == 0 || height == 0 || width > kLargestSide ||
      height > kLargestSide || static_cast<long long>(width) * height > kMostPixels) {
    return std::nullopt;
  }
  IWICFormatConverter* rawConverter = nullptr;
  if (FAILED(factory->CreateFormatConverter(&rawConverter))) return std::nullopt;
  const Com<IWICFormatConverter> converter(rawConverter);
  if (FAILED(converter->Initialize(frame.get(), GUID_WICPixelFormat32bppBGR, WICBitmapDitherTypeNone, nullptr, 0.0,
                                   WICBitmapPaletteTypeCustom))) {
    return std::nullopt;
  }
  ScreenImage image;
  image.width = static_cast<int>(width);
  image.height = static_cast<int>(height);
  image.pixels.resize(static_cast<std::size_t>(width) * height);
  // The limits above keep the byte count within a UINT: at most 67108864 pixels, or 268435456
  // bytes.
  if (FAILED(converter->CopyPixels(nullptr, width * 4, width * height * 4,
                                   reinterpret_cast<BYTE*>(image.pixels.data())))) {
    return std::nullopt;
  }
  for (std::uint32_t& pixel : image.pixels) pixel &= 0x00FFFFFF;
  return image;
}

BITMAPINFO TopDownInfo(int width, int height) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  // A negative height tells GDI that the first row is the top one; a positive one would turn the
  // picture upside down.
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  return info;
}

}  // namespace tarnwell
