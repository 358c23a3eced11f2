#pragma once
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

// The version history: one node per version, its notes as children.
class TfrmVersoes : public QDialog {
    Q_OBJECT
public:
    explicit TfrmVersoes(QWidget *parent = nullptr);
    QTreeWidget *tvVersoes;
    QPushButton *BtnOk;

protected:
    void showEvent(QShowEvent *e) override;
};

// The about window: product, running version and company.
class TfrmSobre : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSobre(QWidget *parent = nullptr);
    QLabel *Label4, *lbVersao;
    QLineEdit *edtEmpresa;
    QPushButton *BitBtn1, *BtnOk;

public Q_SLOTS:
    void BitBtn1Click();

protected:
    void showEvent(QShowEvent *e) override;
};
