/*
 * Writes answer files to disk, at once or as timed steps on an agenda. Entregador schedules each
 * delivery and counts it as pending until its last file is whole; when the count returns to zero
 * after sairQuandoVazio, it runs the closing callback. AgendaQt takes its time from the event
 * loop, AgendaManual from calls to avancar.
 */
#include "Entrega.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <algorithm>

namespace fsim {

void Entrega::aplicarControle(const QMap<QString, QString> &ctl)
{
    atrasoMs = ctl.value("atraso").toInt() * 1000;
    duasEtapas = ctl.value("escrita") == "duas-etapas";
    // Presence alone counts here, whatever the value.
    vazioAntes = ctl.contains("vazio");
}

void gravar(const QList<Arquivo> &arquivos)
{
    for (const Arquivo &a : arquivos) {
        QDir().mkpath(QFileInfo(a.destino).absolutePath());
        const QString tmp = a.destino + ".tmp";
        QFile f(tmp);
        if (!f.open(QIODevice::WriteOnly)) continue;
        f.write(a.bytes);
        f.close();
        // QFile::rename does not overwrite, so the old file has to go first.
        QFile::remove(a.destino);
        QFile::rename(tmp, a.destino);
    }
}

void deixarRestos(const QList<Arquivo> &arquivos, const QDateTime &quando)
{
    for (const Arquivo &a : arquivos) {
        QDir().mkpath(QFileInfo(a.destino).absolutePath());
        QFile f(a.destino);
        if (!f.open(QIODevice::WriteOnly)) continue;
        f.write(a.bytes);
        f.flush();   // a later write would move the date again
        f.setFileTime(quando, QFileDevice::FileModificationTime);
        f.close();
    }
}

void AgendaQt::depois(int ms, std::function<void()> passo)
{
    QTimer::singleShot(ms, &m_contexto, std::move(passo));
}

void AgendaManual::depois(int ms, std::function<void()> passo)
{
    m_passos.push_back({m_agora + ms, m_ordem++, std::move(passo)});
}

void AgendaManual::avancar(int ms)
{
    const qint64 fim = m_agora + ms;
    for (;;) {
        auto proximo = std::min_element(m_passos.begin(), m_passos.end(), [](const Passo &a, const Passo &b) {
            return a.quando != b.quando ? a.quando < b.quando : a.ordem < b.ordem;
        });
        if (proximo == m_passos.end() || proximo->quando > fim) break;
        // The clock stands at the step's own due time while it runs. With avancar(2000) from 0, a
        // step due at 1000 that asks for 1000 more is followed by its successor at 2000 in the
        // same call.
        m_agora = proximo->quando;
        // Moved out and erased before it runs, because a step that calls depois may reallocate the
        // vector and invalidate the iterator.
        const std::function<void()> passo = std::move(proximo->passo);
        m_passos.erase(proximo);
        passo();   // may add steps of its own
    }
    m_agora = fim;
}

void Entregador::entregar(const Entrega &e)
{
    if (e.arquivos.isEmpty()) return;
    // Counted when scheduled, not when written, so sairQuandoVazio also waits for delayed answers.
    ++m_pendentes;
    m_agenda.depois(e.atrasoMs, [this, e] {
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
        // With both stagings set, the half file wins over the empty one; 5 bytes are first cut to
        // 2.
        if (f.open(QIODevice::WriteOnly)) f.write(e.duasEtapas ? ultimo.bytes.left(ultimo.bytes.size() / 2) : QByteArray());
        f.close();
        m_agenda.depois(kMomentoMs, [this, ultimo] {
            gravar({ultimo});
            terminar();
        });
    });
}

void Entregador::sairQuandoVazio()
{
    m_sair = true;
    // With nothing pending no terminar call would follow, so the callback is scheduled here.
    if (!m_pendentes && m_aoTerminar) m_agenda.depois(0, m_aoTerminar);
}

void Entregador::terminar()
{
    if (--m_pendentes == 0 && m_sair && m_aoTerminar) m_aoTerminar();
}

} // namespace fsim
