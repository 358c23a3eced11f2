#pragma once
#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;

namespace delivery {

// The small pop-up of the delivery manager: a caption (14 pt) and a message (12 pt) in the
// screen's lower right corner, a drop-down and a close button; it closes itself after 15 minutes,
// and a click brings the program to the front and closes it.
class TAlertaDelivery : public QWidget {
    Q_OBJECT
public:
    TAlertaDelivery(const QString &caption, const QString &texto, int duracaoMs);
    QString Caption() const;
    QString Texto() const;

protected:
    void mousePressEvent(QMouseEvent *e) override;

private:
    QLabel *fCaption;
    QLabel *fTexto;
};

// Shows the alerts and remembers what it showed (newest last).
class TAlertasDelivery {
public:
    static constexpr int DuracaoMs = 900000;
    void Mostrar(const QString &caption, const QString &texto);
    const QList<QPair<QString, QString>> &Mostrados() const { return fMostrados; }
    // The alerts still open.
    QList<TAlertaDelivery *> Abertos() const;
    void FecharTodos();

private:
    QList<QPair<QString, QString>> fMostrados;
    QList<QPointer<TAlertaDelivery>> fAbertos;
};

}  // namespace delivery
