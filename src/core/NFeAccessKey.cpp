/*
 * Composes the 44-digit access key from its parts, draws its random numeric code and takes a
 * received key apart again. GeraID joins the parts in a fixed order and closes with a modulo-11
 * digit; the validator cuts the same positions and tests them one after another. The first rule
 * that fails ends the check and leaves its message in the result, while the parts already cut stay
 * readable.
 */
#include "core/NFeAccessKey.h"
#include "core/Clock.h"
#include "core/DocumentChecks.h"
#include "core/StringUtils.h"
#include <QRandomGenerator>
#include <algorithm>

namespace {
// Left-padded with zeros to `largura`; never cut.
QString zeros(const QString &s, int largura)
{
    return s.size() < largura ? QString(largura - s.size(), QLatin1Char('0')) + s : s;
}

// Text that is not a number, or is too large for int, reads as 0, which the state and month tests
// below then refuse.
int numero(const QString &s)
{
    bool ok = false;
    const int v = s.toInt(&ok);
    return ok ? v : 0;
}
} // namespace

int TStringListNFe::Add(const QString &s)
{
    if (s.isEmpty())
        return 0;
    append(s);
    return int(size()) - 1;
}

bool CodigoNumericoAceito(int codigo, int numeroDocumento)
{
    static const int triviais[] = {0,        11111111, 22222222, 33333333, 44444444, 55555555, 66666666,
                                   77777777, 88888888, 99999999, 12345678, 23456789, 34567890, 45678901,
                                   56789012, 67890123, 78901234, 89012345, 90123456, 1234567};
    return codigo != numeroDocumento && std::find(std::begin(triviais), std::end(triviais), codigo) == std::end(triviais);
}

int SortearCodigoNumerico(int numeroDocumento)
{
    // The code guards the public consultation of the note: nothing of it may be guessed.
    for (;;) {
        const int codigo = int(QRandomGenerator::system()->bounded(99999999));
        if (CodigoNumericoAceito(codigo, numeroDocumento))
            return codigo;
    }
}

TGeraChaveNFe::TGeraChaveNFe(int modelo_, int ambiente) : fModelo(modelo_), fAmbiente(ambiente) {}

bool TGeraChaveNFe::GeraID()
{
    QString chave;
    // Not padded, like tpEmis further down: the key comes to 44 digits when cUF has two digits and
    // tpEmis one.
    chave += QString::number(cUF);
    chave += dhEmi.toString(QStringLiteral("yyMM"));
    // An 11-digit CPF gets three zeros in front to fill the 14 places, which is why validar also
    // tries the last 11 digits as a CPF.
    chave += zeros(RemoverCaracteresEspeciais(CnpjCpf, false), 14);
    chave += zeros(modelo, 2);
    chave += zeros(QString::number(serie), 3);
    chave += zeros(QString::number(nNF), 9);
    chave += QString::number(tpEmis);
    chave += zeros(cNF, 8);
    // The parts so far make 2+4+14+2+3+9+1+8 = 43 digits; the check digit is worked out over them
    // before it is appended as the 44th.
    chave += Modulo11(chave, 9, QStringLiteral("0"));
    ID = QStringLiteral("NFe") + chave;
    cDV = chave.right(1).toInt();
    return true;
}

TValidaChaveNFe::TValidaChaveNFe(const QString &chave)
{
    SetChaveNFe(chave);
}

void TValidaChaveNFe::SetChaveNFe(const QString &chave)
{
    fChave.clear(); fUF.clear(); fAno.clear(); fMes.clear(); fCnpj.clear(); fModelo.clear();
    fSerie.clear(); fNumero.clear(); fTipo.clear(); fCodAcesso.clear(); fDV.clear();
    fChave = SomenteNumeros(chave).trimmed();
    fResultado.Clear();
    // Failure is set in advance, so an early return in validar has to supply just the message; the
    // end of validar turns both flags.
    fResultado.HasError = true;
    fResultado.Value = false;
    validar();
}

int TValidaChaveNFe::Numero() const
{
    return numero(fNumero);
}

void TValidaChaveNFe::validar()
{
    // The fixed cuts below rely on this length; with another one the parts stay empty and Numero
    // answers 0.
    if (fChave.size() != 44) {
        fResultado.Mensage = QStringLiteral("A chave de acesso deve conter 44 caracteres.");
        return;
    }
    fUF = fChave.mid(0, 2);
    fAno = fChave.mid(2, 2);
    fMes = fChave.mid(4, 2);
    fCnpj = fChave.mid(6, 14);
    fModelo = fChave.mid(20, 2);
    fSerie = fChave.mid(22, 3);
    fNumero = fChave.mid(25, 9);
    fTipo = fChave.mid(34, 1);
    fCodAcesso = fChave.mid(35, 8);
    fDV = fChave.mid(43, 1);

    static const int ufs[] = {11, 12, 13, 14, 15, 16, 17, 21, 22, 23, 24, 25, 26, 27,
                              28, 29, 31, 32, 33, 35, 41, 42, 43, 50, 51, 52, 53};
    const int uf = numero(fUF);
    if (std::find(std::begin(ufs), std::end(ufs), uf) == std::end(ufs)) {
        fResultado.Mensage = QStringLiteral("Código da UF inválido.");
        return;
    }
    const int atual = Clock::today().year() - 2000;
    const int ano = numero(fAno);
    // In 2024 atual is 24, so the years 09 to 29 pass.
    if (ano < atual - 15 || ano > atual + 5) {
        fResultado.Mensage = QStringLiteral("Ano inválido.");
        return;
    }
    const int mes = numero(fMes);
    if (mes < 1 || mes > 12) {
        fResultado.Mensage = QStringLiteral("Mês inválido.");
        return;
    }
    if (!CNPJValido(fCnpj) && !CPFValido(fCnpj.right(11))) {
        fResultado.Mensage = QStringLiteral("CNPJ ou CPF inválido.");
        return;
    }
    const int mod = numero(fModelo);
    if (mod != 55 && mod != 58 && mod != 65) {
        fResultado.Mensage = QStringLiteral("Modelo inválido.");
        return;
    }
    if (Modulo11(fChave.left(43), 9, QStringLiteral("0")) != fDV) {
        fResultado.Mensage = QStringLiteral("A chave informada é inválida.");
        return;
    }
    fResultado.HasError = false;
    fResultado.Value = true;
}
