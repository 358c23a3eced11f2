/*
 * Declares the object that callers print with and that the command classes and the tag processor
 * call back through IFxPosPrinterContext. The command object in m_cmd supplies the bytes, and
 * Device carries them, through m_hook when the port belongs to a maker's library. Settings are
 * plain state read when they are needed, so a change applies from the next print. Font style,
 * alignment and page mode are also stored here and last between calls.
 */
#pragma once
#include "printers/FxDevice.h"
#include "printers/FxEscPosHook.h"
#include "printers/FxPosPrinterClass.h"
#include "printers/FxTagProcessor.h"

#include <QStringList>
#include <functional>
#include <memory>

// The ESC/POS printer component: turns tag-marked receipt text into the bytes of one printer
// family's command set and sends them through the device layer or a maker's USB library.
class TFxPosPrinter : public IFxPosPrinterContext {
public:
    TFxPosPrinter();
    ~TFxPosPrinter() override;
    // The command object and m_tags hold the address of this object, so a copy would still refer
    // to the original.
    TFxPosPrinter(const TFxPosPrinter &) = delete;
    TFxPosPrinter &operator=(const TFxPosPrinter &) = delete;

    TFxPosPrinterModelo Modelo() const { return m_modelo; }
    // Deactivates an active printer when the model changes; the caller has to activate it again.
    void setModelo(TFxPosPrinterModelo m);
    QString Porta() const { return Device.Porta(); }
    void setPorta(const QString &p) { Device.setPorta(p); }
    // Declared before m_hook and so destroyed after it, which is why the destructor detaches the
    // hook first.
    TFxDevice Device;
    void setPaginaDeCodigo(TFxPosPaginaCodigo p) { m_pagina = p; }
    void setEspacoEntreLinhas(quint8 e) { m_espaco = e; }
    int LinhasEntreCupons = 0;
    bool CortaPapel = true;
    TFxPosTipoCorte TipoCorte = ctTotal;
    int LinhasBuffer = 0;
    // When true, printing activates the component by itself and the port is closed after each
    // send; when false, printing while inactive raises.
    bool ControlePorta = false;
    // Costs one status read before each Imprimir, which raises and drops the buffer when the
    // printer is not ready.
    bool VerificarImpressora = false;
    // Receives every string before it is sent and may take it over (handled = true).
    std::function<void(const QByteArray &, bool &handled)> OnEnviarStringDevice;
    // Must be set before ppExterno is chosen and must outlive its use, since m_cmd then points to
    // it.
    TFxPosPrinterClass *ModeloExterno = nullptr;   // not owned

    bool Ativo() const { return m_ativo; }
    void setAtivo(bool v) { v ? Ativar() : Desativar(); }
    QStringList Buffer() const { return m_buffer; }
    void BufferAdd(const QString &linha);
    void BufferAdd(QString &&linha);
    void BufferAdd(const QStringList &linhas);
    void BufferClear() { m_buffer.clear(); }
    // Follows the current font style, so the result can change while a text is being decoded.
    int Colunas() const;
    int ColunasFonteCondensada() const;
    int ColunasFonteExpandida() const;
    QStringList TagsNaoSuportadas() const { return m_cmd->TagsNaoSuportadas; }
    void setAlinhamento(TFxPosTipoAlinhamento a) { m_alinhamento = a; }
    bool Inicializada() const { return m_inicializada; }
    // Setting false makes the next send begin with the initialisation command again.
    void setInicializada(bool v) { m_inicializada = v; }
    bool ModoPagina() const { return m_modoPagina; }
    void setModoPagina(bool v) { m_modoPagina = v; }
    // Returns 1 for yes, 0 for no and -1 for unknown; the first call after activation may query
    // the printer.
    int TemGuilhotina();
    int TemAutenticacao();
    int TemMICR();
    // The pointer goes stale when the model changes, which Ativar can also do after identifying
    // the device.
    TFxPosPrinterClass *PosPrinter() const { return m_cmd; }
    // Null until a port of type ptHook is activated, and null again after activation on another
    // port.
    TFxPosPrinterHook *Hook() const { return m_hook.get(); }
    TFxTagProcessor &TagProcessor() { return m_tags; }

