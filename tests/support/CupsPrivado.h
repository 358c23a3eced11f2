#pragma once
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <optional>
#include <sys/types.h>
#include <vector>

// A private CUPS server for print tests: its own root, spool and socket in a throw-away folder,
// started as a child of the test program and stopped when it exits; it runs as root (as the CI
// does) and as an ordinary user. Its queues are raw, their device a capture backend of its own
// that files each job's document (the PDF the printing side sends) with the job's title and copy
// count. CUPS_SERVER points at it, so it must start before the program first asks for printers:
// libcups keeps the first server it read.
class TCupsPrivado {
public:
    struct TTrabalho {
        int id = 0;
        QString fila;
        QString titulo;
        int copias = 0;
        QByteArray documento;
    };

    // The one server of this program, started on first use with the default queue "MavoCaptura".
    // A server that cannot start is reported by ok() and erro(): the test fails with it.
    static TCupsPrivado &instancia();

    bool ok() const { return m_erro.isEmpty(); }
    QString erro() const { return m_erro; }
    static QString filaPadrao() { return QStringLiteral("MavoCaptura"); }
    // Another capture queue; false with erro() when CUPS refused it.
    bool adicionarFila(const QString &nome);
    // Waits (at most a minute) for the job of that title to reach the backend.
    std::optional<TTrabalho> aguardarTrabalho(const QString &titulo);
    // What reached the backends so far.
    std::vector<TTrabalho> trabalhos() const;
    // A document of a job as a file, for pdftotext and the like.
    QString arquivoDocumento(const TTrabalho &t) const;

    ~TCupsPrivado();
    TCupsPrivado(const TCupsPrivado &) = delete;
    TCupsPrivado &operator=(const TCupsPrivado &) = delete;

private:
    TCupsPrivado();
    bool iniciar();
    bool lpadmin(const QStringList &args);

    QTemporaryDir m_dir;
    QString m_erro;
    pid_t m_pid = -1;
};
