#pragma once
#include "core/ClassErrors.h"
#include "core/Mensagens.h"

#include <QApplication>
#include <QDialog>
#include <QList>
#include <QPushButton>
#include <QString>
#include <QTableView>
#include <QTimer>
#include <functional>

// The text of the program error a call raises; "<sem erro>" when it raises none.
inline QString erroDe(const std::function<void()> &f)
{
    try {
        f();
    } catch (const EMavoError &e) {
        return e.message();
    }
    return QStringLiteral("<sem erro>");
}

// The status the program shows while it waits on a peer ("Verificando Status do servico..."),
// as its status window would: the program drops the user's input meanwhile, so the scripted
// user, like a person, acts only once it has gone. Installed for its lifetime.
class TStatusDoPrograma : public IProgressDisplay {
public:
    TStatusDoPrograma() : m_antes(ProgressDisplay::instance())
    {
        ProgressDisplay::install(this);
        atual() = this;
    }
    ~TStatusDoPrograma() override
    {
        atual() = nullptr;
        ProgressDisplay::install(m_antes);
    }
    void showStatus(const QString &, const QString &) override
    {
        ++m_vez;
        m_visivel = true;
    }
    void closeStatus() override
    {
        // The program hands the input it held to its filter just after closing: the status is gone
        // for the user once the program is back in its event loop, which deletes this marker.
        auto *marca = new QObject;
        QObject::connect(marca, &QObject::destroyed, &m_contexto, [this, vez = m_vez] {
            if (vez == m_vez) m_visivel = false;
        });
        marca->deleteLater();
    }
    void showProgress(const QString &, const QString &, const QString &, int) override {}
    bool advanceProgress() override { return false; }
    void closeProgress() override {}
    static bool Visivel() { return atual() && atual()->m_visivel; }

private:
    static TStatusDoPrograma *&atual()
    {
        static TStatusDoPrograma *s = nullptr;
        return s;
    }
    IProgressDisplay *m_antes;
    QObject m_contexto;
    int m_vez = 0;
    bool m_visivel = false;
};

// Runs f on the next modal window that is a T (the outer dialog or a list opened from it), once
// no status of the program shows over it.
template <class T> void quandoAbrir(std::function<void(T *)> f)
{
    auto *timer = new QTimer;
    timer->setInterval(0);
    QObject::connect(timer, &QTimer::timeout, [timer, f] {
        if (TStatusDoPrograma::Visivel()) return;
        if (auto *w = qobject_cast<T *>(QApplication::activeModalWidget())) {
            timer->stop();
            // The timer (and this lambda) may go while f runs a window of its own.
            const auto g = f;
            timer->deleteLater();
            QApplication::setActiveWindow(w);
            g(w);
        }
    });
    timer->start();
}

// What a modal window showed, and the row the operator took there (-1: cancelled).
struct Escolha {
    QString caption;
    QList<qint64> ids;   // first column of each row
    int linha = -1;
    bool visto = false;
};

// Answers the next modal window (the lookup list or a picker): records its rows, then takes
// `linha` with "Ok e Sair" or cancels.
inline void responder(Escolha &e)
{
    QTimer::singleShot(0, [&e] {
        QWidget *w = QApplication::activeModalWidget();
        if (!w) return;
        e.visto = true;
        e.caption = w->windowTitle();
        QTableView *grid = w->findChild<QTableView *>();
        for (int r = 0; grid && r < grid->model()->rowCount(); ++r) e.ids << grid->model()->index(r, 0).data().toLongLong();
        if (e.linha >= 0 && grid) {
            grid->setCurrentIndex(grid->model()->index(e.linha, 0));
            for (QPushButton *b : w->findChildren<QPushButton *>())
                if (b->text() == "Ok e Sair") b->click();
        } else {
            for (QPushButton *b : w->findChildren<QPushButton *>())
                if (b->text() == "Cancelar") b->click();
        }
        if (QApplication::activeModalWidget() == w) static_cast<QDialog *>(w)->done(0);
    });
}
