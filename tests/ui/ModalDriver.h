// Driving modal dialogs from a test: the action runs inside the dialog's
// own event loop, on the window that is modal then, which it must close.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace olvek::test {

inline void WhenModal(std::function<void(QDialog&)> act) {
  QTimer::singleShot(0, [act = std::move(act)] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr) << "no modal dialog is shown";
    act(*dialog);
  });
}

// The text of the next message box, which is then closed.
inline void CatchMessage(QString& text) {
  WhenModal([&text](QDialog& dialog) {
    auto* box = qobject_cast<QMessageBox*>(&dialog);
    text = box ? box->text() : QStringLiteral("(not a message box: %1)").arg(dialog.windowTitle());
    dialog.reject();
  });
}

template <typename Widget>
Widget* Find(const QWidget& root, const QString& name) {
  for (Widget* widget : root.findChildren<Widget*>())
    if (widget->accessibleName() == name) return widget;
  ADD_FAILURE() << "no control named \"" << name.toStdString() << '"';
  return nullptr;
}

// Every button and edit carries a name: a button its text without the
// accelerator, an edit its label's.
inline void ExpectEveryControlNamed(const QWidget& root) {
  for (const QWidget* control : root.findChildren<QWidget*>()) {
    if (auto* button = qobject_cast<const QAbstractButton*>(control); button && !button->text().isEmpty()) {
      EXPECT_EQ(button->accessibleName(), QString(button->text()).remove('&'));
    }
    const bool list = qobject_cast<const QAbstractItemView*>(control) && !qobject_cast<const QHeaderView*>(control);
    if (qobject_cast<const QLineEdit*>(control) || list) {
      EXPECT_FALSE(control->accessibleName().isEmpty()) << control->metaObject()->className();
    }
  }
}

}  // namespace olvek::test
