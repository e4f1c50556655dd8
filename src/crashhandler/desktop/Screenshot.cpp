/*
 * Takes a picture of one process's X windows, and reduces and encodes pictures.
 * CaptureProcessWindows opens its own connection, has WindowFinder list the windows, and joins
 * their rectangles into a region. It then fetches the region's bounding rectangle from the root
 * window in one request and paints it over white, clipped to the region. Without a display, a
 * window or the image reply it returns a null image, which ReducedColours and PngBytes accept.
 */
#include "crashhandler/desktop/Screenshot.h"

#include <xcb/res.h>
#include <xcb/xcb.h>

#include <QBuffer>
#include <QPainter>
#include <QRect>
#include <QRegion>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "crash/common/CrashSettings.h"

namespace tarnwell {

namespace {

// xcb_connect returns an object even when it fails, and that one has to be disconnected too.
struct ConnectionDeleter {
  void operator()(xcb_connection_t* connection) const noexcept { xcb_disconnect(connection); }
};
using Connection = std::unique_ptr<xcb_connection_t, ConnectionDeleter>;

// xcb replies are malloc'ed.
struct FreeDeleter {
  void operator()(void* reply) const noexcept { std::free(reply); }
};
// Null when a request fails, for instance because a window has just gone. The error itself is
// dropped, so test each reply before use.
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

class WindowFinder {
 public:
  WindowFinder(xcb_connection_t* connection, pid_t pid) : connection_(connection), pid_(pid) {
    // The 1 asks for the atom only if it exists; otherwise pidAtom_ stays XCB_NONE and Belongs()
    // skips the property.
    xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 1, 11, "_NET_WM_PID");
    Reply<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(connection, cookie, nullptr));
    if (atom) pidAtom_ = atom->atom;
    mask_ = xcb_get_setup(connection)->resource_id_mask;
    LoadClientBases();
  }

  // The viewable windows of the process under parent, down to depth levels
  // (a window manager puts its frames in between).
  void Collect(xcb_window_t parent, int depth, std::vector<xcb_window_t>& found) const {
    Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(connection_, xcb_query_tree(connection_, parent), nullptr));
    if (!tree) return;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    for (int i = 0; i < count; ++i) {
      Reply<xcb_get_window_attributes_reply_t> attributes(
          xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, children[i]), nullptr));
      // Nothing below an unviewable window is viewable, so the whole branch is skipped.
      if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) continue;
      // No descent into a match, as its children show only within its area. From depth 3 the
      // search reaches the root's children, their children and one level more.
      if (Belongs(children[i])) {
        found.push_back(children[i]);
      } else if (depth > 1) {
        Collect(children[i], depth - 1, found);
      }
    }
  }

 private:
  void LoadClientBases() {
    // Without XRes, bases_ stays empty and only the property decides.
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection_, &xcb_res_id);
    if (extension == nullptr || !extension->present) return;
    xcb_res_client_id_spec_t wanted{XCB_NONE, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
    Reply<xcb_res_query_client_ids_reply_t> ids(
        xcb_res_query_client_ids_reply(connection_, xcb_res_query_client_ids(connection_, 1, &wanted), nullptr));
    if (!ids) return;
    for (auto it = xcb_res_query_client_ids_ids_iterator(ids.get()); it.rem > 0; xcb_res_client_id_value_next(&it)) {
      if (xcb_res_client_id_value_value_length(it.data) < 1) continue;
      // A process may hold several connections, so every match is kept.
      if (static_cast<pid_t>(*xcb_res_client_id_value_value(it.data)) == pid_) bases_.push_back(it.data->spec.client);
    }
  }

  bool Belongs(xcb_window_t window) const {
    for (const std::uint32_t base : bases_) {
      // The bits outside the mask name the client: with mask 0x1fffff, window 0x2a00007 has the
      // base 0x2a00000.
      if ((window & ~mask_) == (base & ~mask_)) return true;
    }
    if (pidAtom_ == XCB_NONE) return false;
    Reply<xcb_get_property_reply_t> property(xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, window, pidAtom_, XCB_ATOM_CARDINAL, 0, 1), nullptr));
    if (!property || xcb_get_property_value_length(property.get()) != 4) return false;
    std::uint32_t value = 0;
    std::memcpy(&value, xcb_get_property_value(property.get()), sizeof value);
    return static_cast<pid_t>(value) == pid_;
  }

  xcb_connection_t* connection_;
  pid_t pid_;
  xcb_atom_t pidAtom_ = XCB_NONE;
  std::uint32_t mask_ = 0;
  std::vector<std::uint32_t> bases_;
};

}  // namespace

