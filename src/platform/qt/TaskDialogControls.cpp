#include "platform/qt/TaskDialogControls.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QDesktopServices>
#include <QFocusEvent>
#include <QTextBlock>
#include <QTextDocument>
#include <QUrl>

#include <functional>

namespace tarnwell {

namespace {

void OpenWebLink(const QString& link) {
  const QUrl url(link, QUrl::StrictMode);
  const QString scheme = url.scheme();
  if (url.isValid() && !url.host().isEmpty() && (scheme == "http" || scheme == "https")) {
    QDesktopServices::openUrl(url);
  }
}

QString FirstLinkTarget(const QTextDocument& document) {
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      if (it.fragment().charFormat().isAnchor()) return it.fragment().charFormat().anchorHref();
    }
  }
  return {};
}

// A control that a screen reader can press, as a click would.
class PressableAccessible : public QAccessibleWidget {
 public:
  PressableAccessible(QWidget* widget, QAccessible::Role role, std::function<void()> press)
      : QAccessibleWidget(widget, role), press_(std::move(press)) {}

  QStringList actionNames() const override { return QStringList{pressAction()} + QAccessibleWidget::actionNames(); }

  void doAction(const QString& action) override {
    if (action == pressAction()) {
      press_();
    } else {
      QAccessibleWidget::doAction(action);
    }
  }

 private:
  std::function<void()> press_;
};

// Qt describes a tool button by its role alone; a screen reader also needs
// to hear that this one expands, and whether it is expanded.
class ExpanderAccessible : public PressableAccessible {
 public:
  explicit ExpanderAccessible(TaskDialogExpander* expander)
      : PressableAccessible(expander, QAccessible::Button, [expander] { expander->click(); }) {}

  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name && widget()->accessibleName().isEmpty()) return Expander()->text();
    return QAccessibleWidget::text(t);
  }

  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.expandable = true;
    s.expanded = Expander()->Expanded();
    return s;
  }

 private:
  TaskDialogExpander* Expander() const { return static_cast<TaskDialogExpander*>(widget()); }
};

// Qt shows the footer as a label; what the user meets there is its link.
class FooterAccessible : public PressableAccessible {
 public:
  explicit FooterAccessible(TaskDialogFooter* footer)
      : PressableAccessible(footer, QAccessible::Link, [footer] { footer->OpenLink(); }) {}

  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name && widget()->accessibleName().isEmpty()) {
      QTextDocument document;
      document.setHtml(Footer()->text());
      return document.toPlainText();
    }
    return QAccessibleWidget::text(t);
  }

 private:
  TaskDialogFooter* Footer() const { return static_cast<TaskDialogFooter*>(widget()); }
};

QAccessibleInterface* CreateAccessible(const QString&, QObject* object) {
  if (auto* expander = dynamic_cast<TaskDialogExpander*>(object)) return new ExpanderAccessible(expander);
  if (auto* footer = dynamic_cast<TaskDialogFooter*>(object)) return new FooterAccessible(footer);
  return nullptr;
}

}  // namespace

TaskDialogExpander::TaskDialogExpander(QString showText, QString hideText, QWidget* parent)
    : QToolButton(parent), showText_(std::move(showText)), hideText_(std::move(hideText)) {
  QAccessible::installFactory(&CreateAccessible);  // once per process: Qt keeps each factory once
  setAutoRaise(true);
  setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  setText(showText_);
  setArrowType(Qt::DownArrow);
}

void TaskDialogExpander::SetExpanded(bool expanded) {
  const bool changed = expanded != expanded_;
  expanded_ = expanded;
  setText(expanded ? hideText_ : showText_);
  setArrowType(expanded ? Qt::UpArrow : Qt::DownArrow);
  if (changed) {
    QAccessible::State states;
    states.expanded = true;
    QAccessibleStateChangeEvent event(this, states);
    QAccessible::updateAccessibility(&event);
  }
}

TaskDialogFooter::TaskDialogFooter(const QString& richText, QWidget* parent) : QLabel(parent) {
  QAccessible::installFactory(&CreateAccessible);
  setTextFormat(Qt::RichText);
  setText(richText);
  setWordWrap(true);
  setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  setOpenExternalLinks(false);
  QTextDocument document;
  document.setHtml(richText);
  link_ = FirstLinkTarget(document);
  connect(this, &QLabel::linkActivated, this, &OpenWebLink);
}

void TaskDialogFooter::OpenLink() const { OpenWebLink(link_); }

void TaskDialogFooter::focusInEvent(QFocusEvent* event) {
  QLabel::focusInEvent(event);
  // Tab lands on the link itself, as on a system link control, so that Enter
  // opens it at once; QLabel would first take a Tab stop of its own.
  if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason) {
    setSelection(0, 0);
    focusNextPrevChild(true);
  }
}

}  // namespace tarnwell
