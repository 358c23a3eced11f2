-- What the card dialogs read of a stand-alone POS terminal: its acquirer, the fiscal payment
-- validator's data (serial, establishment code, request key) and whether it is integrated (1).
ALTER TABLE maquineta_pos
  ADD COLUMN IF NOT EXISTS adquirente VARCHAR(50) NULL,
  ADD COLUMN IF NOT EXISTS serial VARCHAR(50) NULL,
  ADD COLUMN IF NOT EXISTS codigoEstabelecimento VARCHAR(20) NULL,
  ADD COLUMN IF NOT EXISTS ChaveRequisicao VARCHAR(50) NULL,
  ADD COLUMN IF NOT EXISTS tpMaquineta INT NULL DEFAULT 0;
