#pragma once
#include "printers/MiniImpressora.h"

#include <QLibrary>

// Daruma non-fiscal printers through the maker's library (our build loads libDarumaFrameWork.so
// from the data folder). The library finds the printer from "DarumaFrameWork.xml" in that folder.
class TDarumaDLL : public AMiniImpressora {
public:
    TDarumaDLL();
    ~TDarumaDLL() override;
    bool Imprimir(bool LimparBuffer) override;
    void CarregarImagem(const QString &Arquivo) override;
    void AddTexto(const QString &Texto, const TFonteMiniImpressora *Fonte) override;
    void AddCodigoBarras(const QString &CodigoBarras, TCodigoBarras Tipo) override;
    void AddCorte() override { lTexto << QStringLiteral("<gui></gui>"); }
    void AddImagem() override { lTexto << QStringLiteral("<bmp></bmp>"); }
    void LimparBuf() override { lTexto.clear(); }
    void AbrirGaveta() override;
    void VerificarRetorno(qint16 Retorno) override;

    // Writes the printer's network address into DUAL/PortaComunicacao of the library's file.
    static void SetIp(const QString &ip);
    static QString ArquivoConfiguracao();   // "DarumaFrameWork.xml" in the data folder
    static QString ArquivoBiblioteca();     // empty setting: "libDarumaFrameWork.so" in the data folder
    static void setArquivoBiblioteca(const QString &arquivo);

private:
    void carregar();
    void descarregar();
    QLibrary m_lib;
    int (*fBuscarPorta)() = nullptr;
    int (*fImprimirTexto)(const char *, int) = nullptr;
    int (*fEnviarBMP)(const char *) = nullptr;
    int (*fAcionarGaveta)() = nullptr;
};
