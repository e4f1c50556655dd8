#include "WindowReading.h"

#include <oleacc.h>
#include <wrl/client.h>

#include <utility>
#include <vector>

#include "platform/win32/WideText.h"

namespace tarnwell::test {

namespace {

using Microsoft::WRL::ComPtr;

VARIANT Self() {
  VARIANT self{};
  self.vt = VT_I4;
  self.lVal = CHILDID_SELF;
  return self;
}

std::string Taken(HRESULT result, BSTR text) {
  std::string taken = result == S_OK && text != nullptr ? TextFromWide(text) : std::string();
  ::SysFreeString(text);
  return taken;
}

ComPtr<IAccessible> ObjectOf(HWND window) {
  ComPtr<IAccessible> object;
  ::AccessibleObjectFromWindow(window, static_cast<DWORD>(OBJID_CLIENT), __uuidof(IAccessible),
                               reinterpret_cast<void**>(object.GetAddressOf()));
  return object;
}

std::string Role(IAccessible& object) {
  VARIANT role{};
  if (FAILED(object.get_accRole(Self(), &role)) || role.vt != VT_I4) return "?";
  wchar_t text[64] = {};
  ::GetRoleTextW(static_cast<DWORD>(role.lVal), text, 64);
  return TextFromWide(text);
}

long State(IAccessible& object) {
  VARIANT state{};
  return SUCCEEDED(object.get_accState(Self(), &state)) && state.vt == VT_I4 ? state.lVal : 0;
}

std::string States(IAccessible& object) {
  const long state = State(object);
  std::string words;
  for (long bit = 1; bit != 0 && bit <= STATE_SYSTEM_VALID; bit <<= 1) {
    if ((state & bit) == 0 || bit == STATE_SYSTEM_FOCUSABLE) continue;
    wchar_t text[64] = {};
    ::GetStateTextW(static_cast<DWORD>(bit), text, 64);
    words += (words.empty() ? "" : " ") + TextFromWide(text);
  }
  return words;
}

std::string Line(HWND window) {
  const ComPtr<IAccessible> object = ObjectOf(window);
  if (!object) return "(no object)";
  BSTR name = nullptr;
  BSTR description = nullptr;
  BSTR value = nullptr;
  const HRESULT named = object->get_accName(Self(), &name);
  const HRESULT described = object->get_accDescription(Self(), &description);
  const HRESULT valued = object->get_accValue(Self(), &value);
  return Role(*object.Get()) + " | " + Taken(named, name) + " | " + Taken(described, description) + " | " +
         States(*object.Get()) + " | " + Taken(valued, value);
}

// The icon as drawn on any background: the pixels it covers fully, 0x00RRGGBB.
struct IconPixels {
  int size = 0;
  std::vector<std::pair<POINT, std::uint32_t>> opaque;
};

IconPixels PixelsOf(HICON icon, int size) {
  IconPixels pixels;
  ICONINFO info{};
  if (!::GetIconInfo(icon, &info)) return pixels;
  pixels.size = size;
  BITMAPINFO layout = TopDownInfo(size, size);
  std::vector<std::uint32_t> colour(static_cast<std::size_t>(size * size));
  std::vector<std::uint32_t> mask(colour.size());
  HDC dc = ::GetDC(nullptr);
  ::GetDIBits(dc, info.hbmColor, 0, static_cast<UINT>(size), colour.data(), &layout, DIB_RGB_COLORS);
  layout = TopDownInfo(size, size);
  ::GetDIBits(dc, info.hbmMask, 0, static_cast<UINT>(size), mask.data(), &layout, DIB_RGB_COLORS);
  ::ReleaseDC(nullptr, dc);
  ::DeleteObject(info.hbmColor);
  ::DeleteObject(info.hbmMask);
  bool hasAlpha = false;
  for (const std::uint32_t p : colour) hasAlpha |= (p >> 24) != 0;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const auto at = static_cast<std::size_t>(y * size + x);
      const bool covered = hasAlpha ? (colour[at] >> 24) == 0xFF : (mask[at] & 0xFFFFFF) == 0;
      if (covered) pixels.opaque.push_back({POINT{x, y}, colour[at] & 0xFFFFFF});
    }
  }
  return pixels;
}

