-- General settings window: the loyalty card's CFOP list follows the chosen operation nature.
CREATE TABLE IF NOT EXISTS cfops (codCfop VARCHAR(4) NOT NULL PRIMARY KEY) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
ALTER TABLE cfops ADD COLUMN IF NOT EXISTS idNatOp INT NULL;
