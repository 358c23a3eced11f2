#pragma once
#include <QColor>
#include <QFrame>

// The panel of the counter-sale window: optionally rounded corners (a mask of the rectangle with
// corners cut by a 20 x 20 ellipse) and a vertical gradient from Color1 at the top to Color2 at the
// bottom, drawn as one line per pixel row and nothing else (no caption, no bevel).
class TPanel : public QFrame {
    Q_OBJECT
    Q_PROPERTY(QColor Color1 READ Color1 WRITE SetColor1)
    Q_PROPERTY(QColor Color2 READ Color2 WRITE SetColor2)
    Q_PROPERTY(bool Gradiente READ Gradiente WRITE SetGradiente)
    Q_PROPERTY(bool Arrendondar READ Arrendondar WRITE SetArrendondar)
public:
    explicit TPanel(QWidget *parent = nullptr);

    QColor Color1() const { return fColor1; }
    QColor Color2() const { return fColor2; }
    bool Gradiente() const { return fGradiente; }
    bool Arrendondar() const { return fArredondar; }
    void SetColor1(const QColor &c) { fColor1 = c; }
    void SetColor2(const QColor &c) { fColor2 = c; }
    void SetGradiente(bool on);
    void SetArrendondar(bool on);
    // Applies the rounded mask (only with Arrendondar on) and repaints; the window calls it for its
    // panels on every resize.
    void MakeRounded();

    // A colour number as the stored layouts keep it: 0x00BBGGRR, blue in the high byte.
    static QColor CorDeTColor(quint32 tcolor);
    // Channel of row i of h rows: c1 + ceil(i * (c2 - c1) / h), kept to 0..255.
    static int Canal(int c1, int c2, int i, int h);

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    QColor fColor1, fColor2;
    bool fGradiente = false;
    bool fArredondar = false;
};