int Occurrences(const ScreenImage& picture, const IconPixels& icon) {
  int found = 0;
  for (int top = 0; top + icon.size <= picture.height; ++top) {
    for (int left = 0; left + icon.size <= picture.width; ++left) {
      bool same = true;
      for (const auto& [point, colour] : icon.opaque) {
        const auto at = static_cast<std::size_t>((top + point.y) * picture.width + left + point.x);
        if ((picture.pixels[at] & 0xFFFFFF) != colour) {
          same = false;
          break;
        }
      }
      if (same) ++found;
    }
  }
  return found;
}

}  // namespace

std::string HeardOf(HWND window) {
  std::string heard = Line(window) + "\n";
  for (HWND control = ::GetWindow(window, GW_CHILD); control != nullptr; control = ::GetWindow(control, GW_HWNDNEXT)) {
    heard += Line(control) + "\n";
  }
  return heard;
}

std::string DefaultsOf(HWND window) {
  std::string defaults;
  for (HWND control = ::GetWindow(window, GW_CHILD); control != nullptr; control = ::GetWindow(control, GW_HWNDNEXT)) {
    const ComPtr<IAccessible> object = ObjectOf(control);
    if (!object || (State(*object.Get()) & STATE_SYSTEM_DEFAULT) == 0) continue;
    BSTR name = nullptr;
    const HRESULT named = object->get_accName(Self(), &name);
    defaults += (defaults.empty() ? "" : ", ") + Taken(named, name);
  }
  return defaults.empty() ? "none" : defaults;
}

std::string FocusedName(HWND window) {
  const HWND focus = ::GetFocus();
  if (focus == nullptr || !::IsChild(window, focus)) return "none";
  const ComPtr<IAccessible> object = ObjectOf(focus);
  if (!object) return "(no object)";
  BSTR name = nullptr;
  const HRESULT named = object->get_accName(Self(), &name);
  return Taken(named, name) + ((State(*object.Get()) & STATE_SYSTEM_EXPANDED) != 0 ? " expanded" : "");
}

ScreenImage PictureOf(HWND window) {
  ScreenImage picture;
  RECT client{};
  ::GetClientRect(window, &client);
  picture.width = client.right;
  picture.height = client.bottom;
  picture.pixels.resize(static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height));
  HDC source = ::GetDC(window);
  HDC copy = ::CreateCompatibleDC(source);
  HBITMAP bitmap = ::CreateCompatibleBitmap(source, picture.width, picture.height);
  HGDIOBJ old = ::SelectObject(copy, bitmap);
  ::BitBlt(copy, 0, 0, picture.width, picture.height, source, 0, 0, SRCCOPY);
  ::SelectObject(copy, old);
  BITMAPINFO layout = TopDownInfo(picture.width, picture.height);
  ::GetDIBits(copy, bitmap, 0, static_cast<UINT>(picture.height), picture.pixels.data(), &layout, DIB_RGB_COLORS);
  ::DeleteObject(bitmap);
  ::DeleteDC(copy);
  ::ReleaseDC(window, source);
  for (std::uint32_t& pixel : picture.pixels) pixel &= 0xFFFFFF;
  return picture;
}

int IconsIn(const ScreenImage& picture) {
  int found = 0;
  for (const wchar_t* kind : {IDI_INFORMATION, IDI_QUESTION, IDI_WARNING, IDI_ERROR}) {
    for (const int size : {16, 20, 24, 32, 40, 48, 64}) {
      auto* icon = static_cast<HICON>(::LoadImageW(nullptr, kind, IMAGE_ICON, size, size, 0));
      if (icon == nullptr) continue;
      const IconPixels pixels = PixelsOf(icon, size);
      ::DestroyIcon(icon);
      // A mostly clear image stands for too little to count.
      if (pixels.opaque.size() >= static_cast<std::size_t>(size * size / 4)) found += Occurrences(picture, pixels);
    }
  }
  return found;
}

}  // namespace tarnwell::test
