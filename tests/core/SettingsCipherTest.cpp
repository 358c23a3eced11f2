/*
 * Checks how settings are enciphered, protected and stored as text. The shift cipher and its
 * checksum are tried on their own, then secrets are sealed and opened under a forced machine
 * serial, and at last an ini file is edited and compared byte by byte. The forced serial outlives
 * the calls that use it, so the secret test must reset it when it ends.
 */
#include "core/ClassErrors.h"
#include "core/IniFile.h"
#include "core/SecretStore.h"
#include "core/MachineId.h"
#include "core/SettingsCipher.h"
#include "support/TestEnv.h"

#include <QFile>
#include <QRandomGenerator>
#include <gtest/gtest.h>

TEST(SettingsCipher, RoundTripsForAnyKey)
{
    // A fixed seed draws the same texts on every run, so a failure can be repeated.
    QRandomGenerator rng(12345);
    for (int alfabeto = 1; alfabeto <= 8; ++alfabeto) {
        const QString a = AlfabetoCifra(alfabeto);
        ASSERT_FALSE(a.isEmpty());
        // indexOf finds the first occurrence, so a repeated character would give a smaller index
        // than its own. Deciphering by position could not tell the two apart.
        for (int i = 0; i < a.size(); ++i) ASSERT_EQ(a.indexOf(a[i]), i) << "repeated character in alphabet " << alfabeto;
        // The keys cover no shift, negative shifts, exactly one full turn and several turns with a
        // rest, so the wrap is tried in both directions. An alphabet of 40 characters would give
        // 40 and 125 for the two computed ones.
        for (int chave : {0, 1, -1, 7, -300, int(a.size()), int(a.size()) * 3 + 5, 100000, -100000}) {
            QString texto;
            const int len = 1 + rng.bounded(40);
            for (int k = 0; k < len; ++k) texto += a[rng.bounded(int(a.size()))];
            const QString cifrado = Criptografar(texto, chave, alfabeto);
            EXPECT_EQ(cifrado.size(), texto.size());
            EXPECT_EQ(Descriptografar(cifrado, chave, alfabeto), texto) << alfabeto << " " << chave;
        }
    }
    // Alphabet 2 holds what a connection value may contain.
    const QString valor = QStringLiteral(" senha Çãé!@#$%^&*()_+-=[]{};:'\",.<>/?\\|`~ 3306 ");
    EXPECT_EQ(Descriptografar(Criptografar(valor, 42, 2), 42, 2), valor);
    EXPECT_EQ(Criptografar("", 5, 2), QString());
    // The shift grows with the position: equal neighbours encipher differently.
    const QString aa = Criptografar("aa", 3, 2);
    EXPECT_NE(aa[0], aa[1]);
}

TEST(SettingsCipher, InvalidCharactersAndChecksum)
{
    try {
        // The newline is not in alphabet 3. The message carries the character itself, so the
        // expected text holds a real line break.
        Criptografar("host\n", 1, 3);
        ADD_FAILURE();
    } catch (const EMavoError &e) {
        EXPECT_EQ(e.message().toStdString(), "Password Contem o caractere inválido (\n)");
    }
    try {
        Descriptografar("a b", 1, 3);
        ADD_FAILURE();
    } catch (const EMavoError &e) {
        EXPECT_EQ(e.message().toStdString(), "Password Contem um caractere inválido ( )");
    }
    // Alphabets 1 to 8 are used above; 9 is refused as a wrong parameter.
    EXPECT_THROW(Criptografar("a", 1, 9), EParamError);

    EXPECT_EQ(ChecksumTexto(""), 0);
    EXPECT_EQ(ChecksumTexto("Z"), 0);
    // A character's weight, recovered from ten copies and a last character that never counts.
    auto peso = [](QChar c) { return ChecksumTexto(QString(10, c) + QLatin1Char('!')); };
    EXPECT_EQ(peso(QChar('\n')), 0);
    EXPECT_GT(peso(QChar('a')), 0);
    // Appending one character adds the weight of the one that was last before.
    const QString base = QStringLiteral("QXRT5abc");
    // The checksum is the sum of the weights divided by 10 and cut to a whole number. That is why
    // peso takes ten copies: 10 * w / 10 gives back w without loss. All of base counts here,
    // because extra takes the last place.
    int soma = 0;
    for (QChar c : base) soma += peso(c);
    for (QChar extra : {QChar('x'), QChar('9'), QChar(0x00E7)}) EXPECT_EQ(ChecksumTexto(base + extra), soma / 10);
    EXPECT_EQ(ChecksumTexto("ab"), ChecksumTexto("ac"));   // the last character never counts
    EXPECT_GT(ChaveConfig(), 0);
    EXPECT_EQ(ChaveConfig(), ChecksumTexto("QXRT5"));
}

