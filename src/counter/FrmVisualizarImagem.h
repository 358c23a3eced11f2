#pragma once
#include <QDialog>
#include <QPixmap>

class QLabel;
class QScrollArea;

// "Visualizar imagem": a product's picture enlarged, filling the window with its proportions
// kept; "Sair" or Esc closes it. Shown modally with a copy of the picture.
class TfrmVisualizarImagem : public QDialog {
    Q_OBJECT
public:
    TfrmVisualizarImagem(const QPixmap &imagem, QWidget *parent = nullptr);
    const QPixmap &Imagem() const { return m_imagem; }

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    void ajustar();
    QPixmap m_imagem;
    QScrollArea *m_area;
    QLabel *m_figura;
};
