#pragma once
// Helpers of the DF-e base tests: the test PKI's files, outside tools and a facade loaded with a
// PKCS#12 file of the test PKI.
#include "SimTestKit.h"
#include "fiscal_xml/FxDFeException.h"
#include "nfe/dfe/DFeSSL.h"
#include <QFile>
#include <gtest/gtest.h>
#include <functional>

namespace dfetest {

using simtest::pki;

inline QByteArray lerArquivo(const QString &caminho)
{
    QFile f(caminho);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void gravarArquivo(const QString &caminho, const QByteArray &dados)
{
    QFile f(caminho);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << caminho.toStdString();
    f.write(dados);
}

// The standard output of a tool that must succeed.
inline QByteArray saidaDe(const QString &programa, const QStringList &args, const QByteArray &entrada = {})
{
    const simtest::Saida s = simtest::executar(programa, args, entrada);
    EXPECT_EQ(s.rc, 0) << programa.toStdString() << " " << args.join(' ').toStdString() << ": "
                       << s.err.constData();
    return s.out;
}

// The text of the EFxDFeException that `f` raises; "" when it raises none.
inline QString erroDe(const std::function<void()> &f)
{
    try {
        f();
    } catch (const EFxDFeException &e) {
        return e.message();
    }
    return QString();
}

// A facade on the OpenSSL back-end with a PKCS#12 file of the test PKI.
inline void usarPfx(TDFeSSL &ssl, const QString &nome, const QByteArray &senha = "1234")
{
    ssl.setSSLCryptLib(cryOpenSSL);
    ssl.setArquivoPFX(pki(nome + ".p12"));
    ssl.setSenha(senha);
}

} // namespace dfetest
