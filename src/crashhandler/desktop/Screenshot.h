#pragma once

#include <sys/types.h>

#include <QByteArray>
#include <QImage>

namespace tarnwell {

// The windows of process pid on the X display (DISPLAY), each where it lies
// on screen and nothing else: a window belongs to the process when its
// _NET_WM_PID says so or when the X client that made it runs as pid (XRes).
// Null when there is no X display or the process shows no window. Call it
// before the windows can go, as soon as the failure is known.
QImage CaptureProcessWindows(pid_t pid);

// The image with 8 bits per pixel (a palette of at most 256 colours).
QImage ReducedColours(const QImage& image);

// PNG bytes of the image; empty for a null image.
QByteArray PngBytes(const QImage& image);

}  // namespace tarnwell