QImage CaptureProcessWindows(pid_t pid) {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') return {};
  int screenNumber = 0;
  Connection connection(xcb_connect(nullptr, &screenNumber));
  if (xcb_connection_has_error(connection.get()) != 0) return {};
  auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection.get()));
  // Moves to the screen that DISPLAY names: for ":0.1" one step, to the second.
  for (int i = 0; i < screenNumber && screens.rem > 0; ++i) xcb_screen_next(&screens);
  if (screens.rem == 0) return {};
  const xcb_window_t root = screens.data->root;

  std::vector<xcb_window_t> windows;
  WindowFinder(connection.get(), pid).Collect(root, 3, windows);
  QRegion region;
  for (const xcb_window_t window : windows) {
    Reply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection.get(), xcb_get_geometry(connection.get(), window), nullptr));
    // Geometry is relative to the parent, often a window manager's frame, so the origin is
    // translated: a window at (4, 24) in a borderless frame at (100, 50) lies at (104, 74).
    Reply<xcb_translate_coordinates_reply_t> origin(xcb_translate_coordinates_reply(
        connection.get(), xcb_translate_coordinates(connection.get(), window, root, 0, 0), nullptr));
    if (!geometry || !origin) continue;
    region += QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
  }
  // The server refuses an image request that reaches beyond the screen. A window 1000 wide at x =
  // -200 keeps 800 columns.
  region &= QRect(0, 0, screens.data->width_in_pixels, screens.data->height_in_pixels);
  if (region.isEmpty()) return {};

  const QRect bounds = region.boundingRect();
  Reply<xcb_get_image_reply_t> image(xcb_get_image_reply(
      connection.get(),
      xcb_get_image(connection.get(), XCB_IMAGE_FORMAT_Z_PIXMAP, root, static_cast<std::int16_t>(bounds.x()),
                    static_cast<std::int16_t>(bounds.y()), static_cast<std::uint16_t>(bounds.width()),
                    static_cast<std::uint16_t>(bounds.height()), ~0U),
      nullptr));
  const int length = image ? xcb_get_image_data_length(image.get()) : 0;
  // The code below reads 4 bytes per pixel, so 800x600 needs 1,920,000 bytes; other depths and
  // shorter replies give a null image.
  if (!image || (image->depth != 24 && image->depth != 32) || length < bounds.width() * bounds.height() * 4) return {};
  // 24-bit visuals come as 32 bits per pixel, BGRX in memory.
  const QImage screen(xcb_get_image_data(image.get()), bounds.width(), bounds.height(), bounds.width() * 4,
                      QImage::Format_RGB32);
  // screen only points into the reply's memory, so the picture returned is a separate image.
  QImage result(bounds.size(), QImage::Format_RGB32);
  result.fill(Qt::white);
  QPainter painter(&result);
  // Moves the region from root coordinates to the picture's: the top left corner of bounds becomes
  // (0, 0).
  painter.setClipRegion(region.translated(-bounds.topLeft()));
  painter.drawImage(0, 0, screen);
  painter.end();
  return result;
}

QImage ReducedColours(const QImage& image) {
  static_assert(crashsettings::ScrShotDepth == 8, "screenshots have 8 bits per pixel");
  // An image already reduced passes unchanged, palette included.
  if (image.isNull() || image.format() == QImage::Format_Indexed8) return image;
  return image.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither | Qt::AutoColor);
}

QByteArray PngBytes(const QImage& image) {
  QByteArray bytes;
  if (image.isNull()) return bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // A failed save may have written some bytes; none are handed out.
  if (!image.save(&buffer, "PNG")) bytes.clear();
  return bytes;
}

}  // namespace tarnwell
