#pragma once

#include <QApplication>
#include <QWidget>

#include "platform/qt/QtTaskDialog.h"

namespace tarnwell::test {

// Counts OnDialogClose and remembers what the dialog looked like at that moment.
struct CloseCounter {
  int count = 0;
  int resultAtClose = -1;
  TaskDialog* sender = nullptr;

  void Attach(TaskDialog& dialog) {
    dialog.OnDialogClose = [this](TaskDialog& from) {
      ++count;
      resultAtClose = from.ModalResult();
      sender = &from;
    };
  }
};

// A child of the dialog's window by object name, or null.
template <typename W>
W* Find(const QtTaskDialog& dialog, const char* name) {
  QWidget* window = dialog.Window();
  return window == nullptr ? nullptr : window->findChild<W*>(QString::fromLatin1(name));
}

// Task dialog windows still alive, hidden or not.
inline int LiveTaskWindows() {
  int count = 0;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->objectName() == QLatin1String("taskDialog")) ++count;
  }
  return count;
}

}  // namespace tarnwell::test
