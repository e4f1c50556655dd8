#pragma once

#include <QLabel>
#include <QToolButton>

namespace tarnwell {

// The task dialog's expander: a button whose caption and arrow follow its
// state, and which tells screen readers that it expands and whether it is
// expanded.
class TaskDialogExpander : public QToolButton {
 public:
  TaskDialogExpander(QString showText, QString hideText, QWidget* parent);

  bool Expanded() const { return expanded_; }
  void SetExpanded(bool expanded);

 private:
  QString showText_;
  QString hideText_;
  bool expanded_ = false;
};

// The task dialog's footer: rich text with one link, which a click, Enter on
// the focused link or a screen reader's action opens. Only web links leave
// the program, so the link can never start a local program or open a local
// file.
class TaskDialogFooter : public QLabel {
 public:
  TaskDialogFooter(const QString& richText, QWidget* parent);

  // The target of the text's first link; empty when it has none.
  const QString& Link() const { return link_; }
  void OpenLink() const;

 protected:
  void focusInEvent(QFocusEvent* event) override;

 private:
  QString link_;
};

}  // namespace tarnwell
