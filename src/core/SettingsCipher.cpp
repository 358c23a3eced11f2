/*
 * Replaces characters by shifting them inside fixed alphabets, and computes the checksum that
 * serves as key. Encrypting and decrypting share transformar and differ only in the sign of the
 * shift, so a text comes back only with the same key and alphabet number. ChaveConfig feeds the
 * program's COD to ChecksumTexto, so another COD can mean another key.
 */
#include "core/SettingsCipher.h"

#include "core/ClassErrors.h"
#include "core/VersionInfo.h"

#include "BuildInfo.h"

namespace {
// Fixed once: values stored by an installation can be read only with these same tables.
const QString &alfabeto(int n)
{
    // Built at the first call and kept until the program ends, so the references returned stay
    // valid.
    static const QString alfabetos[] = {
        QStringLiteral(R"~(CHê*ôNBZeoáüõ0çJÉb2Dt>éú5fc?wm$|`í-X7[}ÀPhiyWR:_Â;{s^j31V'Ed@p4Y<Ãk)"&(MI óÕT/,UqÚãrv=!~à+9Ág6zKlnxFuGA#.QÇSLÊ%âÜÍO]ÔÓ\8a)~"),
        QStringLiteral(R"~(_uvgóÉVw6M~õcNIs^ÜrZP4\ÃÕÊ*úáÇQz|,>'#/JGÀO<Ô@yeÂhmWqRÁ9%2b)Kt?Ókâ 3;B!HÍ}D"`87aoL{=dàUT-15ç+$(]XFêéCílip.fYSnã&ÚEx:jü0A[ô)~"),
        QStringLiteral(R"~(FVBH[YNirJ84l0GM.jbIgwpvxT1CoXaufPShE9et:_WsL3QzDk2cAmKO]6-7URy5nZqd)~"),
        QStringLiteral(R"~(i:*LT6byCsR~2\9OkWY|ga%dhVU)NQ&H'c,743GxXEt;@J5.f_^/0w>FAMI`!?S Bm-eZz]oj+<}=v{$1Pun(rD"8K#qp[l)~"),
        QStringLiteral(R"~(i}n$&6]UvJl3SM/{X I[EZ1=4h\FyG"@HmPV9dDgRQ7xwks!B8_0rjabpW^%z)>OqL.#uYN5`oct-e?|'+:C~(T2f;,<*KA)~"),
        QStringLiteral(R"~(%c'sILap\]}9ui^,`yBtE|C*?=MJPq.g<~6;bk8l&Tew[v)@Dd"(3H>0XAmKNRo$7SWnU{rx425Zfz h+j1GV!O/-#_:FQY)~"),
        QStringLiteral(R"~(\`mP1v7INBs%KZ35V9~<Sr&wbR;>TFaU]G#cCWuAhf=6t jxk*n@,?|_-8'l0dDi+op(z:e!y/2HXq{$gO}4"YJ^)MEL[.Q)~"),
        QStringLiteral(R"~(fgMbEQ4kBueVOt J`nd",{>K?[^&h)Izj5(2Frlx#a3RyW\$=i<'9|~@!+}H0Z.8p/U7s;w%LmTD:YSq*v_6XCNGoPc1-]A)~"),
    };
    static const QString vazio;
    if (n < 1 || n > int(std::size(alfabetos))) return vazio;
    return alfabetos[n - 1];
}

const QString &tabelaChecksum()
{
    static const QString t = QStringLiteral(
        R"~(G3Ót%Zn`"ÃâmO8HWM6êÀhBõwlÍ$ {\}k#EQÇôo024|S@YfUÕíe/~ÂÚuLéd7àV(Rb*Éá=ó+DJ9a:;I>jy?1v[i!.A5PÁ_'ÊXgãNC<Ü,qçrúcK&zF^s)-pTüÔx])~");
    return t;
}

QString transformar(const QString &texto, int chave, int numero, bool cifrar)
{
    const QString &a = alfabeto(numero);
    if (a.isEmpty()) throw EParamError(QStringLiteral("Alfabeto %1 inexistente.").arg(numero));
    const qint64 n = a.size();
    QString r;
    r.reserve(texto.size());
    for (qsizetype i = 0; i < texto.size(); ++i) {
        // Finds the first occurrence, case-sensitive. A character repeated within an alphabet
        // could not be decrypted reliably.
        const qsizetype p0 = a.indexOf(texto[i]);
        if (p0 < 0)
            throw EMavoError((cifrar ? QStringLiteral("Password Contem o caractere inválido (")
                                     : QStringLiteral("Password Contem um caractere inválido (")) +
                             texto[i] + QLatin1Char(')'));
        const qint64 p = p0 + 1;
        // Computed in 64 bits, so a large key plus position does not overflow int.
        qint64 d = cifrar ? qint64(chave) + p + i : p - qint64(chave) - i;
        // Brought into 1..n (the same as subtracting or adding n until it fits).
        d = ((d - 1) % n + n) % n + 1;
        r += a[d - 1];
    }
    return r;
}
}

QString AlfabetoCifra(int n) { return alfabeto(n); }

int ChecksumTexto(const QString &texto)
{
    const QString &t = tabelaChecksum();
    int soma = 0;
    // Adds positions counted from 1; a character missing from the table adds 0, and the last
    // character is not counted. Keys depend on this exact sum: counted positions 30 and 45 give
    // 75, hence 7.
    for (qsizetype i = 0; i + 1 < texto.size(); ++i) soma += int(t.indexOf(texto[i]) + 1);
    return soma / 10;
}

QString Criptografar(const QString &texto, int chave, int numero) { return transformar(texto, chave, numero, true); }
QString Descriptografar(const QString &texto, int chave, int numero) { return transformar(texto, chave, numero, false); }

int ChaveConfig()
{
    QString cod = GetVersionCOD(ExecutavelPrograma());
    // The built-in COD is used only when the executable yields none.
    if (cod.isEmpty()) cod = QString::fromUtf8(BuildInfo::COD);
    return ChecksumTexto(cod);
}
