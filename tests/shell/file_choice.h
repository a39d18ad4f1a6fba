// Chooses a file in the next file dialog as a user does: the dialog goes to the file's folder,
// the name goes into its name field and Return presses its Open or Save button, so the
// dialog's own checks decide.
//
// QFileDialog::selectFile leaves the name field alone while it has the keyboard focus (it
// will not overwrite what a user is typing), and the field gets the focus when the dialog's
// window is activated, which may come before or after the driver's first look: selectFile
// from a timer then chooses the file in some runs and leaves the name empty in others.
#pragma once

#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QtTest>

#include "shell/modal_driver.h"

class FileChoice {
 public:
  // A bare name is taken in the folder the dialog opened in; an empty path presses Return on
  // an empty name field.
  explicit FileChoice(const QString& path)
      : m_driver([path, this](QFileDialog& dialog) {
          m_acceptMode = dialog.acceptMode();
          m_filters = dialog.nameFilters();
          m_directory = dialog.directory().absolutePath();
          // The widget dialog's name field, the one it focuses; its name is Qt's own.
          auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
          if (!name) return;
          const QFileInfo file(path);
          if (file.isAbsolute()) dialog.setDirectory(file.absolutePath());
          name->setText(file.isAbsolute() ? file.fileName() : path);
          QTest::keyClick(name, Qt::Key_Return);
          m_accepted = !dialog.isVisible() && dialog.result() == QDialog::Accepted;
        }) {}
  bool Ran() const { return m_driver.Ran(); }
  // The dialog closed with the file taken; otherwise the driver has cancelled it.
  bool Accepted() const { return m_accepted; }

  QFileDialog::AcceptMode m_acceptMode = QFileDialog::AcceptOpen;
  QStringList m_filters;
  QString m_directory;  // the folder the dialog opened in

 private:
  ModalDriver<QFileDialog> m_driver;
  bool m_accepted = false;
};

// Cancels the next file dialog.
class FileCancel {
 public:
  FileCancel() : m_driver([](QFileDialog& dialog) { dialog.reject(); }) {}
  bool Ran() const { return m_driver.Ran(); }

 private:
  ModalDriver<QFileDialog> m_driver;
};
