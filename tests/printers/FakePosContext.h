/*
 * Stands in for the printer component that a command set works on, so a test can run one without a
 * port. The command set reads its settings through the overridden accessors; those for the
 * configurations hand out references to the public fields, so the test sees changes at once. What
 * is sent collects in enviado, and what is asked is kept in perguntas in the order of the calls.
 */
#pragma once
#include "printers/FxPosPrinterContext.h"

#include <QList>
#include <QMap>

// An in-memory owner for command sets: state as plain fields, and the printer's answers from a
// table of question bytes -> answer bytes (a question not in the table gets no answer).
class TFakePosContext : public IFxPosPrinterContext {
public:
    TFxPosFonte fonte{ftNormal};
    TFxPosTipoAlinhamento alinhamento = alEsquerda;
    quint8 espaco = 0;
    TFxPosPaginaCodigo pagina = pc850;
    int colunas = 48;
    TFxConfigBarras barras;
    TFxConfigQRCode qr;
    TFxConfigLogo logo;
    TFxConfigGaveta gaveta;
    TFxConfigModoPagina modoPagina;
    int temCheque = 0;
    TFxPortaTipo porta = ptSerial;
    QMap<QByteArray, QByteArray> respostas;
    QList<QByteArray> perguntas;
    QByteArray enviado;
    bool falhaPorta = false;

    TFxPosFonte FonteStatus() const override { return fonte; }
    void setFonteStatus(TFxPosFonte f) override { fonte = f; }
    TFxPosTipoAlinhamento Alinhamento() const override { return alinhamento; }
    quint8 EspacoEntreLinhas() const override { return espaco; }
    TFxPosPaginaCodigo PaginaDeCodigo() const override { return pagina; }
    int ColunasFonteNormal() const override { return colunas; }
    void setColunasFonteNormal(int c) override { colunas = c; }
    TFxConfigBarras &ConfigBarras() override { return barras; }
    TFxConfigQRCode &ConfigQRCode() override { return qr; }
    TFxConfigLogo &ConfigLogo() override { return logo; }
    TFxConfigGaveta &ConfigGaveta() override { return gaveta; }
    TFxConfigModoPagina &ConfigModoPagina() override { return modoPagina; }
    int TemCheque() override { return temCheque; }
    // bytesToRead has two meanings. With waitForTerminator it is the terminator byte, and the
    // answer stops just before it; otherwise it is the longest answer allowed, and 0 leaves the
    // answer whole. With terminator 0 the bytes 41 42 00 43 come back as 41 42.
    QByteArray TxRx(const QByteArray &cmd, quint8 bytesToRead, int, bool waitForTerminator) override
    {
        // Noted before the port failure is raised, so a test can count the questions that failed
        // too.
        perguntas << cmd;
        if (falhaPorta) throw EPosPrinterException("porta falhou");
        QByteArray a = respostas.value(cmd);
        if (waitForTerminator) {
            const int i = a.indexOf(char(bytesToRead));
            if (i >= 0) a = a.left(i);
        } else if (bytesToRead > 0) {
            a = a.left(bytesToRead);
        }
        return a;
    }
    void EnviarStringDevice(const QByteArray &data) override { enviado += data; }
    void Ativar() override {}
    TFxPortaTipo TipoPorta() const override { return porta; }
    void LimparOnEnviarStringDevice() override {}
};

inline QByteArray hx(const char *s) { return QByteArray::fromHex(QByteArray(s).replace(' ', "")); }
inline std::string toHex(const QByteArray &a) { return a.toHex(' ').toUpper().toStdString(); }
