#pragma once
// frmAbout: the program's picture, name, version and disclaimer.
#include <QDialog>

namespace quillmark::frontend {

class frmAbout : public QDialog {
  Q_OBJECT
public:
  explicit frmAbout(const QString &programFolder, QWidget *parent = nullptr);
};

} // namespace quillmark::frontend