TEST(SecretStore, ProtectedAtRestAndOldPlainValuesRead)
{
    TTestHome home;
    // Fixes the serial before anything is sealed, so the result does not depend on the hardware
    // the test runs on.
    SetSerialMaquinaOverride("MAQUINA-A");
    const QString p = ProtegerSegredo("s3nh@ secreta", TEscopoSegredo::Maquina);
    EXPECT_TRUE(SegredoProtegido(p));
    EXPECT_FALSE(p.contains("s3nh@"));
    EXPECT_NE(p, ProtegerSegredo("s3nh@ secreta", TEscopoSegredo::Maquina));   // fresh nonce each time
    bool ok = false;
    EXPECT_EQ(AbrirSegredo(p, TEscopoSegredo::Maquina, &ok).toStdString(), "s3nh@ secreta");
    EXPECT_TRUE(ok);
    // A text that was never protected comes back as it is, with ok true, so values saved in plain
    // form still read.
    EXPECT_EQ(AbrirSegredo("antiga em claro", TEscopoSegredo::Maquina, &ok).toStdString(), "antiga em claro");
    EXPECT_TRUE(ok);
    // Another machine cannot open it; the shop scope does not depend on the machine.
    const QString loja = ProtegerSegredo("chave", TEscopoSegredo::Loja);
    SetSerialMaquinaOverride("MAQUINA-B");
    // Failure gives an empty text. The caller must look at ok to tell it from a secret that is
    // really empty.
    EXPECT_EQ(AbrirSegredo(p, TEscopoSegredo::Maquina, &ok).toStdString(), "");
    EXPECT_FALSE(ok);
    EXPECT_EQ(AbrirSegredo(loja, TEscopoSegredo::Loja, &ok).toStdString(), "chave");
    // This one has the mark but no valid body, so it is not taken for an old plain value.
    EXPECT_EQ(AbrirSegredo("{prot1}lixo", TEscopoSegredo::Loja, &ok).toStdString(), "");
    EXPECT_FALSE(ok);
    EXPECT_EQ(ProtegerSegredo("", TEscopoSegredo::Loja), QString());
    // Without this, later tests would still run as MAQUINA-B.
    ResetSerialMaquina();
}

TEST(IniFile, CaseInsensitiveExactValuesAndUntouchedLines)
{
    TTestHome home;
    const QString f = home.file("a.cfg");
    QFile out(f);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("; comentario\r\n[InfoGeral]\r\nidCaixa=3\r\n Espaco = x \r\n\r\n[Outra]\r\nk=v=w\r\n");
    out.close();
    EXPECT_EQ(IniFile::read(f, "infogeral", "IDCAIXA", "0").toStdString(), "3");
    // Spaces round the key are dropped, but those of the value belong to it.
    EXPECT_EQ(IniFile::read(f, "INFOGERAL", "espaco", "?").toStdString(), " x ");
    EXPECT_EQ(IniFile::read(f, "outra", "k", "?").toStdString(), "v=w");
    // Starts as true, so the false below proves that the call wrote it.
    bool achou = true;
    EXPECT_EQ(IniFile::read(f, "outra", "falta", "pd", &achou).toStdString(), "pd");
    EXPECT_FALSE(achou);
    EXPECT_EQ(IniFile::read(home.file("nao.cfg"), "a", "b", "pd").toStdString(), "pd");

    // An existing key keeps its spelling and place and only its value changes. A new key goes
    // after the last entry of its section, before the blank line, and a new section goes to the
    // end.
    IniFile::write(f, "infoGeral", "IdCaixa", " 7 ");
    IniFile::write(f, "infogeral", "novo", "n");
    IniFile::write(f, "Nova", "chave", "1");
    QFile in(f);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    EXPECT_EQ(in.readAll().toStdString(),
              "; comentario\r\n[InfoGeral]\r\nidCaixa= 7 \r\n Espaco = x \r\nnovo=n\r\n\r\n[Outra]\r\nk=v=w\r\n\r\n[Nova]\r\nchave=1\r\n");
    // A line break would split the entry into two lines of the file, so it is refused.
    EXPECT_THROW(IniFile::write(f, "a", "b", "duas\nlinhas"), EParamError);
}