    void Ativar() override;
    void Desativar();
    void Imprimir(const QString &texto = {}, bool PulaLinha = false, bool DecodificarTags = true, bool CodificarPagina = true,
                  int Copias = 1);
    void ImprimirLinha(const QString &texto) { Imprimir(texto, true, true, true, 1); }
    void ImprimirCmd(const QByteArray &cmd);
    void CortarPapel(bool Parcial = false);
    void AbrirGaveta(int NumGaveta = 1);
    TFxPosPrinterStatus LerStatusImpressora(int Tentativas = 1);
    int CalcularAlturaTexto(int linhas) const;
    static int CalcularAlturaQRCodeAlfaNumM(const QString &dados);
    QString ConfigurarRegiaoModoPagina(int esquerda, int topo, int altura, int largura) const;

    // IFxPosPrinterContext
    TFxPosFonte FonteStatus() const override { return m_fonte; }
    void setFonteStatus(TFxPosFonte f) override { m_fonte = f; }
    TFxPosTipoAlinhamento Alinhamento() const override { return m_alinhamento; }
    quint8 EspacoEntreLinhas() const override { return m_espaco; }
    TFxPosPaginaCodigo PaginaDeCodigo() const override { return m_pagina; }
    int ColunasFonteNormal() const override { return m_colunas; }
    void setColunasFonteNormal(int c) override { m_colunas = c; }
    TFxConfigBarras &ConfigBarras() override { return m_barras; }
    TFxConfigQRCode &ConfigQRCode() override { return m_qr; }
    TFxConfigLogo &ConfigLogo() override { return m_logo; }
    TFxConfigGaveta &ConfigGaveta() override { return m_gaveta; }
    TFxConfigModoPagina &ConfigModoPagina() override { return m_modoPag; }
    int TemCheque() override;
    // The count is one byte wide, so a single call asks for at most 255 bytes.
    QByteArray TxRx(const QByteArray &cmd, quint8 bytesToRead, int timeOutMs, bool waitForTerminator) override;
    // Goes straight to the device: neither OnEnviarStringDevice nor the initialisation command
    // applies, and ControlePorta does not close the port afterwards.
    void EnviarStringDevice(const QByteArray &data) override;
    TFxPortaTipo TipoPorta() const override { return Device.TipoPorta(); }
    void LimparOnEnviarStringDevice() override { OnEnviarStringDevice = nullptr; }

private:
    // Taken by value because the initialisation command may be put in front of it.
    void enviar(QByteArray s);
    int capacidade(int &campo, const char *nome);
    TFxPosPrinterModelo m_modelo = ppTexto;
    // Owns the command object of a built-in model and is empty while ppExterno is in use.
    std::unique_ptr<TFxPosPrinterClass> m_proprio;
    // Points to the object in m_proprio or to ModeloExterno, and must be set again whenever either
    // is exchanged.
    TFxPosPrinterClass *m_cmd = nullptr;
    std::unique_ptr<TFxPosPrinterHook> m_hook;
    // Receives this during construction, when the members declared below it do not exist yet.
    TFxTagProcessor m_tags{this};
    QStringList m_buffer;
    TFxPosPaginaCodigo m_pagina = pc850;
    int m_colunas = 48;
    quint8 m_espaco = 0;
    TFxConfigBarras m_barras;
    TFxConfigQRCode m_qr;
    TFxConfigLogo m_logo;
    TFxConfigGaveta m_gaveta;
    TFxConfigModoPagina m_modoPag;
    TFxPosFonte m_fonte{ftNormal};
    TFxPosTipoAlinhamento m_alinhamento = alEsquerda;
    bool m_ativo = false;
    bool m_inicializada = false;
    bool m_modoPagina = false;
    // Ativar and Desativar set all four back to -2, because another printer may be attached next
    // time.
    int m_guilhotina = -2, m_cheque = -2, m_autenticacao = -2, m_micr = -2;
};
