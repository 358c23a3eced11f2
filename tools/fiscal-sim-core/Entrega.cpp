#include "Entrega.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

namespace fsim {

void gravar(const QList<Arquivo> &arquivos)
{
    for (const Arquivo &a : arquivos) {
        QDir().mkpath(QFileInfo(a.destino).absolutePath());
        const QString tmp = a.destino + ".tmp";
        QFile f(tmp);
        if (!f.open(QIODevice::WriteOnly)) continue;
        f.write(a.bytes);
        f.close();
        QFile::remove(a.destino);
        QFile::rename(tmp, a.destino);
    }
}

void Entregador::entregar(const Entrega &e)
{
    if (e.arquivos.isEmpty()) return;
    ++m_pendentes;
    QTimer::singleShot(e.atrasoMs, &m_app, [this, e] {
        QList<Arquivo> antes = e.arquivos;
        const Arquivo ultimo = antes.takeLast();
        gravar(antes);
        if (!e.duasEtapas && !e.vazioAntes) {
            gravar({ultimo});
            terminar();
            return;
        }
        // Written in place, so a reader finds the file before it is whole.
        QDir().mkpath(QFileInfo(ultimo.destino).absolutePath());
        QFile f(ultimo.destino);
        if (f.open(QIODevice::WriteOnly)) f.write(e.duasEtapas ? ultimo.bytes.left(ultimo.bytes.size() / 2) : QByteArray());
        f.close();
        QTimer::singleShot(kMomentoMs, &m_app, [this, ultimo] {
            gravar({ultimo});
            terminar();
        });
    });
}

void Entregador::sairQuandoVazio()
{
    m_sair = true;
    if (!m_pendentes) QTimer::singleShot(0, &m_app, &QCoreApplication::quit);
}

void Entregador::terminar()
{
    if (--m_pendentes == 0 && m_sair) m_app.quit();
}

} // namespace fsim
