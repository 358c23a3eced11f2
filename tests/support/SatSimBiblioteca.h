/*
 * Loads a SAT library with dlopen and calls its C functions by name, so tests link against no SAT
 * symbols. Each wrapper looks its function up again, casts it to the expected signature and copies
 * the reply into a QByteArray. The state folder travels through an environment variable, which
 * belongs to the whole process, so a folder object should exist before the library first needs it
 * and two should not overlap out of order.
 */
#pragma once
// Tests' way to the simulated SAT device: loads a SAT library file at run time (the stand-in's,
// by path) and calls its functions as the program's device models do; a state folder of its own
// per fixture (MAVO_SATSIM_DIR).
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <cstdlib>
#include <dlfcn.h>
#include <stdexcept>
#include <string>

class TSatSimBiblioteca {
public:
    explicit TSatSimBiblioteca(const QString &arquivo) : m_arquivo(arquivo) { carregar(); }
    ~TSatSimBiblioteca() { descarregar(); }
    TSatSimBiblioteca(const TSatSimBiblioteca &) = delete;
    TSatSimBiblioteca &operator=(const TSatSimBiblioteca &) = delete;

    // Does nothing while a handle is held, so after descarregar() it loads the file anew, as a
    // restarted program would. It throws when loading fails, which also makes the constructor
    // throw.
    void carregar()
    {
        // RTLD_NOW makes unresolved symbols fail here rather than in a later call; RTLD_LOCAL
        // keeps the library's names from serving other libraries loaded afterwards.
        if (!m_lib)
            m_lib = dlopen(m_arquivo.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
        if (!m_lib)
            throw std::runtime_error(std::string("dlopen: ") + dlerror());
    }
    void descarregar()
    {
        if (m_lib)
            dlclose(m_lib);
        // Clearing the handle makes a second call harmless and lets carregar() load again.
        m_lib = nullptr;
    }
    // Null means either no library loaded or no such symbol; f() turns both into an exception.
    void *funcao(const char *nome) const { return m_lib ? dlsym(m_lib, nome) : nullptr; }

    // The reply copied out of the library's buffer; `nula` tells a NULL reply.
    using S = const char *;
    QByteArray AtivarSAT(int sessao, int sub, S codigo, S cnpj, int cUF, bool *nula = nullptr)
    {
        return copia(nula, f<S (*)(int, int, S, S, int)>("AtivarSAT")(sessao, sub, codigo, cnpj, cUF));
    }
    QByteArray ComunicarCertificadoICPBRASIL(int sessao, S codigo, S cert)
    {
        return copia(nullptr, f<S (*)(int, S, S)>("ComunicarCertificadoICPBRASIL")(sessao, codigo, cert));
    }
    QByteArray EnviarDadosVenda(int sessao, S codigo, S dados, bool *nula = nullptr)
    {
        return copia(nula, f<S (*)(int, S, S)>("EnviarDadosVenda")(sessao, codigo, dados));
    }
    QByteArray CancelarUltimaVenda(int sessao, S codigo, S chave, S dados)
    {
        return copia(nullptr, f<S (*)(int, S, S, S)>("CancelarUltimaVenda")(sessao, codigo, chave, dados));
    }
    QByteArray ConsultarSAT(int sessao) { return copia(nullptr, f<S (*)(int)>("ConsultarSAT")(sessao)); }
    QByteArray TesteFimAFim(int sessao, S codigo, S dados)
    {
        return copia(nullptr, f<S (*)(int, S, S)>("TesteFimAFim")(sessao, codigo, dados));
    }
    QByteArray ConsultarStatusOperacional(int sessao, S codigo)
    {
        return copia(nullptr, f<S (*)(int, S)>("ConsultarStatusOperacional")(sessao, codigo));
    }
    QByteArray ConsultarNumeroSessao(int sessao, S codigo, int n)
    {
        return copia(nullptr, f<S (*)(int, S, int)>("ConsultarNumeroSessao")(sessao, codigo, n));
    }
    QByteArray ConfigurarInterfaceDeRede(int sessao, S codigo, S xml)
    {
        return copia(nullptr, f<S (*)(int, S, S)>("ConfigurarInterfaceDeRede")(sessao, codigo, xml));
    }
    QByteArray AssociarAssinatura(int sessao, S codigo, S cnpjs, S assinatura)
    {
        return copia(nullptr, f<S (*)(int, S, S, S)>("AssociarAssinatura")(sessao, codigo, cnpjs, assinatura));
    }
    QByteArray AtualizarSoftwareSAT(int sessao, S codigo) { return umTexto("AtualizarSoftwareSAT", sessao, codigo); }
    QByteArray ExtrairLogs(int sessao, S codigo) { return umTexto("ExtrairLogs", sessao, codigo); }
    QByteArray BloquearSAT(int sessao, S codigo) { return umTexto("BloquearSAT", sessao, codigo); }
    QByteArray DesbloquearSAT(int sessao, S codigo) { return umTexto("DesbloquearSAT", sessao, codigo); }
    QByteArray TrocarCodigoDeAtivacao(int sessao, S codigo, int opcao, S novo, S conf)
    {
        return copia(nullptr,
                     f<S (*)(int, S, int, S, S)>("TrocarCodigoDeAtivacao")(sessao, codigo, opcao, novo, conf));
    }

private:
    // dlsym carries no type, so F must match the library's real signature: a wrong one compiles
    // and misbehaves only when called.
    template <class F>
    F f(const char *nome) const
    {
        void *p = funcao(nome);
        if (!p)
            throw std::runtime_error(std::string("função ausente: ") + nome);
        return reinterpret_cast<F>(p);
    }
    // Copies up to the first zero byte, so the result survives the library reusing its buffer or
    // being unloaded. NULL and "" both give an empty array; only `nula` separates them plainly.
    static QByteArray copia(bool *nula, const char *r)
    {
        if (nula)
            *nula = r == nullptr;
        return r ? QByteArray(r) : QByteArray();
    }
    QByteArray umTexto(const char *nome, int sessao, S codigo)
    {
        return copia(nullptr, f<S (*)(int, S)>(nome)(sessao, codigo));
    }

    QString m_arquivo;
    void *m_lib = nullptr;
};

// A device ready to sell: a fresh state folder, activated and associated with the given values.
struct TSatSimPasta {
    QTemporaryDir dir;
    QString anterior;
    TSatSimPasta()
    {
        anterior = qEnvironmentVariable("MAVO_SATSIM_DIR");
        qputenv("MAVO_SATSIM_DIR", dir.path().toLocal8Bit());
    }
    // Runs before the member `dir` deletes the folder, so the variable stops naming it first. A
    // previous value that was empty counts as unset.
    ~TSatSimPasta()
    {
        if (anterior.isEmpty())
            qunsetenv("MAVO_SATSIM_DIR");
        else
            qputenv("MAVO_SATSIM_DIR", anterior.toLocal8Bit());
    }
    QString arquivo(const QString &nome) const { return dir.filePath(nome); }
    // A missing file and an empty one both read as an empty array.
    QByteArray ler(const QString &nome) const
    {
        QFile f(arquivo(nome));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Replaces the whole control file: a second call drops the first call's lines, and an empty
    // array leaves none.
    void falhas(const QByteArray &linhas) const
    {
        QFile f(arquivo("controle.txt"));
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(linhas);
    }
};

// The "|"-separated fields of a reply.
inline QList<QByteArray> camposSat(const QByteArray &resposta) { return resposta.split('|'); }
